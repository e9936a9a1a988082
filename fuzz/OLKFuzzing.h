// Shared by the Outlook for Mac reader's fuzz targets: an allocation limit, so a length taken from
// the input that sizes a buffer fails the run at once, and temporary record files. Each target is a
// program of its own, so the options below are defined once per program.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// No single allocation of the reader may exceed 64 MiB, whatever the input declares: under the
// address sanitizer (replay and libFuzzer builds) a larger request ends the run with a report.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=64:allocator_may_return_null=0";
}

// Writes bytes to a fresh temporary file with the given extension; empty on failure.
inline std::string WriteOLKFuzzFile(const uint8_t* data, size_t size, const std::string& extension)
{
    std::string path = "/tmp/velmoor-fuzz-olk-XXXXXX" + extension;
    const int fd = ::mkstemps(path.data(), static_cast<int>(extension.size()));
    if (fd < 0)
        return {};
    const bool written = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}
