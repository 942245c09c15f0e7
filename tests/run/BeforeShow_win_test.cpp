// The launch before the show, under Wine: a probe program and a probe library, copied into a run directory whose
// path holds a space, record how they were started or called.
#include "TempDir.h"
#include "app/Main.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr char kProbeProgram[] = "beforeshow-probe.exe";
constexpr char kProbeLibrary[] = "beforeshow-probe-lib.dll";
constexpr DWORD kRecordWaitMs = 20000;

std::string ModuleDirectory() {
    char path[MAX_PATH];
    const std::string own(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    return own.substr(0, own.find_last_of('\\') + 1);
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "key=value" lines of a probe's record.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::map<std::string, std::string> record;
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            record[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return record;
}

std::vector<DWORD> ChildProcesses() {
    std::vector<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiA(entry.szExeFile, "conhost.exe") != 0)
            children.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
}

// This thread's chain of exception handlers (fs:0, reached through the block's own address at fs:[0x18]).
const void* ExceptionChain() {
    const NT_TIB* tib;
    asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
    return tib->ExceptionList;
}

class BeforeShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = dir_.File("run dir") + "\\";
        ASSERT_TRUE(CreateDirectoryA(run_.c_str(), nullptr));
        // What an unquoted command line would start instead of anything in "run dir".
        ASSERT_TRUE(CopyFileA((ModuleDirectory() + kProbeProgram).c_str(), dir_.File("run.exe").c_str(), FALSE));
        host_.Appender = std::make_unique<TVexExeAppender>();
        host_.Appender->DestDir = run_;
        host_.HostWnd = kHostWindow;

        record_ = dir_.File("record.txt");
        releaseName_ = "HalvaneBeforeShowProbe" + std::to_string(GetCurrentProcessId());
        release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName_.c_str());
        ASSERT_NE(release_, nullptr);
        SetEnvironmentVariableA("HV_PROBE_RECORD", record_.c_str());
        SetEnvironmentVariableA("HV_PROBE_RELEASE", releaseName_.c_str());
    }

    void TearDown() override {
        SetEvent(release_); // lets any probe still waiting go
        CloseHandle(release_);
        SetEnvironmentVariableA("HV_PROBE_RECORD", nullptr);
        SetEnvironmentVariableA("HV_PROBE_RELEASE", nullptr);
    }

    void Place(const char* probe, const std::string& name) {
        ASSERT_TRUE(CopyFileA((ModuleDirectory() + probe).c_str(), (run_ + name).c_str(), FALSE)) << name;
    }

    void Run(const std::string& setting) {
        DeleteFileA(record_.c_str());
        host_.BeforeShow = setting;
        host_.RunBeforeShow();
    }

    // The started program's record, once it has written all of it.
    std::map<std::string, std::string> AwaitRecord() {
        auto record = ReadRecord(record_);
        for (DWORD waited = 0; !record.count("end") && waited < kRecordWaitMs; waited += 20) {
            Sleep(20);
            record = ReadRecord(record_);
        }
        return record;
    }

    static inline const HWND kHostWindow = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x2A0046));
    TempDir dir_;
    std::string run_;
    std::string record_;
    std::string releaseName_;
    HANDLE release_ = nullptr;
    TfrmMain host_;
};

