// halvane-pack: packages a show as the stub executable followed by sessions, and inspects packaged files.
#include "PackCommands.h"
#include "PasswordTerminal.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ConsolePasswordTerminal terminal;
    return RunPack(args, std::cin, std::cout, std::cerr, &terminal);
}
