// The console behind standard input, for hash-password: one implementation per platform.
#pragma once

#include "PackCommands.h"

class ConsolePasswordTerminal : public IPasswordTerminal {
public:
    bool IsTerminal() override;
    std::optional<std::string> ReadHidden(const std::string& prompt) override;
};
