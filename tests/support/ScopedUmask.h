// Sets the process umask for one scope and puts the old one back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace VelmoorTest {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

}  // namespace VelmoorTest
