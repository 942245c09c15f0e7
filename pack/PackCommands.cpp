// The packaging tool's commands. Output files are written under a temporary name beside the target and renamed into
// place, so a failed build never leaves a partial file; extraction keeps every file inside the chosen directory.
#include "PackCommands.h"

#include "PeResources.h"
#include "ProgramDetails.h"
#include "ProgressLine.h"
#include "SessionWriter.h"
#include "SettingsCheck.h"
#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"
#include "archive/SessionChain.h"
#include "archive/VexExeAppender.h"
#include "base/Ascii.h"
#include "base/Error.h"
#include "dialogs/PasswordHash.h"
#include "settings/IniFile.h"
#include "settings/ProjectSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Paths are Windows paths, as in the reader; the POSIX side reads a backslash as a separator.
std::string SlashPath(std::string path) {
    // Every backslash becomes a slash before any std::filesystem call here. On Windows both
    // characters separate directories, so nothing changes there; elsewhere a path typed
    // Windows-style, such as "media\\intro.swf", still splits into its directory and name.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The only session that build checks for a projector, hook library and settings file, the one the
// stub runs, and the session extract takes when no --session is given.
constexpr const char* kDefaultSession = "Session1";
// Buffer size for copying the base file into the output and for reading the finished output back
// for its checksum.
constexpr size_t kCopyChunk = 65536;
// A folder beginning with this prefix is a satellite tag, not a path. StoredFolder keeps it as
// typed, CheckNames skips the outside-the-run-directory test for it, AddTree refuses
// sub-directories in it, and extraction puts its files into the destination itself.
constexpr const char* kSatellitePrefix = "QTOOL.";
// The file name init writes into its directory.
constexpr const char* kTemplateName = "show.ini";
// A settings file is a few kilobytes; anything far larger is not one.
constexpr uint64_t kSettingsSizeMax = 1 << 20;

#ifndef HV_VERSION
// What --version prints when the build defines no version of its own.
#define HV_VERSION "unknown"
#endif

// Printed on standard output for "build --help", "build -h" or "help build", always with exit
// status 0.
const char kBuildHelp[] =
    "usage: halvane-pack build -o OUT --stub STUB [OPTIONS] [PATH...] [--folder FOLDER PATH...]...\n"
    "       halvane-pack build -o OUT --append --session NAME [OPTIONS] [PATH...] [--folder FOLDER PATH...]...\n"
    "\n"
    "Writes OUT as STUB (halvane.exe) followed by one session, by default \"Session1\", the one the stub runs;\n"
    "with --append the session is added to the end of the existing OUT instead. PATHs before any --folder are\n"
    "the project's own files, taken by their extension: the projector .exe, the hook library tamblerun.dll, the\n"
    "settings .ini, a .mid file, NAME.qtools.ini. --folder gives the PATHs after it a folder: \".\" for the run\n"
    "directory itself, a relative sub-directory, or a satellite tag such as QTOOL.SATELLITE:QVIEW.EXE.\n"
    "A directory PATH adds its files, its sub-directories becoming folders of the session.\n"
    "\n"
    "Before writing, build checks the session: \"Session1\" must hold a projector .exe, the hook library and a\n"
    "settings .ini at its root, and the settings file is checked as \"halvane-pack check\" does (errors stop the\n"
    "build). A UTF-8 byte-order mark is stripped from the settings file.\n"
    "\n"
    "  --session NAME  the session's name (at most 63 characters)\n"
    "  --raw           pack the session exactly as given: no check of its projector, hook library and settings\n"
    "  --strict        warnings stop the build too\n"
    "  --force         replace an existing OUT\n"
    "  --dry-run       print how each file will be placed and used, and write nothing\n"
    "  --level N       zlib compression level, 1 (fastest) to 9 (smallest, the default)\n"
    "  --threads N     compress on N threads, 1 to 64 (default: one per core); the output is the same for any N\n"
    "  -q, --quiet     no progress line and no summary; warnings and errors are still printed\n"
    "  --icon FILE.ico the packaged program's icon (every image of the file) instead of the stub's\n"
    "  --version-info KEY=VALUE\n"
    "                  a text of the program's version details, repeatable; KEY is one of FileDescription,\n"
    "                  ProductName, CompanyName, LegalCopyright, FileVersion, ProductVersion, OriginalFilename,\n"
    "                  InternalName, Comments. FileVersion and ProductVersion begin with a number such as\n"
    "                  1.2.3.4, which also sets the version Windows compares. Values are UTF-8.\n"
    "\n"
    "On a terminal, build shows its progress on one line of standard error.\n";

// The exit statuses listed here come from SettingsCheckResult::ExitStatus, apart from the 2 for an
// unreadable file, which Check returns itself.
const char kCheckHelp[] =
    "usage: halvane-pack check SETTINGS.ini\n"
    "\n"
    "Reads a project settings file as the stub reads it and prints every setting the show will run with: its\n"
    "value, whether it comes from the file or is the default, and what it does. Then warns about lines the stub\n"
    "skips or reads otherwise than they look, and about settings that contradict each other.\n"
    "Exit status: 0 nothing found, 1 warnings, 2 errors (or the file cannot be read).\n";

// Printed for "init --help"; Init's parser takes at most one DIR and --force in any order.
const char kInitHelp[] =
    "usage: halvane-pack init [DIR] [--force]\n"
    "\n"
    "Writes DIR/show.ini (DIR defaults to the current directory): a settings file with every key at its default\n"
    "and a comment on each, the password off. --force replaces an existing file.\n";

// The tab-separated layout described here is the one List writes below its per-session header
// line.
const char kListHelp[] =
    "usage: halvane-pack list FILE\n"
    "\n"
    "Prints whether FILE is signed, then every session, first to last, each followed by one line per entry:\n"
    "<tab>folder<tab>name<tab>size<tab>stored size<tab>last-write time (UTC).\n";

// Printed for "extract --help"; the session named must exist in FILE, or extract stops before
// creating DIR.
const char kExtractHelp[] =
    "usage: halvane-pack extract FILE -d DIR [--session NAME] [-q]\n"
    "\n"
    "Extracts a session (default Session1) into DIR, each entry in its folder below DIR, with its stored time.\n"
    "On a terminal it shows its progress on one line of standard error; -q (--quiet) prints neither that nor\n"
    "the summary.\n";

// Printed for "hash-password --help"; the command itself refuses any argument.
const char kHashHelp[] =
    "usage: halvane-pack hash-password\n"
    "\n"
    "Prints the hash of a password, the value for the AlignmentX setting. On a terminal it asks twice without\n"
    "showing what is typed; otherwise it reads one line from standard input. Blanks and control characters\n"
    "around the password do not count; an empty password is refused.\n";

// Printed on standard error with status 2 when there are no arguments, on standard output with
// status 0 for --help or -h, and for "help" with an unknown command (then with status 2).
const char kUsage[] =
    "usage: halvane-pack build -o OUT --stub STUB [OPTIONS] [PATH...] [--folder FOLDER PATH...]...\n"
    "       halvane-pack build -o OUT --append --session NAME [OPTIONS] [PATH...] [--folder FOLDER PATH...]...\n"
    "       halvane-pack check SETTINGS.ini\n"
    "       halvane-pack init [DIR] [--force]\n"
    "       halvane-pack list FILE\n"
    "       halvane-pack extract FILE -d DIR [--session NAME] [-q]\n"
    "       halvane-pack hash-password\n"
    "       halvane-pack --version\n"
    "\n"
    "build          writes a packaged program: the stub followed by a session of the given files\n"
    "check          prints the settings a settings file gives a show, and warns about its mistakes\n"
    "init           writes a settings file with every key at its default\n"
    "list           prints every session of a packaged program and its entries\n"
    "extract        extracts a session's files\n"
    "hash-password  prints the AlignmentX value for a password\n"
    "\n"
    "\"halvane-pack COMMAND --help\" describes each command.\n";

// A wrong command line, as opposed to a command that failed.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Formats an errno value as its message followed by the number in parentheses; callers pass errno
// straight after the call that failed, before another call can overwrite it.
std::string SystemError(int code) {
    return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")";
}

// Walks the arguments after the command. It keeps a reference to the caller's vector, so the
// vector must outlive the reader, and every string Take returns is a reference into it.
class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string>& args, size_t first) : args_(args), next_(first) {}
    bool Done() const { return next_ >= args_.size(); }
    // No bounds check: each caller tests Done first, directly or through ValueOf.
    const std::string& Take() { return args_[next_++]; }
    // The next argument is taken as the value whatever it looks like, so "-o --force" names an
    // output file called --force; only running out of arguments is a usage error.
    const std::string& ValueOf(const std::string& option) {
        if (Done())
            throw UsageError(option + " needs a value");
        return Take();
    }
    // A lone "-" has size 1 and so counts as a path; anything longer starting with '-' is an
    // option, so a mistyped option is refused instead of being packed as a file.
    static bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

