// The packaging tool's command line: build a packaged program, check and write settings files, list a packaged
// program's sessions, extract one, hash a password.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The terminal behind standard input, for hash-password: asked twice without echo when there is one.
class IPasswordTerminal {
public:
    virtual ~IPasswordTerminal() = default;
    virtual bool IsTerminal() = 0;
    // Shows prompt, reads one line without showing it; nullopt at the end of input.
    virtual std::optional<std::string> ReadHidden(const std::string& prompt) = 0;
    // Whether err goes to a terminal, where build and extract show their progress line.
    virtual bool ErrorIsTerminal() { return false; }
};

// args are the arguments after the program name. Returns the exit code: 0 on success, 1 when the command failed,
// 2 when the command line was wrong (check has its own: 0 clean, 1 warnings, 2 errors). Failures are one line on
// err, starting with "halvane-pack: "; build's warnings come before it, a line each.
int RunPack(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            IPasswordTerminal* terminal = nullptr);
