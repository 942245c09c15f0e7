// A packaged program in miniature: extracts a session of its own executable into the directory it is given.
// Exit code 0 on success, 2 with the reader's message on standard error otherwise.
#include "archive/VexExeAppender.h"
#include "base/Error.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: extract_self DIR [SESSION]\n");
        return 1;
    }
    TVexExeAppender reader;
    reader.DestDir = argv[1];
    try {
        reader.Extract(argc > 2 ? argv[2] : "Session1");
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