private:
    const std::vector<std::string>& args_;
    size_t next_;
};

// Everything after the last slash or backslash, or the whole path when there is none; a path
// ending in a separator yields an empty name, which CheckNames then refuses.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// From the last dot, dot included, lower-cased: "Show.INI" gives ".ini", "x.qtools.ini" gives
// ".ini", and a name without a dot gives an empty string. Callers pass file names, since a dot in
// a directory part would be taken too.
std::string ExtensionOf(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? std::string() : AsciiLower(fileName.substr(dot));
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Compares at most the first six characters of the folder with the whole prefix, so an empty or
// shorter folder never matches.
bool IsSatelliteFolder(const std::string& folder) {
    return folder.compare(0, 6, kSatellitePrefix) == 0;
}

// Throws instead of returning null, so every caller may dereference the stream at once.
std::unique_ptr<IReadStream> OpenInput(const std::string& path) {
    std::unique_ptr<IReadStream> stream = PlatformFileSystem().OpenRead(path);
    if (!stream)
        throw Exception("Cannot open file " + path);
    return stream;
}

// The size is checked against the limit before the buffer is allocated, so an oversized file is
// refused without being read; a read that returns fewer bytes than the size throws.
std::string ReadWhole(const std::string& path, uint64_t limit) {
    std::unique_ptr<IReadStream> stream = OpenInput(path);
    if (stream->Size() > limit)
        throw Exception(path + " is too large for a settings file (" + std::to_string(stream->Size()) + " bytes)");
    std::string text(static_cast<size_t>(stream->Size()), '\0');
    stream->Seek(0);
    if (stream->Read(text.data(), text.size()) != text.size())
        throw Exception("Cannot read all of " + path);
    return text;
}

// Any error, such as a denied directory, is swallowed and counts as the file not existing.
bool FileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(SlashPath(path), ignored);
}

// ---- build

struct Input {
    // Where the content is read from; the stored name and folder below decide where the stub puts
    // it.
    std::string path;
    // As stored: empty for the session's root, "." for the run directory, a satellite tag, or a
    // backslash-separated relative folder.
    std::string folder;
    std::string fileName;
    // Zero until CheckNames fills in the file's last-write time.
    uint64_t fileTime = 0;
    // What the stub makes of the entry, set by AssignRoles; CheckShowSession finds entries by it
    // and a dry run prints it.
    std::string role;
    bool replaceContent = false; // content below is stored instead of the file's
    std::string content;
};

// One PATH from the command line with the --folder that was in force when it was given.
struct Source {
    std::string path;
    std::string folder;
};

// Defaults match the help text: session Session1, level 9, one compression thread per core, no
// icon or version details.
struct BuildOptions {
    std::string output;
    std::string stub;
    std::string session = kDefaultSession;
    bool append = false;
    bool raw = false;
    bool strict = false;
    bool force = false;
    bool dryRun = false;
    bool quiet = false;
    int level = 9;
    unsigned threads = 0; // one per core
    std::string icon;
    VersionStrings versionStrings;
    std::vector<Source> sources;
};

// KEY=VALUE of --version-info, the key in Windows' spelling; a later value for a key replaces an earlier one.
void AddVersionString(const std::string& argument, VersionStrings& strings) {
    // Only the first '=' splits, so the value may itself contain '='.
    const size_t equals = argument.find('=');
    std::string known;
    // The list of accepted keys, built only to be shown in the error messages below.
    for (const std::string& key : VersionKeys())
        known += (known.empty() ? "" : ", ") + key;
    if (equals == std::string::npos)
        throw UsageError("--version-info takes KEY=VALUE, not \"" + argument + "\" (keys: " + known + ")");
    const std::optional<std::string> key = CanonicalVersionKey(argument.substr(0, equals));
    if (!key)
        throw UsageError("unknown version key \"" + argument.substr(0, equals) + "\" (keys: " + known + ")");
    const std::string value = argument.substr(equals + 1);
    if ((*key == "FileVersion" || *key == "ProductVersion") && !VersionNumbers(value))
        throw UsageError(*key + " must begin with a version number such as 1.2.3.4 (each part at most 65535), not \"" +
                         value + "\"");
    if (!Utf16FromUtf8(value))
        throw UsageError("the value of " + *key + " is not UTF-8 text");
    // An earlier value for the same key is removed and the new one appended, so the last
    // --version-info for a key wins and takes the position of that last occurrence.
    strings.erase(std::remove_if(strings.begin(), strings.end(), [&](const auto& item) { return item.first == *key; }),
                  strings.end());
    strings.emplace_back(*key, value);
}

// A whole number from first to last, or a usage error naming the option.
unsigned NumberOption(const std::string& option, const std::string& value, unsigned first, unsigned last) {
    // At most four digits keeps stoul far from overflow; "09" passes as 9, while "+5", " 5" and
    // "-1" are refused as not digits.
    const bool digits =
        !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned number = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
    if (!digits || number < first || number > last)
        throw UsageError(option + " takes a whole number from " + std::to_string(first) + " to " +
                         std::to_string(last) + ", not \"" + value + "\"");
    return number;
}

// The stub creates nested folders at backslashes only, so a folder typed with slashes is stored with backslashes.
// Satellite tags are names, not paths, and stay as typed.
std::string StoredFolder(const std::string& folder) {
    if (IsSatelliteFolder(folder))
        return folder;
    std::string stored = folder;
    // "a/b/" becomes "a\\b\\" and then "a\\b"; the size check leaves a lone "\\" as it is, and ""
    // and "." pass unchanged.
    std::replace(stored.begin(), stored.end(), '/', '\\');
    while (stored.size() > 1 && stored.back() == '\\')
        stored.pop_back();
    return stored;
}

