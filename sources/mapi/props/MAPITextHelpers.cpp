#include "sources/mapi/props/MAPITextHelpers.h"

#include <array>
#include <vector>

#include "core/text/StringConversions.h"
#include "core/text/UnicodeText.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/props/MAPIStreamReading.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kQuotedPrintableBlock = 512;
constexpr int kQuotedPrintableColumns = 75;

void AppendConverted(std::string& out, const char16_t* text, int32_t codePage, bool escape)
{
    const auto encoding = DraveneStringUtilities::EncodingForCodePage(codePage);
    if (!encoding || text == nullptr || *text == u'\0')
        return;
    const std::vector<uint8_t> bytes = DraveneStringUtilities::WideToBytes(std::u16string(text), encoding);
    if (!escape) {
        out.append(bytes.begin(), bytes.end());
        return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<char>(bytes[i]);
        if (c == '\r') {
            out += "\\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == ',' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
}

bool IsLocalCharacter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!': case u'#': case u'$': case u'%': case u'&': case u'\'': case u'*': case u'+':
    case u'/': case u'=': case u'?': case u'^': case u'_': case u'`': case u'{': case u'|':
    case u'}': case u'~': case u'-':
        return true;
    default:
        return false;
    }
}

bool IsAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The earliest start of a local part (runs of local characters joined by single dots) that ends
// just before `at`, not before `low`; npos when the character before `at` cannot end one.
size_t LocalPartStart(const std::u16string& text, size_t low, size_t at)
{
    if (at <= low || !IsLocalCharacter(text[at - 1]))
        return std::u16string::npos;
    size_t start = at - 1;
    for (;;) {
        while (start > low && IsLocalCharacter(text[start - 1]))
            --start;
        if (start >= low + 2 && text[start - 1] == u'.' && IsLocalCharacter(text[start - 2]))
            start -= 2;
        else
            return start;
    }
}

// The end of the domain that starts at `from`: labels of letters, digits and inner hyphens joined
// by dots, at least two labels, as long as the pattern's greedy match takes it; npos when none.
size_t DomainEnd(const std::u16string& text, size_t from)
{
    // Full labels followed by a dot, as many as there are.
    size_t position = from;
    size_t lastFullLabelStart = std::u16string::npos;
    size_t lastFullLabelEnd = std::u16string::npos;
    int fullLabels = 0;
    for (;;) {
        size_t end = position;
        while (end < text.size() && (IsAlnum(text[end]) || text[end] == u'-'))
            ++end;
        const bool valid = end > position && IsAlnum(text[position]) && IsAlnum(text[end - 1]);
        if (!valid || end >= text.size() || text[end] != u'.')
            break;
        lastFullLabelStart = position;
        lastFullLabelEnd = end;
        ++fullLabels;
        position = end + 1;
    }
    if (fullLabels == 0)
        return std::u16string::npos;
    // The last label: the longest start of what follows that begins and ends with a letter or
    // digit; failing that, the last full label stands as the last one.
    if (position < text.size() && IsAlnum(text[position])) {
        size_t end = position;
        size_t lastAlnum = position;
        while (end < text.size() && (IsAlnum(text[end]) || text[end] == u'-')) {
            if (IsAlnum(text[end]))
                lastAlnum = end;
            ++end;
        }
        return lastAlnum + 1;
    }
    if (fullLabels >= 2)
        return lastFullLabelEnd;
    (void)lastFullLabelStart;
    return std::u16string::npos;
}

}  // namespace

bool AppendMAPIPropText(std::string& out, const SPropValue* values, uint32_t index, int32_t codePage, bool escape)
{
    if (values == nullptr)
        return false;
    const SPropValue& value = values[index];
    if (PROP_TYPE(value.ulPropTag) != PT_UNICODE)
        return false;
    AppendConverted(out, value.Value.lpszW, codePage, escape);
    return true;
}

bool AppendMAPIPropTextByTag(std::string& out, IMAPIProp* object, uint32_t tag, int32_t codePage, bool escape)
{
    if (object == nullptr || PROP_TYPE(tag) == PT_ERROR)
        return false;
    ULONG tagArray[2] = {1, CHANGE_PROP_TYPE(tag, PT_UNICODE)};
    ULONG count = 0;
    DVPlatform::MAPIBufferPtr<SPropValue> values;
    const HRESULT hr = object->GetProps(reinterpret_cast<const SPropTagArray*>(tagArray), MAPI_UNICODE,
                                        &count, values.Receive());
    if (FAILED(hr) || !values || count < 1)
        return false;
    return AppendMAPIPropText(out, values.get(), 0, codePage, escape);
}

