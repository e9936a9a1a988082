#include "core/text/UnicodeText.h"

int CompareUnicode(const std::u16string& a, const std::u16string& b)
{
    // char16_t compares as an unsigned 16-bit value, which is code-unit order.
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::u16string& TrimWhitespaceW(std::u16string& text)
{
    constexpr char16_t kWhitespace[] = u" \t\n\r";
    const auto last = text.find_last_not_of(kWhitespace);
    if (last == std::u16string::npos) {
        text.clear();
        return text;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(kWhitespace));
    return text;
}

bool EqualsAsciiIgnoringCase(std::u16string_view text, const char* ascii)
{
    size_t k = 0;
    for (; ascii[k] != 0; ++k) {
        if (k >= text.size())
            return false;
        char16_t c = text[k];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        char a = ascii[k];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
        if (c != static_cast<char16_t>(static_cast<unsigned char>(a)))
            return false;
    }
    return k == text.size();
}
