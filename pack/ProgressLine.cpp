// The line is rewritten after a carriage return and padded over what it replaces, so it works on any terminal
// without control sequences (the Windows console included).
#include "ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

// Smallest gap in seconds between two redraws from Update. At 0.1 the line is redrawn at most ten
// times a second.
constexpr double kRedrawInterval = 0.1;

// Megabytes of 10^6 bytes, as the tool prints sizes elsewhere; below one, kilobytes.
std::string Amount(uint64_t bytes, bool inKilobytes) {
    char text[32];
    if (inKilobytes)
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

// Rounds to whole seconds and takes negatives as 0. It prints m:ss below an hour and h:mm:ss from
// an hour on: 65 s gives "1:05", 3725 s gives "1:02:05".
std::string Duration(double seconds) {
    const auto whole = static_cast<unsigned long long>(std::llround(std::max(seconds, 0.0)));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

} // namespace

ProgressLine::ProgressLine(std::ostream& out, std::string what, uint64_t total, Clock clock)
    : out_(out), what_(std::move(what)), total_(total), clock_(std::move(clock)), start_(clock_()) {}

ProgressLine::~ProgressLine() {
    if (drawn_ && !finished_)
        out_ << "\n" << std::flush;
}

double ProgressLine::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ProgressLine::Format(const std::string& what, uint64_t done, uint64_t total, double seconds) {
    // The total alone picks the unit, so both sides of the slash use the same one. A total under 1
    // 000 000 bytes prints in kB.
    const bool kilobytes = total < 1000000;
    // done is clamped to total, so a caller that overshoots never shows more than 100 %.
    const uint64_t shown = std::min(done, total);
    // A zero total counts as complete, which also avoids dividing by zero.
    const int percent = total == 0 ? 100 : static_cast<int>(shown * 100 / total);
    std::string line = what + ": " + Amount(shown, kilobytes) + " / " + Amount(total, kilobytes) +
                       (kilobytes ? " kB (" : " MB (") + std::to_string(percent) + " %)";
    // With no elapsed time or nothing done there is no rate to divide by. The estimate shows as
    // --:-- unless the work is already complete.
    if (seconds <= 0 || shown == 0)
        return line + (shown == total ? "" : ", --:-- left");
    const double rate = static_cast<double>(shown) / seconds;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, ", %.1f MB/s", rate / 1e6);
    line += rateText;
    if (shown == total)
        return line + ", in " + Duration(seconds);
    // The time left assumes the average rate so far holds. For example, 20 MB left at 8 MB/s is
    // 2.5 s, which rounds and prints as "0:03".
    return line + ", " + Duration(static_cast<double>(total - shown) / rate) + " left";
}

void ProgressLine::Update(uint64_t done) {
    done_ = done;
    const double now = clock_();
    // The first call always draws, because drawn_ is still false.
    if (drawn_ && now - lastDraw_ < kRedrawInterval)
        return;
    Draw(done, now);
}

void ProgressLine::Finish() {
    if (finished_)
        return;
    // Draws done_ from the last Update even if that update was skipped by the interval, so the
    // final line shows the latest count.
    Draw(done_, clock_());
    out_ << "\n" << std::flush;
    finished_ = true;
}

void ProgressLine::Draw(uint64_t done, double now) {
    const std::string line = Format(what_, done, total_, now - start_);
    out_ << '\r' << line;
    // A shorter line is padded with spaces so that nothing of the previous, longer line stays
    // visible after the carriage return.
    if (line.size() < drawnLength_)
        out_ << std::string(drawnLength_ - line.size(), ' ');
    out_ << std::flush;
    drawnLength_ = line.size();
    lastDraw_ = now;
    drawn_ = true;
}
