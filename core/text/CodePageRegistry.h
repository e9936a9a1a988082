// The process-wide map from Windows code page to encoding description. It is built once, on the
// first lookup, by probing ICU for every row of the code-page table.
#pragma once

#include <cstdint>
#include <map>

#include "core/text/TextEncodingInfo.h"

namespace DraveneStringUtilities {

class CodePageRegistry {
public:
    // Probes every table row with ICU in stored order; a charset that ICU cannot open is logged
    // and kept with its converter-available flag off.
    CodePageRegistry();

    // The entry of the code page, or an empty reference when the table has no such row.
    TextEncodingRef Find(int32_t codePage) const;
    const std::map<int32_t, TextEncodingRef>& Entries() const { return entries_; }

private:
    std::map<int32_t, TextEncodingRef> entries_;
};

// Builds the process-wide registry unless it is built already; safe from any thread.
void BuildCodePageRegistry();

TextEncodingRef EncodingForCodePage(int32_t codePage);

// The entries of code pages 1200, 12000 and 65001.
TextEncodingRef UTF16LEEncoding();
TextEncodingRef UTF32LEEncoding();
TextEncodingRef UTF8Encoding();

}  // namespace DraveneStringUtilities