// The command line quotes the path and passes the parameters unchanged; the program is left running.
TEST_F(BeforeShowTest, ProgramIsStartedFromThePathWithItsParametersAndLeftRunning) {
    const struct {
        const char* Setting;
        const char* File;
        const char* Tail; // the command line after the quoted path
    } cases[] = {
        {"setup.exe /silent /x", "setup.exe", " /silent /x"},
        {"setup.v2.exe /s", "setup.v2.exe", " /s"},
        {"intro.exe", "intro.exe", " "},
        {"Intro.EXE  a  b ", "intro.exe", "  a  b "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        Place(kProbeProgram, c.File);
        ResetEvent(release_);

        Run(c.Setting);
        const std::vector<DWORD> children = ChildProcesses();
        auto record = AwaitRecord();

        const std::string name = std::string(c.Setting).substr(0, std::string(c.Setting).find(' '));
        EXPECT_EQ(record["cmdline"], '"' + run_ + name + '"' + c.Tail);
        EXPECT_EQ(lstrcmpiA(record["module"].c_str(), (run_ + c.File).c_str()), 0) << record["module"];
        EXPECT_EQ(record["show"], std::to_string(SW_SHOWNORMAL));
        const DWORD pid = static_cast<DWORD>(std::stoul(record.count("pid") ? record["pid"] : "0"));
        EXPECT_EQ(children, std::vector<DWORD>{pid});

        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
        SetEvent(release_);
        EXPECT_EQ(WaitForSingleObject(process, kRecordWaitMs), WAIT_OBJECT_0);
        CloseHandle(process);
        DeleteFileA((run_ + c.File).c_str());
    }
}

// Nothing is started or loaded: no setting, no such file, or a name whose extension is neither (each file present
// would run or load if it were taken for a program or a library).
TEST_F(BeforeShowTest, OtherNamesAndMissingFilesLaunchNothing) {
    ASSERT_TRUE(CreateDirectoryA((run_ + "sub.exe").c_str(), nullptr));
    Place(kProbeProgram, "sub.exe\\tool");
    Place(kProbeProgram, "intro.exe.txt");
    Place(kProbeLibrary, "tool.dll.txt");
    for (const char* setting : {"", "missing.exe /x", "missing.dll", "intro.exe.txt", "intro.exe.txt x.exe",
                                "sub.exe\\tool", "tool.dll.txt"}) {
        SCOPED_TRACE(setting);
        Run(setting);
        EXPECT_EQ(ChildProcesses(), std::vector<DWORD>{});
        EXPECT_FALSE(Exists(record_));
        EXPECT_EQ(GetModuleHandleA((run_ + "tool.dll.txt").c_str()), nullptr);
    }
}

TEST_F(BeforeShowTest, LibraryExportGetsBufferHostWindowAndDoublyTerminatedParametersThenGoes) {
    Place(kProbeLibrary, "tool.dll");
    host_.ExtractedFiles = {run_ + "tool.dll"}; // as the routing lists an entry of folder "."
    const struct {
        const char* Setting;
        const char* Parameters;
    } cases[] = {
        {"tool.dll a b", "a b"},
        {"Tool.DLL  two  spaces here ", " two  spaces here "},
        {"tool.dll", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        Run(c.Setting);
        auto record = ReadRecord(record_);
        EXPECT_EQ(record["buffer"], "1");
        EXPECT_EQ(record["window"], std::to_string(reinterpret_cast<UINT_PTR>(kHostWindow)));
        EXPECT_EQ(record["parameters"], std::string("[") + c.Parameters + "]");
        EXPECT_EQ(record["second zero"], "1");
        EXPECT_EQ(GetModuleHandleA((run_ + "tool.dll").c_str()), nullptr) << "unloaded";
    }
}

// A processor fault and an error raised inside the export are caught; the library's own frames are unwound, it is
// unloaded, this thread's exception handling is as before, and the next launch works.
TEST_F(BeforeShowTest, FaultInsideTheLibraryIsCaughtAndTheRunGoesOn) {
    Place(kProbeLibrary, "tool.dll");
    host_.ExtractedFiles = {run_ + "tool.dll"};
    const void* chain = ExceptionChain();
    for (const char* how : {"fault", "raise"}) {
        SCOPED_TRACE(how);
        Run(std::string("tool.dll ") + how);
        auto record = ReadRecord(record_);
        EXPECT_EQ(record["parameters"], std::string("[") + how + "]") << "the export ran";
        EXPECT_EQ(record["unwound"], "1") << "the library's own frame was unwound";
        EXPECT_EQ(GetModuleHandleA((run_ + "tool.dll").c_str()), nullptr) << "unloaded";
        EXPECT_EQ(ExceptionChain(), chain);

        Run("tool.dll after");
        EXPECT_EQ(ReadRecord(record_)["parameters"], "[after]");
    }
}

// A library runs inside the stub: it is loaded only when it is a plain file name of the session, extracted into the
// run directory itself. A file that lies there without coming from the session, or a name with a path, is not.
TEST_F(BeforeShowTest, LibraryThatIsNotAPlainFileOfTheSessionIsNotLoaded) {
    ASSERT_TRUE(CreateDirectoryA((run_ + "sub").c_str(), nullptr));
    Place(kProbeLibrary, "tool.dll");
    Place(kProbeLibrary, "planted.dll");
    Place(kProbeLibrary, "sub\\tool.dll");
    host_.ExtractedFiles = {run_ + "tool.dll", run_ + "sub\\tool.dll"};
    for (const char* setting :
         {"planted.dll", "sub\\tool.dll", "..\\run dir\\tool.dll", ".\\tool.dll", "c:tool.dll", "sub/tool.dll"}) {
        SCOPED_TRACE(setting);
        Run(setting);
        EXPECT_FALSE(Exists(record_)) << "the library was called";
    }
    Run("TOOL.dll x");
    EXPECT_EQ(ReadRecord(record_)["parameters"], "[x]") << "the session's own library, in any case";
}

} // namespace