// Options may stand anywhere. Each PATH takes the folder of the latest --folder before it, so
// PATHs given before any --folder have an empty folder, the session's root.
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
        else if (arg == "--raw")
            options.raw = true;
        else if (arg == "--strict")
            options.strict = true;
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--dry-run")
            options.dryRun = true;
        else if (arg == "-q" || arg == "--quiet")
            options.quiet = true;
        else if (arg == "--level")
            options.level = static_cast<int>(NumberOption(arg, args.ValueOf(arg), 1, 9));
        else if (arg == "--threads")
            options.threads = NumberOption(arg, args.ValueOf(arg), 1, 64);
        else if (arg == "--icon")
            options.icon = args.ValueOf(arg);
        else if (arg == "--version-info")
            AddVersionString(args.ValueOf(arg), options.versionStrings);
        else if (arg == "--folder")
            folder = StoredFolder(args.ValueOf(arg));
        else if (ArgReader::IsOption(arg))
            throw UsageError("unknown option " + arg);
        else
            options.sources.push_back({arg, folder});
    }
    // The checks come after the whole line is read, so their order decides which message a line
    // with several mistakes shows.
    if (options.output.empty())
        throw UsageError("build needs -o OUT");
    if (options.append && !options.stub.empty())
        throw UsageError("--append adds to OUT as it is and takes no --stub");
    if (!options.append && options.stub.empty())
        throw UsageError("build needs --stub STUB, or --append to add a session to OUT");
    // The stub's resources are only rewritten when a fresh stub is copied; --append keeps OUT's
    // bytes in front of the new session as they are.
    if (options.append && (!options.icon.empty() || !options.versionStrings.empty()))
        throw UsageError("--icon and --version-info change the stub, so they go with --stub, not --append");
    return options;
}

// Warnings of one build, printed before it writes; with --strict they stop it.
class Notes {
public:
    // Counts the warnings of one build so that --strict can stop it after all of them are printed.
    explicit Notes(std::ostream& err) : err_(err) {}
    void Warn(const std::string& text) {
        err_ << "halvane-pack: warning: " << text << "\n";
        ++warnings_;
    }
    // Every finding is printed, but only warnings are counted here; errors are counted separately
    // through SettingsCheckResult::Errors in CheckShowSession.
    void Settings(const std::string& path, const SettingsFinding& finding) {
        err_ << "halvane-pack: " << FormatFinding(path, finding) << "\n";
        if (finding.Severity == SettingsFinding::Level::Warning)
            ++warnings_;
    }
    int Warnings() const { return warnings_; }

private:
    std::ostream& err_;
    int warnings_ = 0;
};

// The files of a directory, sorted by name, then its sub-directories as folders below the given one.
void AddTree(const fs::path& directory, const std::string& folder, std::vector<Input>& inputs, Notes& notes) {
    std::vector<fs::directory_entry> items;
    std::error_code error;
    // Iteration stops at the first error, which is then thrown with the directory's name instead
    // of leaving a partial listing.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        items.push_back(*it);
    if (error)
        throw Exception("Cannot read directory " + directory.string() + ": " + error.message());
    // Sorted by name as bytes, so the entry order, and with it the stub's choice of the last
    // program, settings and MIDI file, does not depend on the order the file system lists them.
    std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    if (items.empty())
        notes.Warn("directory " + directory.string() + " is empty: a session holds files only, so it is not packed");
    std::vector<fs::path> subdirectories;
    for (const fs::directory_entry& item : items) {
        std::error_code ignored;
        const std::string name = item.path().filename().string();
        // is_directory follows links, so a link to a directory is warned about and skipped, while
        // a link to a file passes is_regular_file and is packed with the target's content.
        if (item.is_directory(ignored)) {
            if (item.is_symlink(ignored))
                notes.Warn("directory " + item.path().string() + " is a link: not followed, not packed");
            else
                subdirectories.push_back(item.path());
        } else if (item.is_regular_file(ignored)) {
            // The file time stays 0 until CheckNames reads it.
            inputs.push_back(Input{item.path().string(), folder, name, 0, {}, false, {}});
        } else {
            notes.Warn(item.path().string() + " is neither a file nor a directory: not packed");
        }
    }
    // Sub-directories are walked after all of this directory's files, so a folder's own files
    // always come before those of its sub-folders.
    for (const fs::path& subdirectory : subdirectories) {
        const std::string name = subdirectory.filename().string();
        if (IsSatelliteFolder(folder))
            throw Exception("Folder " + folder + " is a satellite tool's and holds no sub-directories, but " +
                            subdirectory.string() + " is one");
        // The given directory is not a folder itself: with "--folder . assets", assets' files go
        // to "." and its sub-directory img becomes folder "img"; under "--folder data" it would
        // become "data\\img".
        AddTree(subdirectory, folder.empty() || folder == "." ? name : folder + "\\" + name, inputs, notes);
    }
}

// A directory is expanded; anything else is taken as a file name here, and CheckNames later
// refuses a path that is missing or not a regular file.
std::vector<Input> ExpandSources(const std::vector<Source>& sources, Notes& notes) {
    std::vector<Input> inputs;
    for (const Source& source : sources) {
        std::error_code ignored;
        if (fs::is_directory(SlashPath(source.path), ignored))
            AddTree(fs::path(SlashPath(source.path)), source.folder, inputs, notes);
        else
            inputs.push_back(Input{source.path, source.folder, BaseName(source.path), 0, {}, false, {}});
    }
    return inputs;
}

// The folder and name as the dry run shows them, with a backslash between.
std::string StoredPath(const Input& input) {
    return input.folder.empty() ? input.fileName : input.folder + "\\" + input.fileName;
}

// Where an entry lands in the run directory, for telling two entries of one place apart: root and "." entries
// share the run directory, and the stub lower-cases every name.
std::string PlaceOf(const Input& input) {
    // Root and "." both map to an empty folder and names are lower-cased, so "Show.ini" at the
    // root and "show.INI" under "." clash; the newline keeps the folder part and the name part
    // from running together.
    const std::string folder = input.folder == "." ? "" : AsciiLower(input.folder);
    return folder + "\n" + AsciiLower(input.fileName);
}

// Names, folders and places, checked for every session.
void CheckNames(std::vector<Input>& inputs) {
    std::map<std::string, const Input*> places;
    for (Input& input : inputs) {
        // Reading the time also proves that the path exists and is a regular file now, for paths
        // given directly as well as those from directories.
        const std::optional<uint64_t> time = RegularFileLastWriteTime(input.path);
        if (!time)
            throw Exception("Cannot open file " + input.path + " (missing or not a regular file)");
        input.fileTime = *time;
        if (!IsPlainFileName(input.fileName))
            throw Exception("No file name in " + input.path);
        if (input.folder.size() > EntryPathMax)
            throw Exception("Folder name too long (more than 255 characters): " + input.folder);
        // Root, "." and satellite folders are not paths into the run directory, so only other
        // folders are tested for leading outside it.
        if (!input.folder.empty() && input.folder != "." && !IsSatelliteFolder(input.folder) &&
            !IsFolderInside(input.folder))
            throw Exception("Refusing folder \"" + input.folder + "\" of " + input.path +
                            ": it leads outside the run directory");
        // The first entry for a place is kept; the second throws, naming both source paths.
        const auto inserted = places.emplace(PlaceOf(input), &input);
        if (!inserted.second)
            throw Exception("Two entries named " + input.fileName + " in " +
                            (input.folder.empty() || input.folder == "." ? std::string("the run directory")
                                                                         : "folder " + input.folder) +
                            ": " + inserted.first->second->path + " and " + input.path);
    }
}

// Longer than the eleven characters of ".qtools.ini", so a file named just that does not count as
// tool settings.
bool IsToolSettings(const std::string& lowerName) {
    return lowerName.size() > 11 && EndsWith(lowerName, ".qtools.ini");
}

