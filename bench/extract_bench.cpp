// Extraction benchmark: packs a large executable-like entry, then, in a fresh process, compares the reader's
// extraction rate with an in-memory inflate of the same stream and measures the reader's peak memory growth.
// Usage: extract_bench [SIZE_MB ...]   (default: 60 200; MB = 10^6 bytes)
//        extract_bench --write SIZE_MB FILE   writes the entry's bytes alone, for other tools to compare with
#include "ExeLikeData.h"
#include "SessionWriter.h"
#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"
#include "archive/SessionChain.h"
#include "archive/VexExeAppender.h"
#include "base/Error.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::ExeLikeData;

// Filler written before the session so the entry does not start at offset 0; only the first two
// bytes are set to 'M' and 'Z'.
constexpr size_t kStubSize = 2100;
constexpr uint64_t kFileTime = 0x01DA0000A0B0C000ULL;
// Each timing is the minimum over this many runs.
constexpr int kRuns = 5;
constexpr double kMB = 1e6;
const char* const kEntryName = "movie.dat";

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One figure of this process's /proc/self/status, such as "VmHWM", in bytes.
uint64_t StatusBytes(const char* field) {
    // Scans for the first line matching "<field>: <n> kB"; the space in the format also matches
    // the padding, so "VmHWM:    12345 kB" gives 12345 * 1024 = 12641280. An absent field gives 0.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        throw Exception("Cannot read /proc/self/status");
    const std::string format = std::string(field) + ": %llu kB";
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, format.c_str(), &kb) == 1)
            break;
    std::fclose(status);
    return kb * 1024;
}

// Peak resident set size of this process so far: the pages of files it maps count too.
uint64_t PeakRss() {
    return StatusBytes("VmHWM");
}

