// A page of memory the test may write, followed by a page that cannot be read: code that reads
// ahead of a text is tested at the page's end, where a read past what it may touch faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace VelmoorTest {

class GuardedPage {
public:
    GuardedPage()
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page < 4096)
            return;
        void* mapped = ::mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        char* bytes = static_cast<char*>(mapped);
        if (::mprotect(bytes + page, static_cast<size_t>(page), PROT_NONE) != 0) {
            ::munmap(mapped, static_cast<size_t>(2 * page));
            return;
        }
        bytes_ = bytes;
        size_ = static_cast<size_t>(page);
    }
    ~GuardedPage()
    {
        if (bytes_)
            ::munmap(bytes_, 2 * size_);
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    // The writable page; null when it could not be made.
    char* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }
    // The first byte that cannot be read.
    char* End() const { return bytes_ + size_; }

private:
    char* bytes_ = nullptr;
    size_t size_ = 0;
};

}  // namespace VelmoorTest