// Role given to the root settings file after CheckShowSession moves it to the end; PrintPlan
// checks the last entry for it to add its note.
constexpr const char* kSettingsMovedLast = "settings, packed last";

// Any ".ini" except "*.qtools.ini" counts as a settings file.
bool IsSettingsName(const std::string& lowerName) {
    return ExtensionOf(lowerName) == ".ini" && !IsToolSettings(lowerName);
}

// What the stub makes of each entry, as its extraction routing takes them. Its settings pass takes the last ".ini"
// of the session in any folder (but "*.qtools.ini"), so one in a folder can stand in for the root's.
void AssignRoles(std::vector<Input>& inputs) {
    Input* lastProgram = nullptr;
    Input* lastSettings = nullptr;
    Input* lastMidi = nullptr;
    for (Input& input : inputs) {
        const std::string lower = AsciiLower(input.fileName);
        const std::string extension = ExtensionOf(lower);
        // The last settings file is tracked in every folder, since the stub reads the last one
        // wherever it lies; a folder entry's role can therefore still be overwritten below.
        if (IsSettingsName(lower))
            lastSettings = &input;
        // In a folder only satellite or plain roles apply: a .exe, .dll or .mid there is never the
        // projector, library or MIDI.
        if (!input.folder.empty()) {
            input.role = IsSatelliteFolder(input.folder) ? "satellite tool file" : "plain file";
        } else if (IsToolSettings(lower)) {
            input.role = "satellite tool settings";
        } else if (extension == ".ini") {
            input.role = "settings, not read";
        } else if (extension == ".exe") {
            // Every root program first gets this role; the last one is then made the projector, so
            // NamesWithRole "program" afterwards lists only the others.
            input.role = "program, not started";
            lastProgram = &input;
        } else if (extension == ".dll") {
            // Every root .dll gets this role, not only the last, which is why CheckShowSession
            // counts them.
            input.role = "hook library";
        } else if (extension == ".mid" || extension == ".rmi") {
            input.role = "MIDI, not played";
            lastMidi = &input;
        } else {
            input.role = "plain file";
        }
    }
    // Roles are reassigned after the loop so that the last of each kind wins: of root files a.exe,
    // b.exe, b.exe is the projector and a.exe stays "program, not started".
    if (lastProgram)
        lastProgram->role = "projector";
    if (lastSettings)
        lastSettings->role = lastSettings->folder.empty() ? "settings" : "settings (from a folder)";
    if (lastMidi)
        lastMidi->role = "MIDI";
}

// Only root entries, matched by role prefix: "settings," finds "settings, not read" but not
// "settings" or "settings (from a folder)". The result is a comma-separated list, empty when none
// match.
std::string NamesWithRole(const std::vector<Input>& inputs, const std::string& prefix) {
    std::string names;
    for (const Input& input : inputs) {
        if (input.folder.empty() && input.role.compare(0, prefix.size(), prefix) == 0)
            names += (names.empty() ? "" : ", ") + input.fileName;
    }
    return names;
}

// The first entry with exactly this role, or null.
Input* WithRole(std::vector<Input>& inputs, const std::string& role) {
    for (Input& input : inputs) {
        if (input.role == role)
            return &input;
    }
    return nullptr;
}

// The settings file the author means: the last ".ini" at the session's root.
Input* RootSettings(std::vector<Input>& inputs) {
    // Unlike the role, this ignores folder settings: it is the last qualifying ".ini" at the root,
    // or null when there is none.
    Input* found = nullptr;
    for (Input& input : inputs) {
        if (input.folder.empty() && IsSettingsName(AsciiLower(input.fileName)))
            found = &input;
    }
    return found;
}

// What the session the stub runs must hold: a projector, the hook library and a settings file at its root.
void CheckShowSession(const BuildOptions& options, std::vector<Input>& inputs, Notes& notes, int& settingsErrors) {
    std::vector<std::string> missing;
    if (!WithRole(inputs, "projector"))
        missing.push_back("no projector (the movie's .exe)");
    if (!WithRole(inputs, "hook library"))
        missing.push_back("no hook library (tamblerun.dll)");
    if (!RootSettings(inputs))
        missing.push_back("no settings file (a .ini; halvane-pack init writes one)");
    if (!missing.empty()) {
        std::string text;
        for (const std::string& item : missing)
            text += (text.empty() ? "" : ", ") + item;
        throw Exception("The session \"" + options.session + "\" has " + text +
                        " among the files given before any --folder; the stub cannot run such a show (--raw packs "
                        "it anyway)");
    }
    // Non-empty only when there are extra root programs; the projector then exists, so WithRole
    // below is never null.
    const std::string programs = NamesWithRole(inputs, "program");
    if (!programs.empty())
        notes.Warn("several programs at the session's root: the stub starts the last one, " +
                   WithRole(inputs, "projector")->fileName + ", and only extracts " + programs);
    int libraries = 0;
    for (const Input& input : inputs)
        libraries += input.role == "hook library" ? 1 : 0;
    if (libraries > 1)
        notes.Warn("several libraries at the session's root (" + NamesWithRole(inputs, "hook library") +
                   "): the stub takes each for the hook library; carry only tamblerun.dll there and give other "
                   "libraries with --folder .");
    // Computed before any settings file is moved, while the extra root .ini files still carry
    // "settings, not read".
    const std::string unread = NamesWithRole(inputs, "settings,");
    if (!unread.empty())
        notes.Warn("several settings files: the stub reads the last one, " + RootSettings(inputs)->fileName +
                   ", and never " + unread);
    const std::string unplayed = NamesWithRole(inputs, "MIDI,");
    if (!unplayed.empty())
        notes.Warn("several MIDI files: the stub plays the last one, " + WithRole(inputs, "MIDI")->fileName +
                   ", and never " + unplayed);

    // An ".ini" in a folder after the root's would be read instead: the root's goes last.
    if (WithRole(inputs, "settings (from a folder)")) {
        // RootSettings is not null here, since its absence threw above. The rotation moves it to
        // the end and keeps the order of the rest: [a.exe, s.ini, sub\\x.ini] becomes [a.exe,
        // sub\\x.ini, s.ini].
        const auto settingsAt = inputs.begin() + (RootSettings(inputs) - inputs.data());
        std::rotate(settingsAt, settingsAt + 1, inputs.end());
        // Reassigned so that the moved file becomes the last settings and the folder .ini becomes
        // a plain file again; its role is then relabelled for the dry run.
        AssignRoles(inputs);
        inputs.back().role = kSettingsMovedLast;
    }
    // Looked up again, because the rotation moved the entry the earlier pointer referred to.
    Input& settings = *RootSettings(inputs);
    std::string text = ReadWhole(settings.path, kSettingsSizeMax);
    // The byte-order mark is dropped from the stored copy only; the file on disk is left as it is,
    // and the entry's content replaces it when the session is written.
    if (StartsWithUtf8Bom(text)) {
        text.erase(0, 3);
        settings.replaceContent = true;
        settings.content = text;
        notes.Warn(settings.path + " begins with a UTF-8 byte-order mark, which would keep the stub from reading "
                                   "its first section: packed without it");
    }
    // Checked as the stub would read it in the packaged program, whose file name comes from -o.
    const SettingsCheckResult result = CheckSettings(text, ExeBaseNameOf(BaseName(options.output)));
    for (const SettingsFinding& finding : result.Findings)
        notes.Settings(settings.path, finding);
    settingsErrors = result.Errors();
}