// The most private (anonymous) memory the process held while it lived, sampled every millisecond: the reader's own
// memory, without the pages of the archive and the output file that it maps.
class PrivatePeak {
public:
    // The baseline is read before the sampler starts; stop_ and peak_ are declared before
    // sampler_, so both are initialized before the thread runs.
    PrivatePeak()
        : peak_(StatusBytes("RssAnon")), sampler_([this] {
              while (!stop_.load()) {
                  peak_ = std::max<uint64_t>(peak_, StatusBytes("RssAnon"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~PrivatePeak() { Stop(); }
    // Only the first call joins, so stopping twice is harmless; the join makes the thread's last
    // write to peak_ visible here.
    uint64_t Stop() {
        if (sampler_.joinable()) {
            stop_ = true;
            sampler_.join();
        }
        return peak_;
    }

private:
    std::atomic<bool> stop_{false};
    uint64_t peak_;
    std::thread sampler_;
};

void RemoveTree(const std::string& dir) {
    const std::string command = "rm -rf '" + dir + "'";
    // Failure is reported but not thrown, so cleanup never replaces the benchmark's own result or
    // error.
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "extract_bench: could not remove %s\n", dir.c_str());
}

struct Located {
    uint64_t dataAt;
    EntryHeader header;
};

// Expects exactly one entry, whose header sits at the session's DataOffset with the compressed
// stream right after it; returns that stream's offset and the parsed header, and throws rather
// than return a partial result.
Located FindEntry(const std::string& packaged) {
    auto file = PlatformFileSystem().OpenRead(packaged);
    if (!file)
        throw Exception("Cannot open file " + packaged);
    const auto trailer = FindTrailer(*file, file->Size(), false);
    if (!trailer || trailer->Trailer.EntryCount != 1)
        throw Exception("No single-entry session in " + packaged);
    uint8_t raw[EntryHeaderSize];
    file->Seek(trailer->Trailer.DataOffset);
    if (file->Read(raw, sizeof raw) != sizeof raw || !IsValidEntryHeader(raw))
        throw Exception("Bad entry header in " + packaged);
    return {trailer->Trailer.DataOffset + EntryHeaderSize, ParseEntryHeader(raw)};
}

// In the fresh process: extraction through the reader, then the same stream inflated in memory. Prints key=value.
int Child(const std::string& packaged, const std::string& outDir) {
    // Runs in the process RunChild starts, so the peaks below exclude the memory Pack used in the
    // parent.
    const std::string output = outDir + "/" + kEntryName;

    // Both baselines are read before any reader exists, so growth counts only extraction.
    const uint64_t peakBefore = PeakRss();
    const uint64_t privateBefore = StatusBytes("RssAnon");
    PrivatePeak privatePeak;
    double extract = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        // Write-back of earlier output would otherwise compete with the timed run.
        ::unlink(output.c_str());
        ::sync();
        // A new reader per run, so no state carries from one timed run to the next.
        TVexExeAppender reader;
        reader.UseOwnExecutable = false;
        reader.SourceFile = packaged;
        reader.DestDir = outDir + "\\";
        const auto start = std::chrono::steady_clock::now();
        reader.Extract("Session1");
        extract = std::min(extract, Seconds(start));
    }
    const uint64_t peakAfter = PeakRss();
    const uint64_t privateAfter = privatePeak.Stop();

    const Located entry = FindEntry(packaged);
    // The in-memory side holds the whole stored stream and the whole inflated entry, about the
    // compressed plus the uncompressed size.
    std::vector<uint8_t> stream(entry.header.StoredSize);
    {
        auto file = PlatformFileSystem().OpenRead(packaged);
        file->Seek(entry.dataAt);
        if (file->Read(stream.data(), stream.size()) != stream.size())
            throw Exception("Stream read error");
    }
    std::vector<uint8_t> inflated(entry.header.Size);
    double inflateTime = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        // Value-initialization leaves zalloc, zfree and opaque null, so zlib uses its default
        // allocator.
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            throw Exception("inflateInit failed");
        z.next_in = stream.data();
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = inflated.data();
        z.avail_out = static_cast<uInt>(inflated.size());
        const auto start = std::chrono::steady_clock::now();
        // One Z_FINISH call inflates everything; sizes up to the 1500 MB limit fit zlib's 32-bit
        // counts.
        const int result = inflate(&z, Z_FINISH);
        inflateTime = std::min(inflateTime, Seconds(start));
        inflateEnd(&z);
        // The stream must end exactly as the buffer fills: a short stream leaves avail_out above
        // 0, an overlong one never reaches Z_STREAM_END.
        if (result != Z_STREAM_END || z.avail_out != 0)
            throw Exception("inflate of the entry failed");
    }

    // The extracted file must hold what was generated, byte for byte.
    bool same = true;
    {
        auto file = PlatformFileSystem().OpenRead(output);
        ExeLikeData expected(entry.header.Size);
        std::vector<uint8_t> a(1 << 20), b(1 << 20);
        uint64_t at = 0;
        // A missing file or a wrong size fails before any byte is compared.
        same = file && file->Size() == entry.header.Size;
        while (same && at < entry.header.Size) {
            // Each chunk is checked against freshly generated bytes and against the inflated
            // buffer at the same offset, so both the reader and zlib are verified; a read of 0
            // before the end is a mismatch.
            const size_t n = file->Read(a.data(), a.size());
            same = n > 0 && expected.Read(b.data(), n) == n && std::memcmp(a.data(), b.data(), n) == 0 &&
                   std::memcmp(a.data(), inflated.data() + at, n) == 0;
            at += n;
        }
    }

    // One key=value per line, the form RunChild parses.
    std::printf("extract_seconds=%.6f\ninflate_seconds=%.6f\npeak_before=%llu\npeak_after=%llu\nprivate_before=%llu\n"
                "private_peak=%llu\nsame=%d\n",
                extract, inflateTime, static_cast<unsigned long long>(peakBefore),
                static_cast<unsigned long long>(peakAfter), static_cast<unsigned long long>(privateBefore),
                static_cast<unsigned long long>(privateAfter), same ? 1 : 0);
    return 0;
}

// Re-executes this binary with --child so the measurement starts in a fresh process, and collects
// what it prints.
std::map<std::string, std::string> RunChild(const std::string& packaged, const std::string& outDir) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw Exception("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw Exception("fork failed");
    // The child's stdout goes into the pipe and both original ends close, so only the pipe's write
    // side remains in the child; stderr stays shared.
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        const char* args[] = {"extract_bench", "--child", packaged.c_str(), outDir.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        std::perror("extract_bench: exec");
        // _Exit skips exit handlers and stdio flushing, so buffers fork copied from the parent are
        // not written twice.
        std::_Exit(127);
    }
    ::close(pipeFds[1]);
    // The parent closed its write end just above; otherwise the read loop would never see end of
    // file.
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal or a non-zero exit is an error even when some output arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Exception("measuring process failed");

    std::map<std::string, std::string> values;
    size_t start = 0;
    // Lines without '=' are skipped, the key is everything before the first '=', and a repeated
    // key keeps its last value: "same=1" gives values["same"] == "1".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return values;
}

// A fake stub, then one session holding the generated entry.
void Pack(const std::string& packaged, uint64_t size) {
    std::FILE* out = std::fopen(packaged.c_str(), "w+b");
    if (!out)
        throw Exception("Cannot create file " + packaged);
    std::vector<uint8_t> stub(kStubSize, 0x90);
    stub[0] = 'M';
    stub[1] = 'Z';
    std::fwrite(stub.data(), 1, stub.size(), out);
    // The child regenerates these same bytes to check its output, so only the size passes between
    // processes.
    ExeLikeData data(size);
    SessionWriter writer(out);
    writer.AddEntry(kEntryName, "", kFileTime, data);
    writer.Finish("Session1");
    if (std::fclose(out) != 0)
        throw Exception("Cannot write " + packaged);
}

// Returns only whether the content matched; the rate and memory goals are printed but do not
// change the result.
bool Measure(double sizeMB) {
    const uint64_t size = static_cast<uint64_t>(sizeMB * kMB);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/extract_bench.XXXXXX";
    // mkdtemp replaces the six X's in place, which is why the writable data() buffer is passed.
    if (!::mkdtemp(dir.data()))
        throw Exception("Cannot create a temporary directory");
    const std::string packaged = dir + "/show.exe";
    const std::string outDir = dir + "/out";
    ::mkdir(outDir.c_str(), 0755);

    bool ok = false;
    try {
        auto start = std::chrono::steady_clock::now();
        Pack(packaged, size);
        const double packSeconds = Seconds(start);
        const Located entry = FindEntry(packaged);
        const auto values = RunChild(packaged, outDir);
        const double extract = std::stod(values.at("extract_seconds"));
        const double inflateTime = std::stod(values.at("inflate_seconds"));
        const double before = std::stod(values.at("peak_before")) / kMB;
        const double after = std::stod(values.at("peak_after")) / kMB;
        const double extractRate = static_cast<double>(size) / kMB / extract;
        const double inflateRate = static_cast<double>(size) / kMB / inflateTime;
        // Extraction rate as a share of the in-memory rate: 200 MB extracted in 0.5 s is 400 MB/s,
        // inflated in 0.8 s is 250 MB/s, giving 160, just meeting the goal.
        const double percent = 100.0 * extractRate / inflateRate;
        const double growth = after - before;
        const double privateGrowth =
            (std::stod(values.at("private_peak")) - std::stod(values.at("private_before"))) / kMB;
        ok = values.at("same") == "1";

        std::printf("entry of %.0f MB\n", sizeMB);
        std::printf("  size                %10.2f MB (%llu bytes)\n", static_cast<double>(size) / kMB,
                    static_cast<unsigned long long>(size));
        std::printf("  compressed size     %10.2f MB (ratio %.2f), packed in %.1f s\n", entry.header.StoredSize / kMB,
                    static_cast<double>(size) / entry.header.StoredSize, packSeconds);
        std::printf("  extraction          %10.1f MB/s (%.3f s)\n", extractRate, extract);
        std::printf("  in-memory inflate   %10.1f MB/s (%.3f s)\n", inflateRate, inflateTime);
        std::printf("  extraction/inflate  %10.1f %%    goal >= 160 %%: %s\n", percent,
                    percent >= 160 ? "met" : "NOT met");
        std::printf("  peak private growth %10.2f MB   (anonymous memory, sampled every ms)", privateGrowth);
        // The private-memory goal is judged only for entries of at least 200 MB.
        if (size >= static_cast<uint64_t>(200 * kMB))
            std::printf("   goal <= 16 MB: %s", privateGrowth <= 16 ? "met" : "NOT met");
        std::printf("\n  peak resident growth%10.2f MB   (VmHWM %.2f -> %.2f MB; the mapped files' pages included)\n",
                    growth, before, after);
        std::printf("  content             %s\n", ok ? "extracted file matches the generated data" : "MISMATCH");
        std::fflush(stdout);
    } catch (...) {
        // Any failure, including a key missing from values, removes the temporary directory before
        // rethrowing.
        RemoveTree(dir);
        throw;
    }
    RemoveTree(dir);
    return ok;
}

// The generated entry of that size as a plain file, the same bytes that Measure packs.
int WriteEntry(double sizeMB, const std::string& path) {
    bench::WriteExeLikeFile(static_cast<uint64_t>(sizeMB * kMB), path);
    return 0;
}

// A size in MB from the command line, or 0 when it is not one.
double ParseSize(const char* text) {
    char* end = nullptr;
    const double mb = std::strtod(text, &end);
    // The whole argument must be a number in (0, 1500]: "60" gives 60, while "60x", "abc" and ""
    // give 0.
    return *end == '\0' && mb > 0 && mb <= 1500 ? mb : 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Child mode is checked first, so its arguments are never taken as sizes.
        if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
            return Child(argv[2], argv[3]);
        // A --write with a bad size falls through to the size loop, where "--write" itself
        // triggers the usage message.
        if (argc == 4 && std::strcmp(argv[1], "--write") == 0 && ParseSize(argv[2]) > 0)
            return WriteEntry(ParseSize(argv[2]), argv[3]);

        std::vector<double> sizes;
        for (int i = 1; i < argc; ++i) {
            const double mb = ParseSize(argv[i]);
            if (mb == 0) {
                std::fprintf(stderr,
                             "usage: %s [SIZE_MB ...]   (default: 60 200; MB = 10^6 bytes)\n"
                             "       %s --write SIZE_MB FILE\n",
                             argv[0], argv[0]);
                return 2;
            }
            sizes.push_back(mb);
        }
        if (sizes.empty())
            sizes = {60, 200};

        std::printf("extract_bench: MB = 10^6 bytes; times are the best of %d runs in a fresh process\n", kRuns);
        bool ok = true;
        for (double mb : sizes)
            ok = Measure(mb) && ok;
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "extract_bench: %s\n", e.what());
        return 1;
    }
}
