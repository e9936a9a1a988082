// A text buffer that the thread lends for one piece of work, such as a card or an event being
// written, and takes back with its room: work done item after item then asks the allocator for no
// new buffer per item. Leases nest, each with its own buffer. A buffer that grew past 64 KiB (a
// card with a photo) is let go when it comes back rather than kept by the thread.
#pragma once

#include <string>

namespace DraveneStringUtilities {

class ScratchText {
public:
    ScratchText();
    ~ScratchText();
    ScratchText(const ScratchText&) = delete;
    ScratchText& operator=(const ScratchText&) = delete;

    // Empty at the start of the lease.
    std::string& Text() { return *text_; }

private:
    std::string* text_;
};

}  // namespace DraveneStringUtilities
