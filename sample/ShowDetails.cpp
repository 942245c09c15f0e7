// show-details: shows what Windows reads of a program's identity, its main icon and its version details, in a
// message box, as Explorer's Properties list them; scripts/details-pictures photographs it for the author's guide.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads one string from the version block under the single translation path 040904B0. A key
// missing there, or a failed query, comes back as "-", so every line of the box still has a value.
std::string Text(const std::vector<char>& info, const char* key) {
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "-";
    return value;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // WinMain gets no parsed argument list, so the CRT's __argc and __argv supply it; anything
    // other than exactly one argument ends with code 2.
    if (__argc != 2) {
        MessageBoxA(nullptr, "usage: show-details PROGRAM.exe", "show-details", MB_ICONERROR);
        return 2;
    }
    const char* program = __argv[1];
    DWORD handle = 0;
    // A size of 0 means there is no version resource or the file cannot be read; the check below
    // tests for it before info.data() is handed to the system.
    const DWORD size = GetFileVersionInfoSizeA(program, &handle);
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(program, 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) {
        MessageBoxA(nullptr, "The program has no version details.", program, MB_ICONERROR);
        return 1;
    }
    char numbers[160];
    // Each version is two 32-bit halves holding two 16-bit parts each: dwFileVersionMS 0x00020003
    // with LS 0x00040005 prints as 2.3.4.5.
    std::snprintf(numbers, sizeof numbers,
                  "File version (numbers): %u.%u.%u.%u\r\nProduct version (numbers): %u.%u.%u.%u",
                  unsigned{HIWORD(fixed->dwFileVersionMS)}, unsigned{LOWORD(fixed->dwFileVersionMS)},
                  unsigned{HIWORD(fixed->dwFileVersionLS)}, unsigned{LOWORD(fixed->dwFileVersionLS)},
                  unsigned{HIWORD(fixed->dwProductVersionMS)}, LOWORD(fixed->dwProductVersionMS),
                  HIWORD(fixed->dwProductVersionLS), unsigned{LOWORD(fixed->dwProductVersionLS)});
    // The text fields are shown as stored, so they can disagree with the numeric versions printed
    // after them.
    const std::string text = "File description: " + Text(info, "FileDescription") + "\r\nProduct name: " +
                             Text(info, "ProductName") + "\r\nCompany: " + Text(info, "CompanyName") +
                             "\r\nCopyright: " + Text(info, "LegalCopyright") + "\r\nFile version: " +
                             Text(info, "FileVersion") + "\r\nProduct version: " + Text(info, "ProductVersion") +
                             "\r\nOriginal file name: " + Text(info, "OriginalFilename") + "\r\n" + numbers;

    // The program's own main icon, from its resources, beside the details.
    HMODULE resources = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    MSGBOXPARAMSA box{};
    box.cbSize = sizeof box;
    box.hInstance = resources;
    box.lpszText = text.c_str();
    const std::string caption = std::string("Details of ") + program;
    box.lpszCaption = caption.c_str();
    // Without the module there is no icon to load, so a standard information icon takes the place
    // of MAINICON.
    box.dwStyle = MB_OK | (resources ? MB_USERICON : MB_ICONINFORMATION);
    box.lpszIcon = "MAINICON";
    MessageBoxIndirectA(&box);
    // The module is freed only after the box has closed, since the icon comes from it.
    if (resources)
        FreeLibrary(resources);
    return 0;
}
