// The handle owner closes exactly once: at the end of its scope, after a move only in the new owner, never after a
// release. A file opened without sharing shows whether its handle is still open.
#include "base/Handle_win.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

HANDLE OpenUnshared(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool IsOpen(const std::string& path) {
    const HANDLE probe = OpenUnshared(path);
    if (probe == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(probe);
    return false;
}

TEST(UniqueHandle, ClosesOnceWhereverItsOwnershipEnds) {
    TempDir dir;
    const std::string path = dir.File("held.bin");

    {
        const UniqueFile file(OpenUnshared(path));
        ASSERT_TRUE(file.valid());
        EXPECT_TRUE(IsOpen(path));
    }
    EXPECT_FALSE(IsOpen(path)) << "closed at the end of its scope";

    UniqueFile moved;
    {
        UniqueFile first(OpenUnshared(path));
        moved = std::move(first);
        EXPECT_FALSE(first.valid());
    }
    EXPECT_TRUE(IsOpen(path)) << "the moved-from owner closes nothing";
    moved.reset();
    EXPECT_FALSE(IsOpen(path));

    HANDLE kept;
    {
        UniqueFile file(OpenUnshared(path));
        kept = file.release();
    }
    EXPECT_TRUE(IsOpen(path)) << "a released handle stays open";
    CloseHandle(kept);
}

TEST(UniqueHandle, EachKindKnowsItsOwnFailureValue) {
    EXPECT_FALSE(UniqueFile(INVALID_HANDLE_VALUE).valid());
    EXPECT_FALSE(UniqueFind(INVALID_HANDLE_VALUE).valid());
    EXPECT_FALSE(UniqueKernelHandle(nullptr).valid());
    EXPECT_FALSE(UniqueKey().valid());
    EXPECT_FALSE(UniqueModule().valid());
    EXPECT_TRUE(UniqueModule(LoadLibraryA("kernel32.dll")).valid());
}

} // namespace
