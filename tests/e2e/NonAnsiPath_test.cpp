// Shows whose program or temporary directory lies in a folder named outside the system's ANSI code page: started as
// Explorer starts programs (the wide API), each plays and leaves nothing.
#include "ShowFixture.h"
#include "base/AnsiPath_win.h"

#include <functional>
#include <string>

namespace {

bool ExistsW(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a directory, without "." and "..", as UTF-16; empty when it does not exist.
std::wstring ListingW(const std::wstring& directory) {
    std::wstring names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names += (names.empty() ? L"" : L" ") + name;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

class NonAnsiPath : public Show {
protected:
    // Started through CreateProcessW with the program's own wide path, shown with its movie, and closed; whileShown
    // runs while the movie is shown.
    void PlayFrom(const std::wstring& program, const std::function<void()>& whileShown = nullptr) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::wstring commandLine = L"\"" + program + L"\"";
        ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &info));
        CloseHandle(info.hThread);
        HWND host = nullptr;
        WaitUntil([&] { return (host = FindProcessWindow(info.dwProcessId, kHostClass)) != nullptr; }, kStartMs);
        HWND projector = nullptr;
        if (host)
            WaitUntil([&] { return (projector = FindHostedWindow(host, kProjectorClass)) != nullptr; }, kStartMs);
        EXPECT_NE(projector, nullptr) << "the show did not start";
        if (projector && whileShown)
            whileShown();
        if (host)
            PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (WaitForSingleObject(info.hProcess, kEndMs) != WAIT_OBJECT_0)
            TerminateProcess(info.hProcess, STILL_ACTIVE);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        EXPECT_EQ(code, 0u);
    }
};

// The packaged program inside a folder named in Greek, and one named in Chinese. Under Wine's default code page
// (1252) neither name has an ANSI form; the stub reaches its own file through the folder's short name.
TEST_F(NonAnsiPath, ProgramInAFolderNamedOutsideTheCodePagePlays) {
    RecordProperty("AnsiCodePage", static_cast<int>(GetACP()));
    const struct {
        const char* Name;
        const wchar_t* Folder;
    } cases[] = {{"greekfolder", L"\x0394\x03bf\x03ba\x03b9\x03bc\x03ae"}, {"chinesefolder", L"\x6f14\x793a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string packed = Pack(c.Name, ShowOptions());
        const std::wstring folder = WideFromAnsi(dir_.Path()) + L"\\" + c.Folder;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring program = folder + L"\\" + WideFromAnsi(c.Name) + L".exe";
        ASSERT_TRUE(MoveFileW(WideFromAnsi(packed).c_str(), program.c_str()));

        PlayFrom(program);
        EXPECT_EQ(DirectoryListing(base_), "") << "the run left something";
        EXPECT_EQ(ListingW(folder), WideFromAnsi(c.Name) + L".exe");
        DeleteFileW(program.c_str());
        RemoveDirectoryW(folder.c_str());
    }
}

// A temporary-directory preference in Cyrillic, written with the wide registry API as a settings tool would: the
// run directory and every extracted file go there, and nothing is left.
TEST_F(NonAnsiPath, TemporaryDirectoryNamedOutsideTheCodePageHoldsTheRun) {
    const std::string packed = Pack("cyrillictemp", ShowOptions());
    const std::wstring temp = WideFromAnsi(dir_.Path()) + L"\\\x0412\x0440\x0435\x043c\x0435\x043d\x043d\x0430\x044f";
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Halvane\\cyrillictemp", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring value = temp + L"\\";
    RegSetValueExW(key, L"Tamble Temp Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    PlayFrom(WideFromAnsi(packed),
             [&] { EXPECT_TRUE(ExistsW(temp + L"\\Bnd_Rt\\projector.exe")) << "the run is not under the preference"; });
    EXPECT_EQ(ListingW(temp), L"") << "the run left something";
    EXPECT_EQ(DirectoryListing(base_), "");
    RemoveDirectoryW(temp.c_str());
}

} // namespace
