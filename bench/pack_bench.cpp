// Packing benchmark: one large executable-like entry, read from a file as the packaging tool reads it, compressed
// as a single zlib stream on one thread (the baseline), then by the session writer on one thread and on every core.
// Each packed entry is extracted by the stub's reader and inflated by zlib, and must give back the file's bytes.
// Usage: pack_bench [SIZE_MB] [LEVEL]   (defaults: 200 MB, level 9; MB = 10^6 bytes)
#include "ExeLikeData.h"
#include "SessionWriter.h"
#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"
#include "archive/SessionChain.h"
#include "archive/VexExeAppender.h"
#include "base/Error.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kMB = 1e6;
constexpr uint64_t kFileTime = 0x01DA0000A0B0C000ULL;
constexpr size_t kChunk = 65536;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds this process used (user and system), and those every core of the machine was busy, so that a rate
// can be read beside how much of the machine the measurement had: a loaded machine shares its cores by session, so
// more threads cannot take more than the session's share.
struct CpuUse {
    double process;
    double machine;
};

// Process time is user plus system from getrusage; machine time is the busy ticks of the aggregate
// first line of /proc/stat (user, nice, system, irq, softirq; idle and iowait left out) over the
// clock tick rate, 0 when unreadable. Only the difference of two readings is meaningful.
CpuUse CpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double process = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    double machine = 0;
    if (std::FILE* stat = std::fopen("/proc/stat", "r")) {
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
        if (std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle, &iowait, &irq,
                        &softirq) == 7)
            machine =
                static_cast<double>(user + nice + system + irq + softirq) / static_cast<double>(sysconf(_SC_CLK_TCK));
        std::fclose(stat);
    }
    return {process, machine};
}

// "1.93 cores of this process, 2.00 of the machine busy" over a measurement of the given seconds.
std::string CoresUsed(const CpuUse& before, const CpuUse& after, double seconds) {
    // CPU seconds per wall second: 3.86 s of CPU over a 2 s measurement prints 1.93.
    char text[96];
    std::snprintf(text, sizeof text, "%.2f cores for this, %.2f of the machine busy",
                  (after.process - before.process) / seconds, (after.machine - before.machine) / seconds);
    return text;
}

// A failed open becomes an exception, so callers never get null.
std::unique_ptr<IReadStream> Open(const std::string& path) {
    std::unique_ptr<IReadStream> stream = PlatformFileSystem().OpenRead(path);
    if (!stream)
        throw Exception("Cannot open file " + path);
    return stream;
}

// The single-stream baseline: what the packer did before it compressed in blocks. Returns the stream's size.
uint64_t DeflateOneStream(const std::string& path, int level) {
    // Reads kChunk bytes at a time and calls deflate until it leaves room in the output buffer;
    // only the compressed byte count is kept, the output is discarded.
    std::unique_ptr<IReadStream> input = Open(path);
    std::vector<uint8_t> in(kChunk), out(kChunk);
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK)
        throw Exception("deflateInit failed");
    uint64_t remaining = input->Size();
    uint64_t produced = 0;
    do {
        const size_t n = input->Read(in.data(), static_cast<size_t>(std::min<uint64_t>(kChunk, remaining)));
        remaining -= n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            // Z_FINISH goes with the last chunk; an empty file finishes on the first call, giving
            // an empty but complete stream.
            deflate(&z, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
            produced += out.size() - z.avail_out;
        } while (z.avail_out == 0);
    } while (remaining > 0);
    deflateEnd(&z);
    return produced;
}

struct Packed {
    uint64_t stored;
    uint64_t dataAt;
};

Packed PackWithWriter(const std::string& entryPath, const std::string& packed, int level, unsigned threads) {
    std::FILE* out = std::fopen(packed.c_str(), "w+b");
    if (!out)
        throw Exception("Cannot create file " + packed);
    // Two bytes are enough to put the session at a non-zero offset.
    const char stub[2] = {'M', 'Z'};
    std::fwrite(stub, 1, sizeof stub, out);
    {
        // The inner scope ends the writer and the input before the file is closed.
        std::unique_ptr<IReadStream> input = Open(entryPath);
        SessionWriter writer(out, level, threads);
        writer.AddEntry("movie.dat", "", kFileTime, *input);
        writer.Finish("Session1");
    }
    if (std::fclose(out) != 0)
        throw Exception("Cannot write " + packed);
    std::unique_ptr<IReadStream> file = Open(packed);
    const auto trailer = FindTrailer(*file, file->Size(), false);
    uint8_t raw[EntryHeaderSize];
    file->Seek(trailer->Trailer.DataOffset);
    if (file->Read(raw, sizeof raw) != sizeof raw || !IsValidEntryHeader(raw))
        throw Exception("Bad entry header in " + packed);
    // The stored size and stream offset let ReadsBack inflate the stream without the reader.
    return {ParseEntryHeader(raw).StoredSize, trailer->Trailer.DataOffset + EntryHeaderSize};
}

bool SameFiles(const std::string& a, const std::string& b) {
    std::unique_ptr<IReadStream> x = Open(a), y = Open(b);
    // Unequal sizes fail at once, so the chunk loop only compares equal lengths.
    if (x->Size() != y->Size())
        return false;
    std::vector<uint8_t> p(1 << 20), q(1 << 20);
    while (size_t n = x->Read(p.data(), p.size()))
        if (y->Read(q.data(), n) != n || std::memcmp(p.data(), q.data(), n) != 0)
            return false;
    return true;
}

