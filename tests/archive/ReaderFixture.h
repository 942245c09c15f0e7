// Shared set-up of the reader tests: a reader on an in-memory file system, a recorder of its progress calls, and
// the text of the error an extraction raises.
#pragma once

#include "ArchiveBuilder.h"
#include "MemoryFileSystem.h"
#include "archive/VexExeAppender.h"
#include "base/Error.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// One progress call as the callback saw it; Done is TotalDone for overall and FileDone for per-file calls.
struct ProgressCall {
    char Kind; // 'P' overall, 'F' per file
    std::string FileName;
    int32_t Percent;
    int32_t Done;
    bool operator==(const ProgressCall& other) const {
        return Kind == other.Kind && FileName == other.FileName && Percent == other.Percent && Done == other.Done;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ProgressCall& call) {
    return out << call.Kind << "(" << call.FileName << ", " << call.Percent << "%, done " << call.Done << ")";
}

// Where the reader tests keep the packaged file.
inline constexpr const char* kArchivePath = "C:\\show\\show.exe";

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest() {
        reader.UseOwnExecutable = false;
        reader.SourceFile = kArchivePath;
        reader.DestDir = "C:\\out";
    }

    void Install(ArchiveBuilder& archive) { fs.Put(kArchivePath, archive.Data()); }

    // Records every progress call; the call with index cancelAt (counting both kinds from 0) cancels.
    void RecordProgress(int cancelAt = -1) {
        reader.OnProgress = [this, cancelAt](TVexExeAppender& sender, const std::string& name, int32_t percent,
                                             bool& cancel) {
            EXPECT_FALSE(cancel);
            calls.push_back({'P', name, percent, sender.TotalDone});
            cancel = static_cast<int>(calls.size()) - 1 == cancelAt;
        };
        reader.OnFileProgress = [this, cancelAt](TVexExeAppender& sender, const std::string& name, int32_t percent,
                                                 bool& cancel) {
            EXPECT_FALSE(cancel);
            calls.push_back({'F', name, percent, sender.FileDone});
            cancel = static_cast<int>(calls.size()) - 1 == cancelAt;
        };
    }

    // The message of the error Extract raised, or "(no error)".
    std::string ExtractError(const std::string& sessionName) {
        try {
            reader.Extract(sessionName);
        } catch (const Exception& error) {
            return error.what();
        }
        return "(no error)";
    }

    std::string Out(const std::string& name) const { return "C:\\out\\" + name; }

    MemoryFileSystem fs;
    TVexExeAppender reader{fs};
    std::vector<ProgressCall> calls;
};
