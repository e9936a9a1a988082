#include "assets/mime/PartContent.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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
    // A stream that knows its length is read without the string growing on the way.
    if (const gint64 length = g_mime_stream_length(stream); length > 0 && uint64_t(length) < (uint64_t(1) << 32))
        text.reserve(size_t(length));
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

// The characters that are base64 digits, looked up by byte: the padding check reads every byte of
// an attachment.
constexpr auto kBase64Digits = [] {
    std::array<bool, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[c] = DraveneStringUtilities::kStandardBase64Alphabet.ValueOf(static_cast<unsigned char>(c)) >= 0;
    return digits;
}();

// GMime's base64 decoder drops a final group that lacks its '=' padding, which other readers
// decode: the count of '=' the encoded text misses, given to the decoder after it.
size_t Base64PaddingMissing(std::string_view text)
{
    const char* at = text.data();
    const auto* padding = static_cast<const char*>(std::memchr(at, '=', text.size()));
    const char* end = padding != nullptr ? padding : at + text.size();
    size_t digits = 0;
    for (; at != end; ++at)
        digits += kBase64Digits[static_cast<unsigned char>(*at)];
    return digits % 4 > 1 ? 4 - digits % 4 : 0;
}

// The text with the padding it misses, for a decoding stream that reads it as it is.
std::string WithBase64Padding(std::string text)
{
    text.append(Base64PaddingMissing(text), '=');
    return text;
}

// Base64 or quoted-printable decoded in one step into `out`, which holds at least as many bytes
// as the encoded text plus four: the same bytes as GMime's decoding filter gives block by block,
// without the filter stream's copies. The missing base64 padding is decoded after the text, as
// the decoder's state carries over. The count of bytes written.
size_t DecodeAtOnce(std::string_view encoded, size_t padding, GMimeContentEncoding encoding, unsigned char* out)
{
    int state = 0;
    guint32 save = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(encoded.data());
    if (encoding != GMIME_CONTENT_ENCODING_BASE64)
        return g_mime_encoding_quoted_decode_step(in, encoded.size(), out, &state, &save);
    size_t written = g_mime_encoding_base64_decode_step(in, encoded.size(), out, &state, &save);
    if (padding != 0) {
        static const unsigned char kPadding[4] = {'=', '=', '=', '='};
        written += g_mime_encoding_base64_decode_step(kPadding, padding, out + written, &state, &save);
    }
    return written;
}

std::string DecodedAtOnce(std::string_view encoded, size_t padding, GMimeContentEncoding encoding)
{
    std::string decoded(encoded.size() + padding + 4, '\0');
    decoded.resize(DecodeAtOnce(encoded, padding, encoding, reinterpret_cast<unsigned char*>(decoded.data())));
    return decoded;
}

// The part's content stream as it came, still transfer-encoded, positioned at its start; null
// when the part has no content. Not a new reference.
GMimeStream* EncodedContent(GMimePart* part, GMimeContentEncoding& encoding)
{
    GMimeDataWrapper* content = part != nullptr ? g_mime_part_get_content(part) : nullptr;
    GMimeStream* stream = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (stream == nullptr)
        return nullptr;
    g_mime_stream_reset(stream);
    encoding = g_mime_data_wrapper_get_encoding(content);
    return stream;
}

// A new reference to the whole encoded text, read to its end.
std::string EncodedText(GMimeStream* encoded)
{
    g_object_ref(encoded);
    return DrainStream(encoded);
}

// A filter stream decoding the encoded stream as it is read; takes a new reference to it.
GMimeStream* DecodingStream(GMimeStream* encoded, GMimeContentEncoding encoding)
{
    GMimeStream* filtered = g_mime_stream_filter_new(encoded);
    GMimeFilter* decoder = g_mime_filter_basic_new(encoding, FALSE);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), decoder);
    g_object_unref(decoder);
    return filtered;
}

// The same over a copy of the encoded text.
GMimeStream* DecodingStream(std::string_view text, GMimeContentEncoding encoding)
{
    GMimeStream* memory = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeStream* decoding = DecodingStream(memory, encoding);
    g_object_unref(memory);
    return decoding;
}