// When both paths exist, equivalent also catches one file reached through two spellings or a link;
// otherwise the weakly canonical forms are compared, so an output that does not exist yet still
// matches a stub given by another path.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (FileExists(a) && FileExists(b))
        return fs::equivalent(SlashPath(a), SlashPath(b), error);
    const fs::path x = fs::weakly_canonical(SlashPath(a), error);
    const fs::path y = fs::weakly_canonical(SlashPath(b), error);
    return !error && x == y;
}

// MZ header and a PE signature where it points: what every Windows program begins with.
bool IsPeProgram(IReadStream& file) {
    uint8_t dos[64];
    file.Seek(0);
    if (file.Size() < sizeof dos || file.Read(dos, sizeof dos) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    // The 32-bit little-endian offset stored at 0x3C of the DOS header points to the PE signature.
    const uint32_t peAt =
        uint32_t{dos[0x3C]} | uint32_t{dos[0x3D]} << 8 | uint32_t{dos[0x3E]} << 16 | uint32_t{dos[0x3F]} << 24;
    uint8_t signature[4];
    // Summed in 64 bits, so an offset close to the 32-bit maximum cannot wrap round and pass the
    // bound.
    if (uint64_t{peAt} + sizeof signature > file.Size())
        return false;
    file.Seek(peAt);
    return file.Read(signature, sizeof signature) == sizeof signature && signature[0] == 'P' && signature[1] == 'E' &&
           signature[2] == 0 && signature[3] == 0;
}

// A file smaller than a trailer can hold no session and is not searched at all.
std::vector<std::string> SessionNames(IReadStream& file) {
    std::vector<std::string> names;
    if (file.Size() >= TrailerSize) {
        ForEachSession(file, true, [&](const LocatedTrailer& located) {
            names.push_back(located.Trailer.SessionName);
            return true;
        });
    }
    // Reversed from the order in which ForEachSession reports them, so the names come first to
    // last, as list prints sessions.
    std::reverse(names.begin(), names.end());
    return names;
}

// {"A", "B"} gives "A", "B", each name quoted, for error messages.
std::string QuotedList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

// The file the packaged program starts from: the stub, or OUT itself for --append.
void CheckBase(const BuildOptions& options, IReadStream& base, const std::string& basePath) {
    // --append skips this test, since OUT already carries sessions and was checked as a program
    // when it was first built.
    if (!options.append && !IsPeProgram(base))
        throw Exception(basePath + " is not a Windows program (no MZ and PE headers): give the stub halvane.exe "
                                   "as --stub");
    // The stub looks for sessions in front of an Authenticode signature only, so one appended behind it is lost.
    if (ArchiveAreaEnd(base) != base.Size())
        throw Exception(basePath + " is signed; package first and sign the packaged file afterwards");
    const std::vector<std::string> sessions = SessionNames(base);
    // A fresh build must start from a bare stub, not from a file that already carries sessions.
    if (!options.append && !sessions.empty())
        throw Exception(basePath + " already carries a session (" + QuotedList(sessions) +
                        "): it is a packaged program, not the stub; give halvane.exe as --stub, or add a session to "
                        "it with --append");
    // Session names must be unique within one file.
    if (options.append && std::find(sessions.begin(), sessions.end(), options.session) != sessions.end())
        throw Exception(basePath + " already holds a session named \"" + options.session +
                        "\"; the stub would find only one of the two: give another --session");
}

// Column widths start at 4 and 5 and grow to the longest role and stored path, each column padded
// by two spaces: with roles "projector" and "MIDI", the MIDI line gets seven spaces after its
// role.
void PrintPlan(const BuildOptions& options, const std::vector<Input>& inputs, std::ostream& out) {
    out << "Dry run: session \"" << options.session << "\" of " << inputs.size() << " entries for " << options.output
        << "; nothing written\n";
    size_t roleWidth = 4;
    size_t pathWidth = 5;
    for (const Input& input : inputs) {
        roleWidth = std::max(roleWidth, input.role.size());
        pathWidth = std::max(pathWidth, StoredPath(input).size());
    }
    for (const Input& input : inputs) {
        const std::string stored = StoredPath(input);
        out << "  " << input.role << std::string(roleWidth - input.role.size() + 2, ' ') << stored
            << std::string(pathWidth - stored.size() + 2, ' ') << "<- " << input.path
            << (input.replaceContent ? " (without its byte-order mark)" : "") << "\n";
    }
    if (!inputs.empty() && inputs.back().role == kSettingsMovedLast)
        out << "The settings file goes last: the stub reads the session's last .ini, in any folder, as its settings.\n";
}

// The new content of a target file, created beside it and renamed over it on Commit; deleted if never committed.
class ReplacementFile {
public:
    // Tries OUT.tmp1 up to OUT.tmp100 with CreateNew; EEXIST moves on to the next number, while
    // any other error throws at once with the system's message.
    explicit ReplacementFile(const std::string& target) : target_(target) {
        for (int attempt = 1; attempt <= 100 && !file_; ++attempt) {
            path_ = target + ".tmp" + std::to_string(attempt);
            file_ = PlatformFileSystem().CreateNew(path_);
            if (!file_ && errno != EEXIST)
                throw Exception("Cannot write " + target + " (creating " + path_ + "): " + SystemError(errno));
        }
        if (!file_)
            throw Exception("Cannot create a temporary file beside " + target);
    }
    // Closes the stream before deleting, so an exception anywhere between construction and Commit
    // removes the temporary file and leaves the target untouched.
    ~ReplacementFile() {
        file_.reset();
        if (!committed_)
            PlatformFileSystem().Delete(path_);
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    IReadWriteStream& File() const { return *file_; }

    // Closing first makes a failure to write the last buffered bytes show up before anything is
    // renamed; only after the rename succeeds does the destructor stop deleting the temporary
    // file.
    void Commit(fs::perms permissions) {
        if (!file_->Close())
            throw Exception("Cannot write file " + path_ + ": " + SystemError(errno));
        // Keeps the mode of what it was built from (an executable stays executable), but always writable.
        std::error_code ignored;
        // perms::unknown, as Init passes, keeps the mode the temporary file was created with.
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
    std::unique_ptr<IReadWriteStream> file_;
    bool committed_ = false;
};

// Copies from the start in chunks until a read returns nothing. The total is compared with the
// source's size, so a read that ends early is reported instead of yielding a shortened output.
void CopyInto(IReadStream& source, const std::string& sourcePath, IReadWriteStream& target) {
    std::vector<uint8_t> buffer(kCopyChunk);
    uint64_t copied = 0;
    source.Seek(0);
    for (;;) {
        const size_t n = source.Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (target.Write(buffer.data(), n) != n)
            throw Exception("Cannot write the packaged file: " + SystemError(errno));
        copied += n;
    }
    if (copied != source.Size())
        throw Exception("Cannot read all of " + sourcePath);
}

// An icon file is a few hundred kilobytes at most; anything far larger is not one.
constexpr uint64_t kIconSizeMax = 16 << 20;

// As ReadWhole, but for binary data: the size is checked against the limit before allocating, and
// a short read throws.
std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t limit, const std::string& what) {
    std::unique_ptr<IReadStream> stream = OpenInput(path);
    if (stream->Size() > limit)
        throw Exception(path + " is too large for " + what + " (" + std::to_string(stream->Size()) + " bytes)");
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->Size()));
    stream->Seek(0);
    if (stream->Read(bytes.data(), bytes.size()) != bytes.size())
        throw Exception("Cannot read all of " + path);
    return bytes;
}

