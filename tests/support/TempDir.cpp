// Temporary directories through std::filesystem, which works natively and in the mingw build under Wine.
#include "TempDir.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

TempDir::TempDir() {
    const fs::path base = fs::temp_directory_path();
    // create_directory fails when the name exists, so a clash with another test process just takes the next name.
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("hv-test-" + std::to_string(random() % 1000000000000ULL));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory under " + base.string());
}

TempDir::~TempDir() {
    // A program that a test ran may have ended a moment before the system closes its handles to files in here.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::error_code error;
        fs::remove_all(fs::path(path_), error);
        if (!fs::exists(fs::path(path_), error))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string TempDir::File(const std::string& name) const {
    return (fs::path(path_) / name).string();
}
