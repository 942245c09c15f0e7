// The error type that the stub's readers raise; the pump shows its text to the user.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    // Not inlined, so that the return address is the place that raised the error (shown in the error report).
    __attribute__((noinline)) explicit Exception(const std::string& message)
        : std::runtime_error(message), address_(__builtin_return_address(0)) {}

    virtual const char* ClassName() const { return "Exception"; }
    const void* Address() const { return address_; }

private:
    const void* address_;
};
