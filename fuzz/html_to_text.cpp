// HTML and enriched bodies from hostile bytes through the text-format conversions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/mime/TextFormatConversions.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string out;
    ConvertHTMLToPlainText(input, out);
    out.clear();
    ConvertEnrichedToHTML(input, out);
    out.clear();
    ConvertEnrichedToPlainText(input, out);
    return 0;
}
