// The packaging tool's command line: build a packaged program, list its sessions, extract one, hash a password.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// args are the arguments after the program name. Returns the exit code: 0 on success, 1 when the command failed,
// 2 when the command line was wrong. Failures are one line on err, starting with "halvane-pack: ".
int RunPack(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
