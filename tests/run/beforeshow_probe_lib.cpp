// A library that a show calls before its movie: its BeforeShow export records its arguments into the file that
// HV_PROBE_RECORD names. The parameter text "fault" makes it write through a null pointer and "raise" makes it raise
// an error the way libraries of other compilers do; either under an exception frame of its own that records being
// unwound, as a library's termination handlers are.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kForeignError = 0x0EEDFADE;

void Append(const char* format, ...) {
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("HV_PROBE_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::FILE* out = std::fopen(path, "ab");
    if (!out)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(out, format, arguments);
    va_end(arguments);
    std::fclose(out);
}

EXCEPTION_DISPOSITION NTAPI NoteUnwind(EXCEPTION_RECORD* exception, void*, CONTEXT*, void*) {
    if (exception->ExceptionFlags & EXCEPTION_UNWIND)
        Append("unwound=1\n");
    return ExceptionContinueSearch;
}

NT_TIB* CurrentTib() {
    NT_TIB* tib;
    asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
    return tib;
}

} // namespace

extern "C" __declspec(dllexport) int WINAPI BeforeShow(char* buffer, HWND window, const char* parameters) {
    const size_t size = std::strlen(parameters);
    Append("buffer=%d\nwindow=%lu\nparameters=[%s]\nsecond zero=%d\n", buffer != nullptr ? 1 : 0,
           static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)), parameters,
           parameters[size + 1] == '\0' ? 1 : 0);
    std::memset(buffer, 0xAB, 256); // the whole buffer is the library's to write

    const bool fault = std::strcmp(parameters, "fault") == 0;
    const bool raise = std::strcmp(parameters, "raise") == 0;
    if (fault || raise) {
        NT_TIB* tib = CurrentTib();
        EXCEPTION_REGISTRATION_RECORD frame{};
        frame.Next = tib->ExceptionList;
        frame.Handler = NoteUnwind;
        tib->ExceptionList = &frame;
        if (fault) {
            volatile int* volatile target = nullptr;
            *target = 1;
        }
        RaiseException(kForeignError, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        tib->ExceptionList = frame.Next; // not reached
    }
    return 1;
}