// The content decoded as it is read, block by block; a new reference. A charset converter reads
// these blocks: a stateful charset such as UTF-7 can read broken input differently when its
// blocks end elsewhere.
GMimeStream* BlockDecodingStream(GMimeStream* encoded, GMimeContentEncoding encoding)
{
    switch (encoding) {
    case GMIME_CONTENT_ENCODING_BASE64: {
        return DecodingStream(WithBase64Padding(EncodedText(encoded)), encoding);
    }
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE:
        return DecodingStream(encoded, encoding);
    default:
        g_object_ref(encoded);
        return encoded;
    }
}

// The whole content with its transfer encoding removed.
std::string DecodedContent(GMimeStream* encoded, GMimeContentEncoding encoding)
{
    switch (encoding) {
    case GMIME_CONTENT_ENCODING_BASE64: {
        const std::string text = EncodedText(encoded);
        return DecodedAtOnce(text, Base64PaddingMissing(text), encoding);
    }
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
        return DecodedAtOnce(EncodedText(encoded), 0, encoding);
    case GMIME_CONTENT_ENCODING_UUENCODE:
        return DrainStream(DecodingStream(encoded, encoding));
    default:
        return EncodedText(encoded);
    }
}

std::string Windows1252ToUTF8(const std::string& bytes)
{
    const auto encoding = DraveneStringUtilities::EncodingForCodePage(kWindows1252);
    if (!encoding)
        return bytes;
    return DraveneStringUtilities::WideToUTF8(
        DraveneStringUtilities::MultiBytesToUTF16LEBytes(bytes.data(), bytes.size(), encoding));
}

// "UTF-16BE" or "UTF-16LE" when the bytes read as UTF-16 text: a byte-order mark, or an even
// count of bytes with NULs in them, most of them on one side of each pair (where ASCII text in
// UTF-16 has its high bytes); "" otherwise.
const char* UTF16Order(std::string_view bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return "UTF-16BE";
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return "UTF-16LE";
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return "";
    size_t evenNuls = 0;
    size_t oddNuls = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? evenNuls : oddNuls);
    const size_t pairs = bytes.size() / 2;
    if (evenNuls * 2 >= pairs && evenNuls > oddNuls * 4)
        return "UTF-16BE";
    if (oddNuls * 2 >= pairs && oddNuls > evenNuls * 4)
        return "UTF-16LE";
    return "";
}

// The UTF-16 text (of the order given) as UTF-8, without its byte-order mark.
std::string UTF16ToUTF8(std::string bytes, const std::string& order)
{
    if (order == "UTF-16BE")
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    size_t skip = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        skip = 2;
    return DraveneStringUtilities::UTF16LEBytesToUTF8(bytes.data() + skip, bytes.size() - skip);
}

}  // namespace

GMimeStream* GetPartContentStream(GMimePart* part)
{
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    GMimeStream* encoded = EncodedContent(part, encoding);
    if (encoded == nullptr)
        return nullptr;
    if (encoding != GMIME_CONTENT_ENCODING_BASE64)
        return BlockDecodingStream(encoded, encoding);
    // The padding check reads the whole text anyway: it is decoded at once into the memory the
    // stream will own, rather than through a filter stream over a copy.
    const std::string text = EncodedText(encoded);
    const size_t padding = Base64PaddingMissing(text);
    if (text.size() + padding > G_MAXUINT - 4)
        return DecodingStream(WithBase64Padding(text), encoding);  // more than a GByteArray holds
    GByteArray* array = g_byte_array_sized_new(static_cast<guint>(text.size() + padding + 4));
    g_byte_array_set_size(array, static_cast<guint>(text.size() + padding + 4));
    g_byte_array_set_size(array, static_cast<guint>(DecodeAtOnce(text, padding, encoding, array->data)));
    return g_mime_stream_mem_new_with_byte_array(array);
}

std::string GetPartTextUTF8(GMimePart* part, bool crlf)
{
    std::optional<CharsetGuess> guess;
    return GetPartTextUTF8(part, crlf, guess);
}

