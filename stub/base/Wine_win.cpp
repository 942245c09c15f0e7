#include "base/Wine_win.h"

#include <windows.h>

bool RunsUnderWine() {
    // ntdll is in every process, so this looks up an export and loads nothing.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
