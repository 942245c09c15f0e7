// The console behind standard input and standard error, for hash-password and progress: one implementation per
// platform.
#pragma once

#include "PackCommands.h"

class ConsolePasswordTerminal : public IPasswordTerminal {
public:
    bool IsTerminal() override;
    std::optional<std::string> ReadHidden(const std::string& prompt) override;
    bool ErrorIsTerminal() override;
};
