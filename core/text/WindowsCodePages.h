// Where Windows' own mapping of a code page differs from the ICU table named by its charset: the
// converter ICU opens for it.
#pragma once

#include <cstddef>
#include <cstdint>

struct UConverter;

namespace DraveneStringUtilities {

// The ICU converter that reads and writes the code page as Windows does: windows-936 (GBK) for
// 936, whose label "gb2312" names the smaller GB 2312 table; windows-949 for 51949, whose
// KS X 1001 table lacks the euro and registered signs. Otherwise the charset name itself.
const char* WindowsConverterName(int32_t codePage, const char* charsetName);

// Opens the converter of the code page (the DOS code pages are converted through their own
// tables, DOSCodePages.h, and need none).
UConverter* OpenWindowsConverter(int32_t codePage, const char* charsetName, int* status);

}  // namespace DraveneStringUtilities