// The stub with the author's icon and version details, made in memory before anything is written.
std::vector<uint8_t> StubWithDetails(const BuildOptions& options, IReadStream& stub) {
    // Stays empty without --icon; the null passed below then keeps the stub's own icon.
    std::vector<IconImage> icon;
    if (!options.icon.empty())
        icon = ParseIconFile(ReadBytes(options.icon, kIconSizeMax, "an icon"), options.icon);
    // The whole stub is read into memory so its resources can be rewritten before any output
    // exists.
    std::vector<uint8_t> bytes(static_cast<size_t>(stub.Size()));
    stub.Seek(0);
    if (stub.Read(bytes.data(), bytes.size()) != bytes.size())
        throw Exception("Cannot read all of " + options.stub);
    PeImage image(std::move(bytes));
    ApplyProgramDetails(image, options.icon.empty() ? nullptr : &icon, options.versionStrings);
    return image.Bytes();
}

// The header checksum over the whole packaged file, session included, as Windows computes it for a file.
void StampChecksum(IReadWriteStream& file, size_t checksumOffset) {
    // Must run after the session is written, as the checksum covers every byte of the finished
    // file.
    const int64_t size = file.SeekEnd();
    if (size < 0 || !file.Seek(0))
        throw Exception("Cannot read back the packaged file: " + SystemError(errno));
    // PeChecksum is given the offset of the header field it belongs in, and every byte of the file
    // is fed through it.
    PeChecksum checksum(checksumOffset);
    std::vector<uint8_t> buffer(kCopyChunk);
    uint64_t read = 0;
    while (const size_t n = file.Read(buffer.data(), buffer.size())) {
        checksum.Add(buffer.data(), n);
        read += n;
    }
    // A short read-back would leave a wrong checksum, so it throws rather than stamping one.
    if (read != static_cast<uint64_t>(size))
        throw Exception("Cannot read back the packaged file: " + SystemError(errno));
    const uint32_t sum = checksum.Final();
    // Written little-endian into the header field, then flushed so Commit's close sees it.
    const uint8_t bytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                              static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
    if (!file.Seek(checksumOffset) || file.Write(bytes, sizeof bytes) != sizeof bytes || !file.Flush())
        throw Exception("Cannot write the packaged file: " + SystemError(errno));
}

// The bytes build will store: the progress line's total.
uint64_t ContentSize(const std::vector<Input>& inputs) {
    // An entry whose content replaces its file counts its stored content, such as a settings file
    // without its byte-order mark.
    uint64_t total = 0;
    for (const Input& input : inputs) {
        std::error_code ignored;
        total += input.replaceContent ? input.content.size() : fs::file_size(SlashPath(input.path), ignored);
    }
    return total;
}

int Build(BuildOptions options, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    // Everything is checked before anything is written.
    Notes notes(err);
    // Each test that can fail without writing comes first, in the order of this function, so a
    // refused build leaves no output and no temporary file.
    if (options.session.size() > SessionNameMax)
        throw Exception("Session name too long");
    // Writing OUT over the stub would rename the new file onto the very file being copied from.
    if (!options.append && SameFile(options.output, options.stub))
        throw Exception("-o " + options.output + " is the stub itself: write the packaged program to another file");
    // A dry run reports an existing output as a warning, so it still prints its plan and counts
    // the warning toward --strict.
    if (!options.append && !options.force && FileExists(options.output)) {
        if (!options.dryRun)
            throw Exception(options.output + " already exists: give --force to replace it");
        notes.Warn(options.output + " already exists: build needs --force to replace it");
    }
    std::vector<Input> inputs = ExpandSources(options.sources, notes);
    CheckNames(inputs);
    // Roles depend on the final order and names, so they are assigned only after expansion and the
    // name checks.
    AssignRoles(inputs);

    // With --append the packaged program itself is the base, copied in front of the new session.
    const std::string& basePath = options.append ? options.output : options.stub;
    std::unique_ptr<IReadStream> base = OpenInput(basePath);
    CheckBase(options, *base, basePath);

    int settingsErrors = 0;
    // Only the session the stub runs is checked for a projector, hook library and settings; other
    // sessions and --raw skip it.
    if (options.session == kDefaultSession && !options.raw)
        CheckShowSession(options, inputs, notes, settingsErrors);
    if (settingsErrors > 0)
        throw Exception(RootSettings(inputs)->path + ": " + std::to_string(settingsErrors) +
                        (settingsErrors == 1 ? " error" : " errors") + " in the settings file; nothing written");
    // Counted after the settings check, so its warnings count too.
    if (options.strict && notes.Warnings() > 0)
        throw Exception(std::to_string(notes.Warnings()) + (notes.Warnings() == 1 ? " warning" : " warnings") +
                        " with --strict; nothing written");
    // Made before a dry run returns, so that it finds a bad icon or stub as the build would.
    const bool details = !options.icon.empty() || !options.versionStrings.empty();
    std::vector<uint8_t> stub;
    std::optional<size_t> checksumAt;
    // The checksum offset is known, and the checksum restamped, only when the stub's resources
    // were rewritten; a plain copy keeps the stub's header as it is.
    if (details) {
        stub = StubWithDetails(options, *base);
        checksumAt = PeImage(stub).ChecksumOffset();
    }
    if (options.dryRun) {
        PrintPlan(options, inputs, out);
        return 0;
    }

    std::error_code ignored;
    // Read from the base before writing, so the output keeps the mode of its stub or of OUT
    // itself.
    const fs::perms permissions = fs::status(SlashPath(basePath), ignored).permissions();
    ReplacementFile replacement(options.output);
    if (details) {
        if (replacement.File().Write(stub.data(), stub.size()) != stub.size())
            throw Exception("Cannot write the packaged file: " + SystemError(errno));
    } else {
        CopyInto(*base, basePath, replacement.File());
    }
    // The base is no longer needed; closing it here releases OUT before it is replaced in the
    // --append case.
    base.reset();

    // Appends after the stub bytes already in the file; the level and thread count come from
    // --level and --threads.
    SessionWriter writer(replacement.File(), options.level, options.threads);
    std::optional<ProgressLine> progress;
    if (errIsTerminal && !options.quiet) {
        progress.emplace(err, "packing", ContentSize(inputs));
        progress->Update(0);
        // The callback captures the optional by reference; it is set only when progress holds a
        // value.
        writer.OnProgress = [&](uint64_t done) { progress->Update(done); };
    }
    // Entries are written in the order of inputs, which decides the stub's choice of the last
    // program, settings and MIDI file.
    for (const Input& input : inputs) {
        if (input.replaceContent) {
            writer.AddEntry(input.fileName, input.folder, input.fileTime, input.content);
        } else {
            std::unique_ptr<IReadStream> content = OpenInput(input.path);
            writer.AddEntry(input.fileName, input.folder, input.fileTime, *content);
        }
    }
    // Writes the session's trailer under its name, after its last entry.
    writer.Finish(options.session);
    if (checksumAt)
        StampChecksum(replacement.File(), *checksumAt);
    // Only now does OUT appear or change; the progress line is finished afterwards.
    replacement.Commit(permissions);
    if (progress)
        progress->Finish();
    if (options.quiet)
        return 0;

    out << "Wrote session \"" << options.session << "\" with " << inputs.size() << " entries to " << options.output
        << "\n";
    return 0;
}

// ---- list

