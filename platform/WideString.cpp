#include "platform/WideString.h"

#include "platform/UTF8Sequence.h"

namespace DVPlatform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string ToUTF8(WStringView text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                char32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                AppendUTF8(out, cp);
                ++i;
                continue;
            }
            AppendUTF8(out, kReplacement);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUTF8(out, kReplacement);
        } else {
            AppendUTF8(out, unit);
        }
    }
    return out;
}

WString FromUTF8(std::string_view text)
{
    WString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const UTF8Sequence sequence = DecodeUTF8At(text, i);
        // One replacement per maximal ill-formed subsequence, as the Unicode standard advises.
        if (sequence.wellFormed)
            AppendUTF16(out, sequence.codePoint);
        else
            out.push_back(static_cast<char16_t>(kReplacement));
        i += sequence.length;
    }
    return out;
}

}  // namespace DVPlatform