// The stub's reader writes the entry out; zlib inflates the stored stream in memory. Both must match the input.
bool ReadsBack(const std::string& packed, const Packed& entry, const std::string& entryPath, const std::string& dir) {
    TVexExeAppender reader;
    reader.UseOwnExecutable = false;
    reader.SourceFile = packed;
    reader.DestDir = dir + "/out\\";
    reader.Extract("Session1");
    // The extracted copy is removed after comparing, so the next round writes a fresh file.
    const bool byReader = SameFiles(dir + "/out/movie.dat", entryPath);
    ::unlink((dir + "/out/movie.dat").c_str());

    std::unique_ptr<IReadStream> file = Open(packed), input = Open(entryPath);
    // The stream, the expected bytes and the inflated result are all held at once.
    std::vector<uint8_t> stream(entry.stored), expected(input->Size()), inflated(input->Size());
    file->Seek(entry.dataAt);
    input->Read(expected.data(), expected.size());
    if (file->Read(stream.data(), stream.size()) != stream.size())
        return false;
    uLongf size = static_cast<uLongf>(inflated.size());
    // uncompress needs the whole output to fit and reports the length written, which must equal
    // the input's.
    const bool byZlib = uncompress(inflated.data(), &size, stream.data(), static_cast<uLong>(stream.size())) == Z_OK &&
                        size == expected.size() && inflated == expected;
    return byReader && byZlib;
}

} // namespace

int main(int argc, char** argv) {
    // atof and atoi give 0 for text that is not a number, which the check below rejects.
    const double sizeMB = argc > 1 ? std::atof(argv[1]) : 200;
    const int level = argc > 2 ? std::atoi(argv[2]) : 9;
    if (argc > 3 || sizeMB <= 0 || sizeMB > 1500 || level < 1 || level > 9) {
        std::fprintf(stderr, "usage: %s [SIZE_MB] [LEVEL]   (defaults: 200 MB, level 9)\n", argv[0]);
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/pack_bench.XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::fprintf(stderr, "pack_bench: cannot create a temporary directory\n");
        return 1;
    }
    const std::string entryPath = dir + "/movie.dat";
    const std::string packed = dir + "/show.exe";
    bool ok = false;
    try {
        const uint64_t size = static_cast<uint64_t>(sizeMB * kMB);
        bench::WriteExeLikeFile(size, entryPath);
        ::mkdir((dir + "/out").c_str(), 0755);
        // hardware_concurrency may return 0; at least one thread is used.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        std::printf("pack_bench: %.0f MB executable-like entry read from a file, zlib level %d, %u cores\n", sizeMB,
                    level, cores);

        CpuUse cpu = CpuNow();
        auto start = std::chrono::steady_clock::now();
        const uint64_t oneStream = DeflateOneStream(entryPath, level);
        const double oneStreamSeconds = Seconds(start);
        const double baseRate = static_cast<double>(size) / kMB / oneStreamSeconds;
        std::printf("  one zlib stream, 1 thread   %8.1f MB/s (%.2f s), compressed %.2f MB (%llu bytes); %s\n",
                    baseRate, oneStreamSeconds, static_cast<double>(oneStream) / kMB,
                    static_cast<unsigned long long>(oneStream), CoresUsed(cpu, CpuNow(), oneStreamSeconds).c_str());

        ok = true;
        // One thread first, then all cores; with a single core the loop stops after the first
        // round instead of repeating it.
        for (const unsigned threads : {1u, cores}) {
            cpu = CpuNow();
            start = std::chrono::steady_clock::now();
            const Packed entry = PackWithWriter(entryPath, packed, level, threads);
            const double seconds = Seconds(start);
            const std::string used = CoresUsed(cpu, CpuNow(), seconds);
            const double rate = static_cast<double>(size) / kMB / seconds;
            // Percent size change from the single stream: 101 MB stored against 100 MB gives
            // +1.00.
            const double sizeChange = 100.0 * (static_cast<double>(entry.stored) / static_cast<double>(oneStream) - 1);
            const bool same = ReadsBack(packed, entry, entryPath, dir);
            // Only the read-back checks decide the exit status; the speed and size goals are
            // reported, not enforced.
            ok = ok && same;
            std::printf("  blocks, %u thread%s %s       %8.1f MB/s (%.2f s), compressed %.2f MB (%+.2f %%), %.2f x the "
                        "one-stream rate; %s; %s\n",
                        threads, threads == 1 ? "" : "s", threads == 1 ? " " : "", rate, seconds,
                        static_cast<double>(entry.stored) / kMB, sizeChange, rate / baseRate, used.c_str(),
                        same ? "reader and zlib give back the entry" : "MISMATCH");
            if (threads == cores && cores > 1)
                std::printf("  goal on %u cores: >= 1.7 x the one-stream rate: %s; size within 1 %%: %s\n", cores,
                            rate / baseRate >= 1.7 ? "met" : "NOT met", sizeChange <= 1 ? "met" : "NOT met");
            if (cores == 1)
                break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack_bench: %s\n", e.what());
        ok = false;
    }
    // The temporary directory is removed whether the run succeeded or threw.
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0)
        std::fprintf(stderr, "pack_bench: could not remove %s\n", dir.c_str());
    return ok ? 0 : 1;
}
