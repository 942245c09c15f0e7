// The session archive reader: finds a named session in a packaged file and extracts its entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"

class TVexExeAppender {
public:
    // May change the file name and directory, or set skip; asked before the entry's data is touched.
    using ExtractFileEvent =
        std::function<void(TVexExeAppender& sender, std::string& fileName, std::string& directory, bool& skip)>;
    // Setting cancel stops the extraction.
    using ProgressEvent =
        std::function<void(TVexExeAppender& sender, const std::string& fileName, int32_t percent, bool& cancel)>;

    // Files are reached through fileSystem; the host uses the platform's.
    explicit TVexExeAppender(IFileSystem& fileSystem = PlatformFileSystem());
    virtual ~TVexExeAppender() = default;

    ExtractFileEvent OnExtractFile;
    ProgressEvent OnProgress;
    ProgressEvent OnFileProgress;
    bool UseOwnExecutable = true;
    bool ScanForTrailer = true;
    std::string SourceFile;
    std::string DestDir;
    int32_t TotalSize = 0;
    int32_t TotalDone = 0;
    int32_t FileSize = 0;
    int32_t FileDone = 0;
    std::string CurrentFileName;
    std::string CurrentFolder;

    // Returns when the session was extracted completely or a progress callback cancelled; raises Exception with
    // the reader's message on every failure.
    void Extract(const std::string& sessionName);

protected:
    // True when the callback asked to cancel.
    virtual bool DoProgress();
    virtual bool DoFileProgress();

private:
    // True when a progress callback abandoned the entry; its file is then deleted.
    // The archive stands at dataStart, the entry's first stored byte.
    bool ExtractEntry(IReadStream& archive, uint64_t dataStart, const EntryHeader& header, const std::string& directory,
                      std::vector<uint8_t>& chunk);

    IFileSystem& fileSystem_;
};
