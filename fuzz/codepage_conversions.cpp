// Arbitrary bytes through the code-page conversions and the IMAP mailbox-name codec. The first
// byte picks a row of the code-page table; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/CodePageTable.h"
#include "core/text/IMAPModifiedUTF7.h"
#include "core/text/StringConversions.h"

using namespace DraveneStringUtilities;

namespace {

bool IsWellFormed(const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto table = CodePageTable();
    const TextEncodingRef encoding = EncodingForCodePage(table[data[0] % table.size()].codePage);
    const uint8_t* text = data + 1;
    const size_t count = size - 1;

    if (encoding->IsConverterAvailable()) {
        const std::u16string wide = MultiBytesToUTF16LEBytes(text, count, encoding);
        const std::vector<uint8_t> narrow = UTF16LEBytesToMultiBytes(text, count, encoding);
        const std::vector<uint8_t> again = WideToBytes(wide, encoding);
        uint8_t small[7];
        if (ConvertEncoding(text, count, encoding, small, sizeof small, UTF8Encoding()) > sizeof small)
            std::abort();
        // Whatever a charset decodes to survives a trip through UTF-8 unchanged.
        if (IsWellFormed(wide) && UTF8ToWide(WideToUTF8(wide)) != wide)
            std::abort();
    }

    const std::string name(reinterpret_cast<const char*>(text), count);
    const std::u16string decoded = DecodeIMAPModifiedUTF7(name);
    if (IsWellFormed(decoded) && DecodeIMAPModifiedUTF7(EncodeIMAPModifiedUTF7(decoded)) != decoded)
        std::abort();
    return 0;
}
