// Shows started together, round after round: four different programs within 50 ms of each other, and two copies of
// one program. Each must show its movie on a channel of its own and end cleanly, and every run directory and
// settings file must be gone afterwards. HV_STRESS_ROUNDS and HV_STRESS_TWIN_ROUNDS set the number of rounds (the
// test run uses a few; docs/benchmarks.md gives the long form).
#include "ShowFixture.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

int Rounds(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : fallback;
}

class Concurrency : public Show {
protected:
    // Starts every program (one entry per process) back to back, then checks that each shows its movie in a host
    // of its own with a view of its own, closes them all and checks that nothing is left.
    void PlayTogether(const std::vector<std::string>& programs) {
        // Created suspended and then set going together, so that their starts lie within a few milliseconds.
        std::vector<std::unique_ptr<ShowProcess>> shows;
        for (const std::string& program : programs)
            shows.push_back(std::make_unique<ShowProcess>(program, true));
        for (const auto& show : shows)
            show->Resume();

        std::vector<HWND> hosts;
        for (const auto& show : shows) {
            ASSERT_TRUE(show->Started());
            const HWND host = show->WaitForHost(kStartMs);
            ASSERT_NE(host, nullptr) << "exit " << show->WaitForExit(0) << ", " << DirectoryListing(base_);
            ASSERT_NE(show->WaitForProjector(host, kStartMs), nullptr) << "no movie in its host";
            hosts.push_back(host);
        }
        // Every run talks on its own channel, numbered like its directory, and its view names its own host.
        std::set<HWND> viewHosts;
        for (size_t index = 0; index < shows.size(); ++index) {
            const std::string number = index == 0 ? "" : std::to_string(index);
            const MappingView mapping("_BND_RT" + number);
            ASSERT_TRUE(mapping.IsOpen()) << "_BND_RT" << number;
            EXPECT_TRUE(WaitUntil([&] { return mapping->ReadyAck == 1; }, 10000)) << "_BND_RT" << number;
            viewHosts.insert(reinterpret_cast<HWND>(static_cast<uintptr_t>(mapping->HostWnd)));
            EXPECT_TRUE(PathExists(RunDir(("Bnd_Rt" + number).c_str())));
        }
        EXPECT_EQ(viewHosts, std::set<HWND>(hosts.begin(), hosts.end()));

        // All asked at once, so that their teardowns overlap too.
        for (HWND host : hosts)
            PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
        for (const auto& show : shows)
            EXPECT_EQ(show->WaitForExit(kEndMs), 0u);
        EXPECT_EQ(DirectoryListing(base_), "") << "a run directory or settings file was left";
        for (size_t index = 0; index < shows.size(); ++index)
            EXPECT_FALSE(MappingExists("_BND_RT" + (index == 0 ? "" : std::to_string(index))));
    }
};

TEST_F(Concurrency, FourProgramsStartedTogetherEachPlayAndLeaveNothing) {
    std::vector<std::string> programs;
    for (const char* name : {"stressone", "stresstwo", "stressthree", "stressfour"})
        programs.push_back(Pack(name, ShowOptions()));
    const int rounds = Rounds("HV_STRESS_ROUNDS", 3);
    for (int round = 1; round <= rounds && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PlayTogether(programs);
    }
}

// Two copies of one program read the same settings file from the session and share one preference section: each
// reads its own copy of the file. One that read no settings would ask for a password and never show its movie.
TEST_F(Concurrency, TwoCopiesOfOneProgramStartedTogetherBothPlay) {
    const std::string program = Pack("stresstwin", ShowOptions());
    const int rounds = Rounds("HV_STRESS_TWIN_ROUNDS", 5);
    for (int round = 1; round <= rounds && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PlayTogether({program, program});
    }
}

} // namespace
