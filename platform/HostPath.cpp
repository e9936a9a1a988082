#include "platform/HostPath.h"

namespace DVPlatform {

namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// Length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when ill-formed.
size_t DecodeOne(std::string_view text, size_t i, char32_t& cp)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t length;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

void AppendUnit(WString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<WChar>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<WChar>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<WChar>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendEscapedBytes(WString& out, std::string_view bytes)
{
    for (char c : bytes)
        out.push_back(static_cast<WChar>(kEscapeBase + static_cast<unsigned char>(c)));
}

// hostNames: the text is made of host names, so a backslash is a name character (U+F05C) and a
// slash the separator (held as a backslash).
WString Decode(std::string_view text, bool hostNames)
{
    WString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const size_t length = DecodeOne(text, i, cp);
        if (length == 0) {
            AppendEscapedBytes(out, text.substr(i, 1));
            ++i;
            continue;
        }
        if (cp == kHostBackslash) {
            AppendEscapedBytes(out, text.substr(i, length));
        } else if (hostNames && cp == '\\') {
            out.push_back(kHostBackslash);
        } else if (hostNames && cp == '/') {
            out.push_back(u'\\');
        } else {
            AppendUnit(out, cp);
        }
        i += length;
    }
    return out;
}

std::string Encode(WStringView text, bool hostNames)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            out.push_back(static_cast<char>(unit - kEscapeBase));
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            AppendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUTF8(out, 0xFFFD);  // a lone surrogate that no host byte produced
        } else if (hostNames && unit == kHostBackslash) {
            out.push_back('\\');
        } else if (hostNames && (unit == '\\' || unit == '/')) {
            out.push_back('/');
        } else {
            AppendUTF8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::string ToHostPath(WStringView systemPath)
{
    return Encode(systemPath, true);
}

WString FromHostPath(std::string_view hostPath)
{
    return Decode(hostPath, true);
}

WString SystemNarrowToWide(std::string_view narrow)
{
    return Decode(narrow, false);
}

std::string WideToSystemNarrow(WStringView wide)
{
    return Encode(wide, false);
}

}  // namespace DVPlatform
