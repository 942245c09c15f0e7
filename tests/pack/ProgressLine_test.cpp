// The progress line: its text at the stages of long work, and its redraws on a scripted clock.
#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ProgressLine, TellsDoneTotalRateAndTimeLeftThenTheTimeTaken) {
    struct Case {
        uint64_t done;
        uint64_t total;
        double seconds;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, 200000000, 0, "packing: 0.0 / 200.0 MB (0 %), --:-- left"},
        {50000000, 200000000, 5, "packing: 50.0 / 200.0 MB (25 %), 10.0 MB/s, 0:15 left"},
        {1000000, 200000000, 1, "packing: 1.0 / 200.0 MB (0 %), 1.0 MB/s, 3:19 left"},
        {1000000, 20000000000, 1, "packing: 1.0 / 20000.0 MB (0 %), 1.0 MB/s, 5:33:19 left"},
        {200000000, 200000000, 125.4, "packing: 200.0 / 200.0 MB (100 %), 1.6 MB/s, in 2:05"},
        // Below a megabyte in kilobytes; an empty total is complete at once.
        {1500, 3000, 0.5, "packing: 1.5 / 3.0 kB (50 %), 0.0 MB/s, 0:01 left"},
        {0, 0, 0, "packing: 0.0 / 0.0 kB (100 %)"},
        // More than announced (a file grew) shows as the total, not past it.
        {300, 200, 1, "packing: 0.2 / 0.2 kB (100 %), 0.0 MB/s, in 0:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine::Format("packing", c.done, c.total, c.seconds), c.expected);
}

TEST(ProgressLine, RedrawsInPlaceAtMostTenTimesASecondAndEndsTheLineOnce) {
    double now = 100;
    std::ostringstream out;
    {
        ProgressLine line(out, "extracting", 4000000, [&] { return now; });
        line.Update(0);
        now += 0.05;
        line.Update(1000000); // too soon: not drawn
        now += 0.1;
        line.Update(2000000);
        now += 1;
        line.Update(4000000);
        line.Finish();
        line.Finish();
    }
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 4) << text; // three updates drawn, and the final state
    EXPECT_EQ(text.find("1.0 /"), std::string::npos) << "drawn within 0.1 s of the last draw";
    EXPECT_NE(text.find("\rextracting: 2.0 / 4.0 MB (50 %)"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.rfind('\r')), "\rextracting: 4.0 / 4.0 MB (100 %), 3.5 MB/s, in 0:01\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(ProgressLine, AShorterLinePadsOverTheLongerOneAndAnAbandonedLineIsEnded) {
    double now = 0;
    std::ostringstream out;
    {
        ProgressLine line(out, "packing", 200000000, [&] { return now; });
        line.Update(0); // "..., --:-- left"
        now = 1;
        line.Update(199000000); // "..., 199.0 MB/s, 0:00 left": longer
        now = 2;
        line.Update(199500000);
    }
    const std::string text = out.str();
    const size_t first = text.find('\r', 1);
    const size_t second = text.find('\r', first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_GE(text.size() - 1 - second, second - first) << "the last draw leaves part of the one before visible";
    EXPECT_EQ(text.back(), '\n') << "a line left open when the work failed";
}

} // namespace
