// The packaging tool's commands. Output files are written under a temporary name beside the target and renamed into
// place, so a failed build never leaves a partial file; extraction keeps every file inside the chosen directory.
#include "PackCommands.h"

#include "SessionWriter.h"
#include "app/Error.h"
#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"
#include "archive/SessionChain.h"
#include "archive/VexExeAppender.h"
#include "dialogs/PasswordHash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Paths are Windows paths, as in the reader; the POSIX side reads a backslash as a separator.
std::string SlashPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The tool's only platform-specific calls.
#ifdef _WIN32
// A new file open for reading and writing; nullptr (errno EEXIST) when the name is taken.
std::FILE* CreateNewFile(const std::string& path) {
    const int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "w+b");
    if (!file)
        _close(fd);
    return file;
}
#else
std::FILE* CreateNewFile(const std::string& path) {
    const int fd = open(SlashPath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "w+b");
    if (!file)
        close(fd);
    return file;
}
#endif

constexpr const char* kDefaultSession = "Session1";
constexpr size_t kCopyChunk = 65536;

const char kUsage[] =
    "usage: halvane-pack build -o OUT --stub STUB [--session NAME] [PATH...] [--folder FOLDER PATH...]...\n"
    "       halvane-pack build -o OUT --append [--session NAME] [PATH...] [--folder FOLDER PATH...]...\n"
    "       halvane-pack list FILE\n"
    "       halvane-pack extract FILE -d DIR [--session NAME]\n"
    "       halvane-pack hash-password\n"
    "\n"
    "build          writes OUT as STUB followed by one session (default name Session1); with --append the\n"
    "               session is added to the end of the existing OUT instead. PATHs before any --folder are the\n"
    "               project's own files; --folder gives the PATHs after it a folder: \".\" for the destination\n"
    "               directory itself, a relative sub-directory, or a satellite tag such as\n"
    "               QTOOL.SATELLITE:QVIEW.EXE.\n"
    "list           prints every session, first to last, each followed by one line per entry:\n"
    "               <tab>folder<tab>name<tab>size<tab>stored size<tab>last-write time (UTC).\n"
    "extract        extracts a session (default Session1) into DIR, each entry in its folder below DIR.\n"
    "hash-password  reads a password line from standard input and prints its hash, the AlignmentX value.\n";

// A wrong command line, as opposed to a command that failed.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string SystemError(int code) {
    return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")";
}

class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string>& args, size_t first) : args_(args), next_(first) {}
    bool Done() const { return next_ >= args_.size(); }
    const std::string& Take() { return args_[next_++]; }
    const std::string& ValueOf(const std::string& option) {
        if (Done())
            throw UsageError(option + " needs a value");
        return Take();
    }
    static bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

private:
    const std::vector<std::string>& args_;
    size_t next_;
};

// ---- build

struct Input {
    std::string path;
    std::string folder;
    std::string fileName;
    uint64_t fileTime = 0;
};

struct BuildOptions {
    std::string output;
    std::string stub;
    std::string session = kDefaultSession;
    bool append = false;
    std::vector<Input> inputs;
};

// The stub creates nested folders at backslashes only, so a folder typed with slashes is stored with backslashes.
// Satellite tags are names, not paths, and stay as typed.
std::string StoredFolder(const std::string& folder) {
    if (folder.compare(0, 6, "QTOOL.") == 0)
        return folder;
    std::string stored = folder;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    return stored;
}

BuildOptions ParseBuild(ArgReader& args) {
    BuildOptions options;
    std::string folder;
    while (!args.Done()) {
        const std::string& arg = args.Take();
        if (arg == "-o")
            options.output = args.ValueOf(arg);
        else if (arg == "--stub")
            options.stub = args.ValueOf(arg);
        else if (arg == "--session")
            options.session = args.ValueOf(arg);
        else if (arg == "--append")
            options.append = true;
        else if (arg == "--folder")
            folder = StoredFolder(args.ValueOf(arg));
        else if (ArgReader::IsOption(arg))
            throw UsageError("unknown option " + arg);
        else
            options.inputs.push_back(Input{arg, folder, {}, 0});
    }
    if (options.output.empty())
        throw UsageError("build needs -o OUT");
    if (options.append && !options.stub.empty())
        throw UsageError("--append adds to OUT as it is and takes no --stub");
    if (!options.append && options.stub.empty())
        throw UsageError("build needs --stub STUB, or --append to add a session to OUT");
    return options;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<IReadStream> OpenInput(const std::string& path) {
    std::unique_ptr<IReadStream> stream = PlatformFileSystem().OpenRead(path);
    if (!stream)
        throw Exception("Cannot open file " + path);
    return stream;
}

// The new content of a target file, created beside it and renamed over it on Commit; deleted if never committed.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target) : target_(target) {
        for (int attempt = 1; attempt <= 100 && !file_; ++attempt) {
            path_ = target + ".tmp" + std::to_string(attempt);
            file_ = CreateNewFile(path_);
            if (!file_ && errno != EEXIST)
                throw Exception("Cannot write " + target + " (creating " + path_ + "): " + SystemError(errno));
        }
        if (!file_)
            throw Exception("Cannot create a temporary file beside " + target);
    }
    ~ReplacementFile() {
        if (file_)
            std::fclose(file_);
        if (!committed_)
            std::remove(SlashPath(path_).c_str());
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    std::FILE* File() const { return file_; }

    void Commit(fs::perms permissions) {
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0)
            throw Exception("Cannot write file " + path_ + ": " + SystemError(errno));
        // Keeps the mode of what it was built from (an executable stays executable), but always writable.
        std::error_code ignored;
        if (permissions != fs::perms::unknown)
            fs::permissions(SlashPath(path_), permissions | fs::perms::owner_write, ignored);
        std::error_code error;
        fs::rename(SlashPath(path_), SlashPath(target_), error);
        if (error)
            throw Exception("Cannot replace " + target_ + ": " + error.message());
        committed_ = true;
    }

