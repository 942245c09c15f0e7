// Shows packed by halvane-pack as an author packs them (the CTest fixture init_packed_show.sh): the settings file
// that "init" writes starts the show at once, without a password prompt, and the run leaves nothing behind.
#include "ShowFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST_F(Show, ShowPackedWithTheTemplateSettingsPlaysWithoutAPasswordPrompt) {
    const std::string packed = ModuleDirectory() + "initshow\\initshow.exe";
    ASSERT_TRUE(PathExists(packed)) << "made by the CTest fixture show_tests.init_show_fixture";
    const std::string program = dir_.File("initshow.exe");
    ASSERT_TRUE(CopyFileA(packed.c_str(), program.c_str(), FALSE));
    PreferenceSection prefs("initshow");
    ASSERT_TRUE(prefs.Set("Tamble Temp Directory", base_));

    const StartedShow show(program);
    ASSERT_NE(show.Host, nullptr);
    EXPECT_EQ(FindProcessWindow(show.Process.Id(), "#32770"), nullptr) << "a dialog opened: the password prompt?";
    ASSERT_NE(show.Projector, nullptr) << "the movie did not show";
    EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll ~halvane.run");
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

} // namespace