namespace {

// How each converted byte is written: as itself, as itself after a backslash, or as "=XX".
constexpr uint8_t kPlain = 0;
constexpr uint8_t kEscaped = 1;
constexpr uint8_t kEncoded = 2;
constexpr std::array<uint8_t, 256> kQuotedPrintableKind = [] {
    std::array<uint8_t, 256> kind {};
    for (int c = 0; c < 256; ++c)
        kind[c] = c == '\t' || (c >= 0x20 && c <= 0x3C) || (c >= 0x3E && c <= 0x7E) ? kPlain : kEncoded;
    kind[','] = kind[';'] = kind['\\'] = kEscaped;
    return kind;
}();

}  // namespace

void WriteQuotedPrintableStream(IStream* stream, int32_t codePage, std::ostream& out)
{
    if (!detail::Rewind(stream))
        return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto encoding = DraveneStringUtilities::EncodingForCodePage(codePage);
    uint8_t block[kQuotedPrintableBlock];
    detail::UTF16BlockJoiner joiner;
    int column = 0;
    std::string text;
    auto write = [&](const std::u16string& units) {
        if (!encoding || units.empty())
            return;
        // Built per batch into room for the worst case (six bytes out for one in) and written at once.
        const std::vector<uint8_t> bytes = DraveneStringUtilities::WideToBytes(units, encoding);
        text.resize(bytes.size() * 6);
        char* to = text.data();
        for (const uint8_t c : bytes) {
            const uint8_t kind = kQuotedPrintableKind[c];
            if (kind != kEncoded) {
                if (column >= kQuotedPrintableColumns) {
                    *to++ = '=';
                    *to++ = '\r';
                    *to++ = '\n';
                    column = 0;
                }
                if (kind == kEscaped)
                    *to++ = '\\';
                *to++ = static_cast<char>(c);
                ++column;
            } else {
                *to++ = '=';
                *to++ = kHex[c >> 4];
                *to++ = kHex[c & 0x0F];
                column += 3;
                if (column >= kQuotedPrintableColumns) {
                    *to++ = '=';
                    *to++ = '\r';
                    *to++ = '\n';
                    column = 0;
                }
            }
        }
        text.resize(static_cast<size_t>(to - text.data()));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    // Converted in batches, not block by block: one conversion call per batch.
    std::u16string batch;
    bool ended = false;
    while (!ended) {
        const uint32_t got = detail::ReadBlock(stream, block, kQuotedPrintableBlock, ended);
        joiner.Add(block, got, batch);
        if (batch.size() >= 32768) {
            write(batch);
            batch.clear();
        }
    }
    joiner.Finish(batch);
    write(batch);
    out << "=0D=0A";
}

void NormalizeNameAndAddress(std::u16string& name, std::u16string& address, bool extract)
{
    TrimWhitespaceW(name);
    TrimWhitespaceW(address);
    if (name.empty() && !address.empty())
        name = address;
    if (!address.empty())
        return;
    if (!name.empty() && extract) {
        std::vector<std::u16string> found;
        FindEmailAddresses(name, found);
        if (!found.empty())
            address = found.front();
    }
    if (name.empty())
        name.assign(1, u'-');
    if (address.empty())
        address = u"-@-";
}

void FindEmailAddresses(const std::u16string& text, std::vector<std::u16string>& out)
{
    size_t low = 0;
    for (size_t at = text.find(u'@'); at != std::u16string::npos; at = text.find(u'@', at + 1)) {
        const size_t start = LocalPartStart(text, low, at);
        if (start == std::u16string::npos)
            continue;
        const size_t end = DomainEnd(text, at + 1);
        if (end == std::u16string::npos)
            continue;
        out.push_back(text.substr(start, end - start));
        low = end;
        at = end - 1;
    }
}

size_t DecodeAltBase64(const std::string& input, std::vector<uint8_t>& out)
{
    out.reserve(out.size() + input.size());
    uint32_t group = 0;
    size_t position = 0;
    for (char c : input) {
        if (c == '[') {
            if (position >= 1)
                out.push_back(static_cast<uint8_t>(group >> 16));
            if (position == 3)
                out.push_back(static_cast<uint8_t>(group >> 8));
            return out.size();
        }
        uint32_t value = 0;
        if (c >= 'A' && c <= 'Z')
            value = static_cast<uint32_t>(c - 'A');
        else if (c >= 'a' && c <= 'z')
            value = static_cast<uint32_t>(c - 'a' + 26);
        else if (c >= '0' && c <= '9')
            value = static_cast<uint32_t>(c - '0' + 52);
        else if (c == '*')
            value = 62;
        else if (c == '-')
            value = 63;
        group |= value << (18 - 6 * position);
        if (position == 3) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            position = 0;
        } else {
            ++position;
        }
    }
    return out.size();
}

}  // namespace DraveneMIMEEngineCommon