// FILETIME as UTC ISO-8601 with its full 100 ns resolution; calendar arithmetic by hand, as gmtime has no
// portable range before 1970.
std::string FormatFileTime(uint64_t fileTime) {
    // FILETIME counts 100 ns ticks; a day has 864 000 000 000 of them.
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
    const uint64_t ticksOfDay = fileTime % kTicksPerDay;
    // Days counted from 0000-03-01, so that leap days fall at the end of each year.
    constexpr uint64_t kDaysFrom0000To1601 = 584694;
    const uint64_t z = fileTime / kTicksPerDay + kDaysFrom0000To1601;
    // An era is 146097 days, one full 400-year cycle of the Gregorian calendar, after which
    // weekdays and leap years repeat.
    const uint64_t era = z / 146097;
    const uint64_t dayOfEra = z - era * 146097;
    // The three division terms remove the leap days already passed within the era, so dividing by
    // 365 gives the year; the last day of an era (146096) is handled by its own term.
    const uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March: 0 is March and 11 is February, so every month's first day
    // follows from 153 days per five months.
    const uint64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const uint64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const uint64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February belong to the following calendar year. A time of 0 gives z 584694, era
    // 4, dayOfEra 306, yearOfEra 0, monthFromMarch 10, so month 1, day 1 and year 1601.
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
    // Headers follow one another, each directly after the previous entry's stored data.
    std::vector<EntryHeader> entries;
    uint64_t position = session.Trailer.DataOffset;
    for (int32_t index = 0; index < session.Trailer.EntryCount; ++index) {
        const std::string where =
            "entry " + std::to_string(index + 1) + " of session \"" + session.Trailer.SessionName + "\" in " + path;
        // Each header, and then its data, must end at or before the trailer's offset, so a damaged
        // size cannot send the reader past the session.
        if (position + EntryHeaderSize > session.Offset)
            throw Exception("The header of " + where + " runs into the session's trailer");
        uint8_t raw[EntryHeaderSize];
        file.Seek(position);
        if (file.Read(raw, sizeof raw) != sizeof raw)
            throw Exception("Stream read error");
        if (!IsValidEntryHeader(raw))
            throw Exception("Damaged header at offset " + std::to_string(position) + " for " + where);
        entries.push_back(ParseEntryHeader(raw));
        // The next header lies right after this entry's stored bytes.
        position += EntryHeaderSize + entries.back().StoredSize;
        if (position > session.Offset)
            throw Exception("The data of " + where + " runs into the session's trailer");
    }
    return entries;
}

int List(const std::string& path, std::ostream& out) {
    std::unique_ptr<IReadStream> file = OpenInput(path);
    std::vector<LocatedTrailer> sessions;
    // Sessions are gathered first so that the header line can give their count.
    if (file->Size() >= TrailerSize) {
        ForEachSession(*file, true, [&](const LocatedTrailer& located) {
            sessions.push_back(located);
            return true;
        });
    }
    if (sessions.empty())
        throw Exception("No session found in " + path);
    // Reversed into first-to-last order, like SessionNames.
    std::reverse(sessions.begin(), sessions.end());

    // An archive area that ends before the file does means a certificate table follows, which is
    // what "signed" reports.
    const uint64_t areaEnd = ArchiveAreaEnd(*file);
    out << path << ": " << sessions.size() << (sessions.size() == 1 ? " session, " : " sessions, ")
        << (areaEnd != file->Size() ? "signed (a certificate table follows the sessions)" : "not signed") << "\n";
    for (const LocatedTrailer& session : sessions) {
        // A damaged session throws here after the sessions before it have already been printed.
        const std::vector<EntryHeader> entries = ReadEntries(*file, session, path);
        out << "session \"" << session.Trailer.SessionName << "\": " << entries.size() << " entries, "
            << session.Trailer.TotalSize << " bytes\n";
        out << "\tfolder\tname\tsize\tstored size\tlast written (UTC)\n";
        for (const EntryHeader& entry : entries) {
            out << '\t' << entry.Folder << '\t' << entry.FileName << '\t' << entry.Size << '\t' << entry.StoredSize
                << '\t' << FormatFileTime(entry.FileTime) << '\n';
        }
    }
    return 0;
}

// ---- extract

void CheckFolderStaysInside(const std::string& folder, const std::string& fileName) {
    // Also used for folders that build wrote itself, since an archive may come from anywhere.
    if (!IsFolderInside(folder))
        throw Exception("Refusing folder \"" + folder + "\" of " + fileName +
                        ": it leads outside the destination directory");
}

// Existing directories are not an error; only a real failure throws.
void CreateDirectories(const std::string& path) {
    std::error_code error;
    fs::create_directories(SlashPath(path), error);
    if (error)
        throw Exception("Cannot create directory " + path + ": " + error.message());
}

// Root entries, "." entries and satellite files go to the destination itself; other folders below it.
std::string EntryDirectory(const std::string& destination, const std::string& folder, const std::string& fileName) {
    // The literal equals the satellite prefix, six characters; these entries and root entries land
    // in the destination itself.
    if (folder.empty() || folder == "." || folder.compare(0, 6, "QTOOL.") == 0)
        return destination;
    // The folder is tested before any directory is created for it.
    CheckFolderStaysInside(folder, fileName);
    std::string directory = destination;
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/')
        directory += '\\';
    // "out" with folder "a/b" gives "out\\a\\b"; CreateDirectories then turns the backslashes back
    // into slashes for the file system.
    for (const char c : folder)
        directory += c == '/' ? '\\' : c;
    CreateDirectories(directory);
    return directory;
}