private:
    std::string target_;
    std::string path_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

void CopyInto(IReadStream& source, const std::string& sourcePath, std::FILE* target) {
    std::vector<uint8_t> buffer(kCopyChunk);
    uint64_t copied = 0;
    source.Seek(0);
    for (;;) {
        const size_t n = source.Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (std::fwrite(buffer.data(), 1, n, target) != n)
            throw Exception("Cannot write the packaged file: " + SystemError(errno));
        copied += n;
    }
    if (copied != source.Size())
        throw Exception("Cannot read all of " + sourcePath);
}

int Build(BuildOptions options, std::ostream& out) {
    // Everything that can be checked before writing is checked first.
    if (options.session.size() > SessionNameMax)
        throw Exception("Session name too long");
    for (Input& input : options.inputs) {
        const std::optional<uint64_t> time = RegularFileLastWriteTime(input.path);
        if (!time)
            throw Exception("Cannot open file " + input.path + " (missing or not a regular file)");
        input.fileTime = *time;
        input.fileName = BaseName(input.path);
        if (!IsPlainFileName(input.fileName))
            throw Exception("No file name in " + input.path);
    }

    const std::string& basePath = options.append ? options.output : options.stub;
    std::unique_ptr<IReadStream> base = OpenInput(basePath);
    // The stub looks for sessions in front of an Authenticode signature only, so one appended behind it is lost.
    if (ArchiveAreaEnd(*base) != base->Size())
        throw Exception(basePath + " is signed; package first and sign the packaged file afterwards");
    std::error_code ignored;
    const fs::perms permissions = fs::status(SlashPath(basePath), ignored).permissions();

    ReplacementFile replacement(options.output);
    CopyInto(*base, basePath, replacement.File());
    base.reset();

    SessionWriter writer(replacement.File());
    for (const Input& input : options.inputs) {
        std::unique_ptr<IReadStream> content = OpenInput(input.path);
        writer.AddEntry(input.fileName, input.folder, input.fileTime, *content);
    }
    writer.Finish(options.session);
    replacement.Commit(permissions);

    out << "Wrote session \"" << options.session << "\" with " << options.inputs.size() << " entries to "
        << options.output << "\n";
    return 0;
}

// ---- list

// FILETIME as UTC ISO-8601 with its full 100 ns resolution; calendar arithmetic by hand, as gmtime has no
// portable range before 1970.
std::string FormatFileTime(uint64_t fileTime) {
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
    const uint64_t ticksOfDay = fileTime % kTicksPerDay;
    // Days counted from 0000-03-01, so that leap days fall at the end of each year.
    constexpr uint64_t kDaysFrom0000To1601 = 584694;
    const uint64_t z = fileTime / kTicksPerDay + kDaysFrom0000To1601;
    const uint64_t era = z / 146097;
    const uint64_t dayOfEra = z - era * 146097;
    const uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const uint64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const uint64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const uint64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const uint64_t seconds = ticksOfDay / kTicksPerSecond;

    char text[64];
    std::snprintf(text, sizeof text, "%04llu-%02llu-%02lluT%02llu:%02llu:%02llu.%07lluZ",
                  static_cast<unsigned long long>(year), static_cast<unsigned long long>(month),
                  static_cast<unsigned long long>(day), static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(ticksOfDay % kTicksPerSecond));
    return text;
}

// The entries of one session, read header by header from its DataOffset; each header and its data must lie in front
// of the session's trailer.
std::vector<EntryHeader> ReadEntries(IReadStream& file, const LocatedTrailer& session, const std::string& path) {
    std::vector<EntryHeader> entries;
    uint64_t position = session.Trailer.DataOffset;
    for (int32_t index = 0; index < session.Trailer.EntryCount; ++index) {
        const std::string where =
            "entry " + std::to_string(index + 1) + " of session \"" + session.Trailer.SessionName + "\" in " + path;
        if (position + EntryHeaderSize > session.Offset)
            throw Exception("The header of " + where + " runs into the session's trailer");
        uint8_t raw[EntryHeaderSize];
        file.Seek(position);
        if (file.Read(raw, sizeof raw) != sizeof raw)
            throw Exception("Stream read error");
        if (!IsValidEntryHeader(raw))
            throw Exception("Damaged header at offset " + std::to_string(position) + " for " + where);
        entries.push_back(ParseEntryHeader(raw));
        position += EntryHeaderSize + entries.back().StoredSize;
        if (position > session.Offset)
            throw Exception("The data of " + where + " runs into the session's trailer");
    }
    return entries;
}

