// Runs a restore on every way out of a scope, errors included: for one-off restores (a flag, a saved state, a key
// released) that need no type of their own.
#pragma once

#include <utility>

template <typename Restore> class ScopeGuard {
public:
    explicit ScopeGuard(Restore restore) : restore_(std::move(restore)) {}
    ~ScopeGuard() {
        if (active_)
            restore_();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    // The scope ended as planned: nothing is restored.
    void Dismiss() { active_ = false; }

private:
    Restore restore_;
    bool active_ = true;
};
