// Which temporary-directory preferences a run extracts under; the rest fall back to the system's path.
#include "app/TemporaryBase.h"

#include <gtest/gtest.h>

namespace {

// Accepted are a drive letter, a colon and a backslash followed by plain names; refused are
// relative, drive-relative, forward-slash, UNC and device paths, ".." steps, stream colons, and
// wildcard, quote, angle-bracket or tab characters.
TEST(TemporaryBase, OnlyAbsoluteLocalPathsAreTaken) {
    const struct {
        const char* Preference;
        bool Taken;
    } cases[] = {
        {"C:\\Temp", true},
        {"c:\\", true},
        {"D:\\My Shows\\temp\\", true},
        {"z:\\a b\\c.d", true},
        {"C:\\x\\...\\y", true}, // three dots is a name, not a step
        {"", false},
        {"temp", false},
        {"temp\\sub", false},
        {"\\temp", false},
        {"C:", false},
        {"C:temp", false},
        {"C:/temp", false},
        {"\\\\server\\share", false},
        {"\\\\server\\share\\temp", false},
        {"//server/share", false},
        {"\\\\.\\C:\\temp", false},
        {"\\\\?\\C:\\temp", false},
        {"\\\\?\\UNC\\server\\share", false},
        {"1:\\temp", false},
        {"C:\\temp\\..\\..\\Windows", false},
        {"C:\\temp\\..", false},
        {"C:\\temp/../x", false},
        {"C:\\temp:stream", false},
        {"C:\\te*mp", false},
        {"C:\\te?mp", false},
        {"C:\\te\"mp", false},
        {"C:\\te<mp", false},
        {"C:\\te\tmp", false},
    };
    for (const auto& c : cases) {
        // One loop checks every case, so the trace names the preference that failed.
        SCOPED_TRACE(c.Preference);
        EXPECT_EQ(IsLocalAbsolutePath(c.Preference), c.Taken);
    }
}

} // namespace