int Extract(ArgReader& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    std::string file;
    std::string destination;
    std::string session = kDefaultSession;
    bool quiet = false;
    // FILE is the only argument that is not an option; a second one is refused.
    while (!args.Done()) {
        const std::string& arg = args.Take();
        if (arg == "-q" || arg == "--quiet")
            quiet = true;
        else if (arg == "-d")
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

    // A session that is not there is named before anything is created.
    if (session.size() <= SessionNameMax) {
        std::unique_ptr<IReadStream> packed = OpenInput(file);
        const std::vector<std::string> sessions = SessionNames(*packed);
        if (std::find(sessions.begin(), sessions.end(), session) == sessions.end())
            throw Exception(
                "Session not found on extract from " + file +
                (sessions.empty() ? std::string(": it holds no session") : ": it holds " + QuotedList(sessions)));
    }
    // Created only after the session is known to exist.
    CreateDirectories(destination);
    TVexExeAppender reader;
    reader.UseOwnExecutable = false;
    reader.SourceFile = file;
    reader.DestDir = destination;
    int extracted = 0;
    // Called per entry: the reader writes into whatever directory the callback leaves, created for
    // the entry's folder below the destination.
    reader.OnExtractFile = [&](TVexExeAppender& sender, std::string& fileName, std::string& directory, bool&) {
        directory = EntryDirectory(destination, sender.CurrentFolder, fileName);
        ++extracted;
    };
    // The reader's counts: TotalDone covers the finished entries, FileDone the current one while it is written.
    std::optional<ProgressLine> progress;
    if (errIsTerminal && !quiet) {
        // The line is created on the first report, when the reader's TotalSize is known; a
        // negative total is clamped to 0.
        reader.OnProgress = [&](TVexExeAppender& sender, const std::string&, int32_t, bool&) {
            if (!progress)
                progress.emplace(err, "extracting", static_cast<uint64_t>(std::max(sender.TotalSize, 0)));
            progress->Update(static_cast<uint64_t>(sender.TotalDone));
        };
        // Reports before the first OnProgress are skipped, as the line does not exist yet.
        reader.OnFileProgress = [&](TVexExeAppender& sender, const std::string&, int32_t, bool&) {
            if (progress)
                progress->Update(static_cast<uint64_t>(sender.TotalDone) + static_cast<uint64_t>(sender.FileDone));
        };
    }
    reader.Extract(session);
    if (progress)
        progress->Finish();
    if (quiet)
        return 0;
    out << "Extracted " << extracted << " files of session \"" << session << "\" into " << destination << "\n";
    return 0;
}

// ---- hash-password

// The hash of a password without its surrounding blanks, refused when nothing is left.
int32_t HashOfNonEmpty(const std::string& password) {
    // Every character at or below 32 (space and control characters) counts as blank; bytes of 128
    // and above count as content, as they are compared unsigned. Only this emptiness test is made
    // here; the password goes to HashPassword as read.
    const bool empty =
        std::all_of(password.begin(), password.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
    if (empty)
        throw Exception("An empty password is refused: it would be the same as no password (write Password=0 "
                        "for a show without one)");
    return HashPassword(password);
}

int PrintPasswordHash(ArgReader& args, std::istream& in, std::ostream& out, IPasswordTerminal* terminal) {
    if (!args.Done())
        throw UsageError("hash-password takes no arguments; it reads the password from standard input");
    if (terminal && terminal->IsTerminal()) {
        // Hashed right after the first entry, so an empty password is refused before the second
        // prompt.
        const std::optional<std::string> first = terminal->ReadHidden("Password: ");
        if (!first)
            throw Exception("No password read");
        const int32_t hash = HashOfNonEmpty(*first);
        const std::optional<std::string> second = terminal->ReadHidden("Password again: ");
        // A missing second line counts as a mismatch; nothing is printed either way.
        if (!second || *second != *first)
            throw Exception("The two passwords differ; nothing printed");
        out << hash << "\n";
        return 0;
    }
    std::string line;
    // Reads one line only; at end of input the line is empty and is refused.
    std::getline(in, line);
    out << HashOfNonEmpty(line) << "\n";
    return 0;
}

// ---- check and init

int Check(ArgReader& args, std::ostream& out, std::ostream& err) {
    std::string path;
    while (!args.Done()) {
        const std::string& arg = args.Take();
        if (ArgReader::IsOption(arg) || !path.empty())
            throw UsageError("unexpected argument " + arg);
        path = arg;
    }
    if (path.empty())
        throw UsageError("check needs SETTINGS.ini");
    std::string text;
    // An unreadable file returns 2, the status check's help promises, instead of the 1 that the
    // top-level catch would give.
    try {
        text = ReadWhole(path, kSettingsSizeMax);
    } catch (const std::exception& error) {
        err << "halvane-pack: " << error.what() << "\n";
        return 2;
    }
    // No packaged program name is known here, so an empty one is passed.
    const SettingsCheckResult result = CheckSettings(text, "");
    out << "Settings of " << path << " as the stub reads them (source: the file's line, or the default):\n";
    out << FormatSettingsTable(result.Rows);
    if (!result.Findings.empty())
        out << "\n";
    for (const SettingsFinding& finding : result.Findings)
        out << FormatFinding(path, finding) << "\n";
    const int warnings = result.Warnings();
    const int errors = result.Errors();
    out << "\n" << path << ": ";
    if (warnings == 0 && errors == 0)
        out << "nothing to warn about\n";
    else
        out << errors << (errors == 1 ? " error, " : " errors, ") << warnings
            << (warnings == 1 ? " warning\n" : " warnings\n");
    // The status summarises the findings, not the table printed above.
    return result.ExitStatus();
}

int Init(ArgReader& args, std::ostream& out) {
    std::string directory;
    bool force = false;
    while (!args.Done()) {
        const std::string& arg = args.Take();
        if (arg == "--force")
            force = true;
        else if (ArgReader::IsOption(arg) || !directory.empty())
            throw UsageError("unexpected argument " + arg);
        else
            directory = arg;
    }
    // Without a DIR the file goes into the current directory.
    if (directory.empty())
        directory = ".";
    CreateDirectories(directory);
    std::string path = directory;
    // path is never empty here, so back() is always valid.
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path += kTemplateName;
    if (FileExists(path) && !force)
        throw Exception(path + " already exists: give --force to replace it");
    // Written through a temporary file, so a failure never leaves a half-written template.
    ReplacementFile replacement(path);
    const std::string text = SettingsTemplate();
    if (replacement.File().Write(text.data(), text.size()) != text.size())
        throw Exception("Cannot write " + path + ": " + SystemError(errno));
    replacement.Commit(fs::perms::unknown);
    out << "Wrote " << path << ": every setting at its default, the password off. Change what the show needs, "
        << "then \"halvane-pack check " << path << "\".\n";
    return 0;
}

// Also the list of known commands: Dispatch refuses any command for which this returns null.
const char* HelpOf(const std::string& command) {
    if (command == "build")
        return kBuildHelp;
    if (command == "check")
        return kCheckHelp;
    if (command == "init")
        return kInitHelp;
    if (command == "list")
        return kListHelp;
    if (command == "extract")
        return kExtractHelp;
    if (command == "hash-password")
        return kHashHelp;
    return nullptr;
}

int Dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
             IPasswordTerminal* terminal) {
    const std::string& command = args[0];
    const char* help = HelpOf(command);
    if (!help)
        throw UsageError("unknown command " + command);
    // --help or -h anywhere after the command wins, even in the place of an option's value, as in
    // "build -o --help".
    if (std::find_if(args.begin() + 1, args.end(),
                     [](const std::string& arg) { return arg == "--help" || arg == "-h"; }) != args.end()) {
        out << help;
        return 0;
    }
    // Index 1 skips the command itself.
    ArgReader rest(args, 1);
    // Progress lines are drawn only when standard error is a terminal.
    const bool errIsTerminal = terminal && terminal->ErrorIsTerminal();
    if (command == "build")
        return Build(ParseBuild(rest), out, err, errIsTerminal);
    if (command == "check")
        return Check(rest, out, err);
    if (command == "init")
        return Init(rest, out);
    if (command == "list") {
        if (rest.Done())
            throw UsageError("list needs FILE");
        const std::string& file = rest.Take();
        if (!rest.Done())
            throw UsageError("list takes one FILE");
        return List(file, out);
    }
    if (command == "extract")
        return Extract(rest, out, err, errIsTerminal);
    // hash-password is the only command left after the tests above.
    return PrintPasswordHash(rest, in, out, terminal);
}

} // namespace

// Exit status: 0 on success, 2 for a usage error, 1 for a command that failed, or the status check
// returns itself.
int RunPack(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            IPasswordTerminal* terminal) {
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        out << kUsage;
        return 0;
    }
    if (args[0] == "help") {
        // "help" alone prints the overview; "help COMMAND" prints that command's text; an unknown
        // command gets the overview with status 2.
        const char* help = args.size() > 1 ? HelpOf(args[1]) : kUsage;
        out << (help ? help : kUsage);
        return help ? 0 : 2;
    }
    if (args[0] == "--version") {
        out << "halvane-pack " << HV_VERSION << "\n";
        return 0;
    }
    try {
        return Dispatch(args, in, out, err, terminal);
    } catch (const UsageError& error) {
        // The pointer names the command only when it is a known one; otherwise it points to the
        // general --help.
        err << "halvane-pack: " << error.what() << " (see halvane-pack " << (HelpOf(args[0]) ? args[0] + " " : "")
            << "--help)\n";
        return 2;
    } catch (const std::exception& error) {
        err << "halvane-pack: " << error.what() << "\n";
        return 1;
    }
}