namespace {

// The converter from the part's charset to UTF-8, null for UTF-8 and for a charset that has none;
// `guess` says whether the text's form must be guessed.
GMimeFilter* CharsetConverter(const std::string& charset, bool& guess)
{
    GMimeFilter* converter = nullptr;
    guess = charset.empty();
    if (!charset.empty() && g_ascii_strcasecmp(charset.c_str(), "UTF-8") != 0) {
        converter = g_mime_filter_charset_new(charset.c_str(), "UTF-8");
        guess = converter == nullptr;
    }
    return converter;
}

// No usable label: valid UTF-8 stays, anything else is read as the Western Windows code page;
// a label that names nothing known hides UTF-16 often enough to look for it first.
void ReadAsGuessed(std::string& text, const std::string& charset, std::optional<CharsetGuess>& guessed)
{
    std::string readAs = "UTF-8";
    if (const char* order = charset.empty() ? "" : UTF16Order(text); *order != '\0') {
        readAs = order;
        text = UTF16ToUTF8(std::move(text), readAs);
    } else if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        readAs = "windows-1252";
        text = Windows1252ToUTF8(text);
    }
    if (!charset.empty())
        guessed = CharsetGuess {charset, readAs};
}

// The length of the text without a character that the cut left unfinished at its end.
size_t WholeCharacters(std::string_view text)
{
    size_t end = text.size();
    for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead is further back
        const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (needed > back)
            end = text.size() - back;
        break;
    }
    return end;
}

}  // namespace

std::string GetPartTextUTF8(GMimePart* part, bool crlf, std::optional<CharsetGuess>& guessed)
{
    guessed.reset();
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    GMimeStream* encoded = EncodedContent(part, encoding);
    if (encoded == nullptr)
        return {};
    const std::string charset = CharsetLabel(part);
    bool guess = false;
    GMimeFilter* converter = CharsetConverter(charset, guess);
    std::string text = converter != nullptr ? DrainStream(WithFilter(BlockDecodingStream(encoded, encoding), converter))
                                            : DecodedContent(encoded, encoding);
    if (guess)
        ReadAsGuessed(text, charset, guessed);
    return crlf ? WithCRLF(std::move(text)) : text;
}

std::string GetPartTextUTF8Prefix(GMimePart* part, size_t limit, bool& cut)
{
    cut = false;
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    GMimeStream* encoded = EncodedContent(part, encoding);
    if (encoded == nullptr)
        return {};
    if (const gint64 length = g_mime_stream_length(encoded); length >= 0 && uint64_t(length) <= limit)
        return GetPartTextUTF8(part, false);
    const std::string charset = CharsetLabel(part);
    bool guess = false;
    GMimeFilter* converter = CharsetConverter(charset, guess);
    // Decoded as it is read, base64 too: the whole encoded text is what must not be held.
    GMimeStream* decoding = encoding == GMIME_CONTENT_ENCODING_BASE64 ? DecodingStream(encoded, encoding)
                                                                      : BlockDecodingStream(encoded, encoding);
    GMimeStream* stream = WithFilter(decoding, converter);
    // UTF-16 is cut between whole pairs.
    const size_t wanted = limit & ~size_t(1);
    std::string text;
    text.reserve(wanted);
    char block[16384];
    while (text.size() < wanted && !g_mime_stream_eos(stream)) {
        const ssize_t got = g_mime_stream_read(stream, block, std::min(sizeof block, wanted - text.size()));
        if (got < 0)
            break;
        text.append(block, static_cast<size_t>(got));
    }
    cut = text.size() >= wanted && !g_mime_stream_eos(stream);
    g_object_unref(stream);
    // All of it came within the limit: read again as a whole, the same text as every smaller one
    // (base64 without its final padding decodes differently block by block).
    if (!cut)
        return GetPartTextUTF8(part, false);
    if (cut && (!guess || g_utf8_validate(text.data(), static_cast<gssize>(WholeCharacters(text)), nullptr)))
        text.resize(WholeCharacters(text));
    if (guess) {
        std::optional<CharsetGuess> guessed;
        ReadAsGuessed(text, charset, guessed);
    }
    return text;
}

std::string GetPartContentAndCharset(GMimePart* part, std::string& charset)
{
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    GMimeStream* encoded = EncodedContent(part, encoding);
    if (encoded == nullptr)
        return {};
    if (std::string label = CharsetLabel(part); !label.empty())
        charset = label;
    return DecodedContent(encoded, encoding);
}

}  // namespace DraveneMIMEEngineCommon
