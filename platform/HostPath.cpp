#include "platform/HostPath.h"

#include "platform/UTF8Sequence.h"

namespace DVPlatform {

namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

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
        const UTF8Sequence sequence = DecodeUTF8At(text, i);
        if (!sequence.wellFormed) {
            // Only the lead byte is escaped: the bytes after it may start a sequence of their own.
            AppendEscapedBytes(out, text.substr(i, 1));
            ++i;
            continue;
        }
        const char32_t cp = sequence.codePoint;
        const size_t length = sequence.length;
        if (cp == kHostBackslash) {
            AppendEscapedBytes(out, text.substr(i, length));
        } else if (hostNames && cp == '\\') {
            out.push_back(kHostBackslash);
        } else if (hostNames && cp == '/') {
            out.push_back(u'\\');
        } else {
            AppendUTF16(out, cp);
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

WString ToUserPath(WStringView systemPath)
{
    return FromUTF8(ToHostPath(systemPath));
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