int List(const std::string& path, std::ostream& out) {
    std::unique_ptr<IReadStream> file = OpenInput(path);
    std::vector<LocatedTrailer> sessions;
    if (file->Size() >= TrailerSize) {
        ForEachSession(*file, true, [&](const LocatedTrailer& located) {
            sessions.push_back(located);
            return true;
        });
    }
    if (sessions.empty())
        throw Exception("No session found in " + path);
    std::reverse(sessions.begin(), sessions.end());

    for (const LocatedTrailer& session : sessions) {
        const std::vector<EntryHeader> entries = ReadEntries(*file, session, path);
        out << "session \"" << session.Trailer.SessionName << "\": " << entries.size() << " entries, "
            << session.Trailer.TotalSize << " bytes\n";
        for (const EntryHeader& entry : entries) {
            out << '\t' << entry.Folder << '\t' << entry.FileName << '\t' << entry.Size << '\t' << entry.StoredSize
                << '\t' << FormatFileTime(entry.FileTime) << '\n';
        }
    }
    return 0;
}

// ---- extract

void CheckFolderStaysInside(const std::string& folder, const std::string& fileName) {
    if (!IsFolderInside(folder))
        throw Exception("Refusing folder \"" + folder + "\" of " + fileName +
                        ": it leads outside the destination directory");
}

void CreateDirectories(const std::string& path) {
    std::error_code error;
    fs::create_directories(SlashPath(path), error);
    if (error)
        throw Exception("Cannot create directory " + path + ": " + error.message());
}

// Root entries, "." entries and satellite files go to the destination itself; other folders below it.
std::string EntryDirectory(const std::string& destination, const std::string& folder, const std::string& fileName) {
    if (folder.empty() || folder == "." || folder.compare(0, 6, "QTOOL.") == 0)
        return destination;
    CheckFolderStaysInside(folder, fileName);
    std::string directory = destination;
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/')
        directory += '\\';
    for (const char c : folder)
        directory += c == '/' ? '\\' : c;
    CreateDirectories(directory);
    return directory;
}

int Extract(ArgReader& args, std::ostream& out) {
    std::string file;
    std::string destination;
    std::string session = kDefaultSession;
    while (!args.Done()) {
        const std::string& arg = args.Take();
        if (arg == "-d")
            destination = args.ValueOf(arg);
        else if (arg == "--session")
            session = args.ValueOf(arg);
        else if (ArgReader::IsOption(arg) || !file.empty())
            throw UsageError("unexpected argument " + arg);
        else
            file = arg;
    }
    if (file.empty() || destination.empty())
        throw UsageError("extract needs FILE and -d DIR");

    CreateDirectories(destination);
    TVexExeAppender reader;
    reader.UseOwnExecutable = false;
    reader.SourceFile = file;
    reader.DestDir = destination;
    int extracted = 0;
    reader.OnExtractFile = [&](TVexExeAppender& sender, std::string& fileName, std::string& directory, bool&) {
        directory = EntryDirectory(destination, sender.CurrentFolder, fileName);
        ++extracted;
    };
    reader.Extract(session);
    out << "Extracted " << extracted << " files of session \"" << session << "\" into " << destination << "\n";
    return 0;
}

// ---- hash-password

int PrintPasswordHash(ArgReader& args, std::istream& in, std::ostream& out) {
    if (!args.Done())
        throw UsageError("hash-password takes no arguments; it reads the password from standard input");
    std::string line;
    std::getline(in, line);
    out << HashPassword(line) << "\n";
    return 0;
}

int Dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
    const std::string& command = args[0];
    ArgReader rest(args, 1);
    if (command == "build")
        return Build(ParseBuild(rest), out);
    if (command == "list") {
        if (rest.Done())
            throw UsageError("list needs FILE");
        const std::string& file = rest.Take();
        if (!rest.Done())
            throw UsageError("list takes one FILE");
        return List(file, out);
    }
    if (command == "extract")
        return Extract(rest, out);
    if (command == "hash-password")
        return PrintPasswordHash(rest, in, out);
    throw UsageError("unknown command " + command);
}

} // namespace

int RunPack(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return 0;
    }
    try {
        return Dispatch(args, in, out);
    } catch (const UsageError& error) {
        err << "halvane-pack: " << error.what() << " (see halvane-pack --help)\n";
        return 2;
    } catch (const std::exception& error) {
        err << "halvane-pack: " << error.what() << "\n";
        return 1;
    }
}
