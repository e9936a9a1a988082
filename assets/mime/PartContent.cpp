#include "assets/mime/PartContent.h"

#include <gmime/gmime.h>

#include <cstring>
#include <string>

#include "core/text/Base64Alphabet.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/EncodingConverters.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int32_t kWindows1252 = 1252;

// The charset parameter of the part, "" when it has none. GMime drops the parameters of a
// Content-Type whose type it cannot read ("plain; charset=koi8-r"); they are read from the raw
// header then, as Python's parser reads them.
std::string CharsetLabel(GMimePart* part)
{
    GMimeObject* object = GMIME_OBJECT(part);
    if (const char* label = g_mime_object_get_content_type_parameter(object, "charset"))
        return label;
    const char* raw = g_mime_object_get_header(object, "Content-Type");
    const char* parameters = raw != nullptr ? std::strchr(raw, ';') : nullptr;
    if (parameters == nullptr)
        return {};
    GMimeParamList* list = g_mime_param_list_parse(nullptr, parameters);
    if (list == nullptr)
        return {};
    GMimeParam* charset = g_mime_param_list_get_parameter(list, "charset");
    const char* value = charset != nullptr ? g_mime_param_get_value(charset) : nullptr;
    std::string label = value != nullptr ? value : "";
    g_object_unref(list);
    return label;
}

// Copies a GMime stream to its end into a string; takes over the reference. Read straight into
// the string: a sink stream would cost a virtual write and a copy for every block.
std::string DrainStream(GMimeStream* stream)
{
    std::string text;
    if (stream == nullptr)
        return text;
    char block[16384];
    while (!g_mime_stream_eos(stream)) {
        const ssize_t got = g_mime_stream_read(stream, block, sizeof block);
        if (got < 0)
            break;
        text.append(block, static_cast<size_t>(got));
    }
    g_object_unref(stream);
    return text;
}

// Every line feed not already after a carriage return gets one, as GMime's unix2dos filter does;
// done here in one pass over the text, which that filter walks a byte at a time.
std::string WithCRLF(std::string text)
{
    size_t bare = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r')
            ++bare;
    if (bare == 0)
        return text;
    std::string out;
    out.reserve(text.size() + bare);
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at > 0 && text[at - 1] == '\r')
            continue;
        out.append(text, from, at - from);
        out += "\r\n";
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

GMimeStream* WithFilter(GMimeStream* stream, GMimeFilter* filter)
{
    if (filter == nullptr)
        return stream;
    GMimeStream* filtered = stream;
    if (!GMIME_IS_STREAM_FILTER(stream)) {
        filtered = g_mime_stream_filter_new(stream);
        g_object_unref(stream);
    }
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), filter);
    g_object_unref(filter);
    return filtered;
}

// GMime's base64 decoder drops a final group that lacks its '=' padding, which other readers
// decode: the encoded text gets the padding it misses before it is decoded. Takes over the
// reference.
GMimeStream* WithBase64Padding(GMimeStream* encoded)
{
    std::string text = DrainStream(encoded);
    size_t digits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        if (DraveneStringUtilities::kStandardBase64Alphabet.ValueOf(static_cast<unsigned char>(c)) >= 0)
            ++digits;
    }
    if (digits % 4 > 1)
        text.append(4 - digits % 4, '=');
    return g_mime_stream_mem_new_with_buffer(text.data(), text.size());
}

std::string Windows1252ToUTF8(const std::string& bytes)
{
    const auto encoding = DraveneStringUtilities::EncodingForCodePage(kWindows1252);
    if (!encoding)
        return bytes;
    return DraveneStringUtilities::WideToUTF8(
        DraveneStringUtilities::MultiBytesToUTF16LEBytes(bytes.data(), bytes.size(), encoding));
}

}  // namespace

GMimeStream* GetPartContentStream(GMimePart* part)
{
    if (part == nullptr)
        return nullptr;
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GMimeStream* stream = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (stream == nullptr)
        return nullptr;
    g_mime_stream_reset(stream);
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    switch (encoding) {
    case GMIME_CONTENT_ENCODING_BASE64:
        g_object_ref(stream);
        stream = WithBase64Padding(stream);
        [[fallthrough]];
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE: {
        GMimeStream* filtered = g_mime_stream_filter_new(stream);
        GMimeFilter* decoder = g_mime_filter_basic_new(encoding, FALSE);
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), decoder);
        g_object_unref(decoder);
        if (encoding == GMIME_CONTENT_ENCODING_BASE64)
            g_object_unref(stream);
        return filtered;
    }
    default:
        g_object_ref(stream);
        return stream;
    }
}

std::string GetPartTextUTF8(GMimePart* part, bool crlf)
{
    GMimeStream* stream = GetPartContentStream(part);
    if (stream == nullptr)
        return {};
    const std::string charset = CharsetLabel(part);
    GMimeFilter* converter = nullptr;
    bool guess = charset.empty();
    if (!charset.empty() && g_ascii_strcasecmp(charset.c_str(), "UTF-8") != 0) {
        converter = g_mime_filter_charset_new(charset.c_str(), "UTF-8");
        guess = converter == nullptr;
    }
    std::string text = DrainStream(WithFilter(stream, converter));
    // No usable label: valid UTF-8 stays, anything else is read as the Western Windows code page.
    if (guess && !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        text = Windows1252ToUTF8(text);
    return crlf ? WithCRLF(std::move(text)) : text;
}

std::string GetPartContentAndCharset(GMimePart* part, std::string& charset)
{
    GMimeStream* stream = GetPartContentStream(part);
    if (stream == nullptr)
        return {};
    if (std::string label = CharsetLabel(part); !label.empty())
        charset = label;
    return DrainStream(stream);
}

}  // namespace DraveneMIMEEngineCommon
