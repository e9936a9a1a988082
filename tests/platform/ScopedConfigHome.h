// Points XDG_CONFIG_HOME at a fresh folder for one test, so the host registry and master key of
// the test never touch the user's own.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace VelmoorTest {

class ScopedConfigHome {
public:
    ScopedConfigHome()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old;
        setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
    }
    ~ScopedConfigHome()
    {
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::optional<std::string> saved_;
};

}  // namespace VelmoorTest
