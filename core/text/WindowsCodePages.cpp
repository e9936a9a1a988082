#include "core/text/WindowsCodePages.h"

#include <unicode/ucnv.h>

namespace DraveneStringUtilities {

const char* WindowsConverterName(int32_t codePage, const char* charsetName)
{
    switch (codePage) {
    case 936:
        return "windows-936-2000";
    case 51949:
        return "windows-949-2000";
    default:
        return charsetName;
    }
}

UConverter* OpenWindowsConverter(int32_t codePage, const char* charsetName, int* status)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(WindowsConverterName(codePage, charsetName), &error);
    if (U_FAILURE(error) && converter != nullptr) {
        ucnv_close(converter);
        converter = nullptr;
    }
    *status = static_cast<int>(error);
    return converter;
}

}  // namespace DraveneStringUtilities
