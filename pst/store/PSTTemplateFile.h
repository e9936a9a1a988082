// The program's own empty Unicode PST, from which every new PST file starts, and its safe
// creation at a path: the file appears under its final name only once it is complete, and never
// in place of a file that is already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// The zstd frame of the empty PST and the size it inflates to (generated source).
struct EmptyPSTTemplate {
    const uint8_t* frame;
    size_t frameSize;
    uint64_t fileSize;
};
EmptyPSTTemplate GetEmptyPSTTemplate();

// The empty PST inflated; throws as the decompression filter throws.
std::vector<uint8_t> InflateEmptyPSTTemplate();

// Creates the empty PST at the path: written to a new hidden name in the same folder, flushed,
// then renamed into place without replacing anything. 0, or the errno of the failure (EEXIST when
// the path is taken); a failure leaves no file behind under either name.
int CreatePSTFromTemplate(const std::u16string& path);

// For tests: called before each write of the template's bytes with the bytes written so far; a
// non-zero answer fails that write with that errno.
void SetPSTTemplateWriteFaultForTesting(std::function<int(uint64_t written)> fault);

}  // namespace DraveneMIMEEngineCommon
