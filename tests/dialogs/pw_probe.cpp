// A program with the stub's code but without its dialog templates: asks for a password and exits with 3 when the
// check failed, 4 when it passed.
#include "app/Main.h"

int main() {
    auto host = std::make_unique<TfrmMain>();
    g_HostObject = host.get();
    host->Password = true;
    const bool passed = host->CheckPassword();
    g_HostObject = nullptr;
    return passed ? 4 : 3;
}
