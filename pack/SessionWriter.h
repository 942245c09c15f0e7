// Writes one session at the end of a packaged file, entry by entry, then its trailer.
#pragma once

#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class ParallelDeflater;

class SessionWriter {
public:
    // out is open for reading and writing; the session starts at its current end. level is zlib's (1..9);
    // threads 0 compresses on every core.
    explicit SessionWriter(IReadWriteStream& out, int level = 9, unsigned threads = 0);
    // The same on a C stream of the caller's, which the caller closes.
    explicit SessionWriter(std::FILE* out, int level = 9, unsigned threads = 0);
    ~SessionWriter();

    // Called as content is stored, with the bytes of content taken so far by this writer, all entries together.
    std::function<void(uint64_t contentDone)> OnProgress;

    // Adds an entry whose content is everything read from content. Entries above RawStoreLimit bytes are stored as
    // one zlib stream each, compressed block by block on several threads, so memory does not grow with the
    // entry. Raises Exception on
    // invalid names or fields that do not fit, on I/O failure, and when the file would pass 2 GiB.
    void AddEntry(const std::string& fileName, const std::string& folder, uint64_t fileTime, IReadStream& content);
    void AddEntry(const std::string& fileName, const std::string& folder, uint64_t fileTime, const std::string& data);

    // Writes the trailer. Raises Exception "Session name too long" for more than 63 characters.
    void Finish(const std::string& sessionName);

private:
    void Start();

    std::unique_ptr<IReadWriteStream> borrowed_; // the C stream given to the constructor
    IReadWriteStream& out_;
    int level_;
    unsigned threads_;
    std::unique_ptr<ParallelDeflater> deflater_; // started with the first compressed entry
    uint64_t contentDone_ = 0;
    SessionTrailer trailer_;
};
