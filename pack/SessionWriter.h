// Writes one session at the end of a packaged file, entry by entry, then its trailer.
#pragma once

#include "archive/ArchiveFormat.h"

#include <cstdint>
#include <cstdio>
#include <string>

class IReadStream;

class SessionWriter {
public:
    // out is open for reading and writing; the session starts at its current end.
    explicit SessionWriter(std::FILE* out);

    // Adds an entry whose content is everything read from content. Entries above RawStoreLimit bytes are stored as
    // zlib streams (best compression), streamed so memory does not grow with the entry. Raises Exception on
    // invalid names or fields that do not fit, on I/O failure, and when the file would pass 2 GiB.
    void AddEntry(const std::string& fileName, const std::string& folder, uint64_t fileTime, IReadStream& content);
    void AddEntry(const std::string& fileName, const std::string& folder, uint64_t fileTime, const std::string& data);

    // Writes the trailer. Raises Exception "Session name too long" for more than 63 characters.
    void Finish(const std::string& sessionName);

private:
    std::FILE* out_;
    SessionTrailer trailer_;
};
