// One line on a terminal, redrawn in place, that tells how far long work has got: done and total, rate, time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

class ProgressLine {
public:
    // Seconds from any fixed point; tests give their own.
    using Clock = std::function<double()>;

    // Draws on out, which is a terminal; what names the work ("packing", "extracting").
    ProgressLine(std::ostream& out, std::string what, uint64_t total, Clock clock = SteadySeconds);
    // Ends the line when it was drawn and Finish was not called, as when the work failed.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws at most ten times a second, and always on the first call.
    void Update(uint64_t done);
    // Draws the final state, with the time taken, and ends the line.
    void Finish();

    // "packing: 12.3 / 45.6 MB (27 %), 8.1 MB/s, 0:04 left"; once done reaches total, "... in 0:06" instead.
    static std::string Format(const std::string& what, uint64_t done, uint64_t total, double seconds);
    static double SteadySeconds();

private:
    void Draw(uint64_t done, double now);

    std::ostream& out_;
    std::string what_;
    uint64_t total_;
    Clock clock_;
    double start_;
    double lastDraw_ = -1;
    size_t drawnLength_ = 0;
    bool drawn_ = false;
    bool finished_ = false;
    uint64_t done_ = 0;
};
