#include "converters/mail/PSTPropertyHelpers.h"

#include <cstring>
#include <memory>

#include <gmime/gmime.h>

#include "core/text/Base64.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/Exceptions.h"
#include "streams/IStreamAdapter.h"
#include "streams/StringEncodingFilter.h"

namespace DraveneMIMEEngineCommon {

namespace {

const pstsdk::property_bag& BagOf(const std::shared_ptr<pstsdk::message>& message)
{
    if (!message)
        throw std::invalid_argument("no message");
    return message->get_property_bag();
}

// The value from the device's position as a readable data stream; with two different encodings,
// through one converter for the whole value, so a character split between two reads stays whole.
class ValueReader {
public:
    ValueReader(const pstsdk::hnid_stream_device& device, const DraveneStringUtilities::TextEncodingRef& from,
                const DraveneStringUtilities::TextEncodingRef& to)
        : input_(device), adapter_(std::make_shared<DVIStreamAdapter>(&input_))
    {
        source_ = adapter_;
        if (from && to && from->CodePage() != to->CodePage())
            source_ = std::make_shared<DVStringEncodingFilter>(adapter_, from, to);
        // A filter reads only while locked; the value is private to this reader.
        source_->Lock();
    }
    ~ValueReader() { source_->Unlock(); }
    ValueReader(const ValueReader&) = delete;
    ValueReader& operator=(const ValueReader&) = delete;
    uint64_t Read(void* buffer, uint64_t count)
    {
        // Fills the buffer unless the value ends, so callers can tell a short read from the end.
        uint64_t got = 0;
        while (got < count) {
            const uint64_t n = source_->Read_UnLocked(static_cast<char*>(buffer) + got, count - got);
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }
    // False once a read met a value the file cannot deliver (a block that fails its check, a
    // missing block): what was read so far is not the value, and must not pass for it.
    bool Whole() const { return !input_.bad(); }

private:
    pstsdk::hnid_istream input_;
    std::shared_ptr<DVIStreamAdapter> adapter_;
    std::shared_ptr<DVDataStreamIn> source_;
};

pstsdk::hnid_stream_device Rewound(pstsdk::hnid_stream_device stream)
{
    stream.seek(0, std::ios_base::beg);
    return stream;
}

// The escapes of property text: line breaks as "\n", ',', ';' and '\' behind a backslash. Keeps
// whether the last byte was a CR, so a CR LF split between two pieces is still one break.
struct TextEscaper {
    bool afterCR = false;
    // Appends the escaped byte; false when the byte is the LF of a CR LF already written.
    bool Escape(unsigned char c, std::string& out)
    {
        const bool wasCR = afterCR;
        afterCR = c == '\r';
        if (c == '\n' && wasCR)
            return false;
        if (c == '\r' || c == '\n') {
            out += "\\n";
        } else {
            if (c == ',' || c == ';' || c == '\\')
                out += '\\';
            out += char(c);
        }
        return true;
    }
};

}  // namespace

int32_t ReadPSTLongProp(std::shared_ptr<pstsdk::message> message, uint32_t tag)
{
    const auto& bag = BagOf(message);
    if (!bag.prop_exists(tag))
        throw pstsdk::key_not_found<unsigned short>(static_cast<unsigned short>(tag >> 16));
    return static_cast<int32_t>(bag.read_4byte_value(tag));
}

DVWString ReadPSTStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag)
{
    const auto& bag = BagOf(message);
    if (!bag.prop_exists(tag))
        throw pstsdk::key_not_found<unsigned short>(static_cast<unsigned short>(tag >> 16));
    return bag.read_string_prop(tag);
}

bool PSTPropExists(std::shared_ptr<pstsdk::message> message, uint32_t tag)
{
    return BagOf(message).prop_exists(tag);
}

void AppendPSTPropText(std::string& out, const pstsdk::const_property_object& object, uint32_t tag,
                       int32_t /*codePage*/, bool escape)
{
    if (!object.prop_exists(tag))
        return;
    const DVWString text = object.read_string_prop(tag);
    if (text.empty())
        return;
    const std::string utf8 = DraveneStringUtilities::WideToUTF8(text);
    if (!escape) {
        out += utf8;
        return;
    }
    TextEscaper escaper;
    for (const char c : utf8) {
        if (c == '\0')
            break;
        escaper.Escape(static_cast<unsigned char>(c), out);
    }
}

bool WritePSTStreamBase64(pstsdk::hnid_stream_device stream, std::ostream& out, const std::string& separator)
{
    constexpr uint64_t kChunk = 57000;
    constexpr uint64_t kLine = 57;
    // Most values are far smaller than a chunk: the buffer takes the value's size, rounded up to
    // whole lines (the stored size only makes it smaller; a longer value is read in more chunks).
    const uint64_t chunkSize = std::min(kChunk, std::max<uint64_t>(1, (stream.size() + kLine - 1) / kLine) * kLine);
    ValueReader reader(Rewound(stream), nullptr, nullptr);
    constexpr size_t kEncodedLine = kLine / 3 * 4;
    // Both buffers are filled before they are read: left uninitialised, they cost no clearing
    // of every value's size.
    const size_t room = size_t(chunkSize / kLine) * (kEncodedLine + separator.size());
    const auto chunk = std::make_unique_for_overwrite<char[]>(size_t(chunkSize));
    const auto lines = std::make_unique_for_overwrite<char[]>(room);
    for (;;) {
        const uint64_t got = reader.Read(chunk.get(), chunkSize);
        // The chunk's lines are encoded straight into the output text (a line is a whole number
        // of groups, so the lines joined are the encoding of the chunk), then written in one
        // piece: every full line ends with the separator, a short last one does not.
        char* at = lines.get();
        for (uint64_t done = 0; done < got; done += kLine) {
            const size_t piece = size_t(std::min(kLine, got - done));
            at = DraveneStringUtilities::Base64EncodeInto(chunk.get() + done, piece, at);
            if (piece == kLine) {
                std::memcpy(at, separator.data(), separator.size());
                at += separator.size();
            }
        }
        out.write(lines.get(), std::streamsize(at - lines.get()));
        if (!out)
            return false;
        if (got < chunkSize)
            return reader.Whole();
    }
}

bool WritePSTStreamQuotedPrintable(pstsdk::hnid_stream_device stream, DraveneStringUtilities::TextEncodingRef from,
                                   std::ostream& out, DraveneStringUtilities::TextEncodingRef to)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::unique_ptr<ValueReader> reader;
    try {
        reader = std::make_unique<ValueReader>(Rewound(stream), from, to);
    } catch (const std::runtime_error&) {
        return false;
    }
    char chunk[2048];
    uint64_t got = reader->Read(chunk, sizeof chunk);
    if (got == 0) {
        if (!reader->Whole())
            return false;
        out << "=0D=0A";
        return bool(out);
    }
    // A line holds at most 75 characters before its soft break's '=', 76 in all.
    constexpr unsigned kMaxLine = 75;
    unsigned line = 0;
    std::string text;
    while (got > 0) {
        text.clear();
        for (uint64_t i = 0; i < got; ++i) {
            const auto c = static_cast<unsigned char>(chunk[i]);
            const bool escaped = c < 33 || c > 126 || c == '=';
            const unsigned width = escaped ? 3 : 1;
            if (line + width > kMaxLine) {
                text += "=\r\n";
                line = 0;
            }
            if (escaped) {
                text += '=';
                text += kHex[c >> 4];
                text += kHex[c & 0xF];
            } else {
                text += char(c);
            }
            line += width;
        }
        out << text;
        if (!out)
            return false;
        got = reader->Read(chunk, sizeof chunk);
    }
    return reader->Whole();
}

bool WritePSTStreamEscapingFrom(pstsdk::hnid_stream_device stream, std::ostream& out)
{
    constexpr uint64_t kChunk = 57000;
    ValueReader reader(Rewound(stream), nullptr, nullptr);
    std::vector<char> chunk(kChunk);
    DraveneStringUtilities::EscapeFromLineState state;
    for (;;) {
        const uint64_t got = reader.Read(chunk.data(), kChunk);
        const bool last = got < kChunk;
        DraveneStringUtilities::EscapeFromLines(chunk.data(), got, last, state, out);
        if (!out)
            return false;
        if (last)
            break;
    }
    out.flush();
    return bool(out) && reader.Whole();
}

bool WritePSTStreamAsText(pstsdk::hnid_stream_device stream, DraveneStringUtilities::TextEncodingRef from,
                          std::ostream& out)
{
    // The blank test looks at the stored bytes, before any conversion.
    {
        ValueReader probe(Rewound(stream), nullptr, nullptr);
        char head[512];
        const uint64_t got = probe.Read(head, sizeof head);
        if (got == 0 || !probe.Whole())
            return false;
        if (got <= 8) {
            bool blank = true;
            for (uint64_t i = 0; i < got; ++i)
                blank = blank && (head[i] == '\0' || head[i] == '\n' || head[i] == '\r');
            if (blank)
                return false;
        }
    }
    std::unique_ptr<ValueReader> reader;
    try {
        reader = std::make_unique<ValueReader>(Rewound(stream), from, DraveneStringUtilities::UTF8Encoding());
    } catch (const std::runtime_error&) {
        return false;
    }
    constexpr unsigned kFoldAt = 75;
    unsigned line = 0;
    TextEscaper escaper;
    char chunk[1024];
    std::string text;
    for (uint64_t got = reader->Read(chunk, sizeof chunk); got > 0; got = reader->Read(chunk, sizeof chunk)) {
        text.clear();
        for (uint64_t i = 0; i < got; ++i) {
            if (line == kFoldAt) {
                text += "\r\n ";
                line = 0;
            }
            if (escaper.Escape(static_cast<unsigned char>(chunk[i]), text))
                ++line;
        }
        out << text;
        if (!out)
            return false;
    }
    return reader->Whole();
}

bool CopyPSTStream(pstsdk::hnid_stream_device stream, std::ostream& out)
{
    return CopyPSTStreamConverted(std::move(stream), nullptr, out, nullptr);
}

bool CopyPSTStreamConverted(pstsdk::hnid_stream_device stream, DraveneStringUtilities::TextEncodingRef from,
                            std::ostream& out, DraveneStringUtilities::TextEncodingRef to)
{
    std::unique_ptr<ValueReader> reader;
    try {
        reader = std::make_unique<ValueReader>(stream, from, to);
    } catch (const std::runtime_error&) {
        return false;
    }
    char chunk[2048];
    for (uint64_t got = reader->Read(chunk, sizeof chunk); got > 0; got = reader->Read(chunk, sizeof chunk)) {
        out.write(chunk, std::streamsize(got));
        if (!out)
            return false;
    }
    return reader->Whole();
}

namespace {

// 1: up to 4 bytes in the entry, 2: 8 bytes, 3: variable size.
int PSTValueForm(uint16_t type)
{
    switch (type) {
    case 0x0002: case 0x0003: case 0x0004: case 0x000A: case 0x000B:
        return 1;
    case 0x0005: case 0x0006: case 0x0007: case 0x0014: case 0x0040:
        return 2;
    default:
        return 3;
    }
}

}  // namespace

bool HasPSTValueOfType(const pstsdk::const_property_object& object, uint32_t tag)
{
    if (tag == 0 || !object.prop_exists(tag))
        return false;
    return PSTValueForm(object.get_prop_type(tag)) == PSTValueForm(uint16_t(tag & 0xFFFF));
}

std::string StripMIMEParameters(std::string value)
{
    const auto semicolon = value.find(';');
    if (semicolon != std::string::npos)
        value.erase(semicolon);
    return value;
}

std::vector<std::pair<DVWString, DVWString>> ParseAddressList(std::string value)
{
    std::vector<std::pair<DVWString, DVWString>> entries;
    InternetAddressList* list = internet_address_list_parse(nullptr, value.c_str());
    if (!list)
        return entries;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        const char* name = internet_address_get_name(address);
        std::string text;
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            text = addr ? addr : "";
        } else {
            char* group = internet_address_to_string(address, nullptr, FALSE);
            text = group ? group : "";
            g_free(group);
        }
        entries.emplace_back(DraveneStringUtilities::UTF8ToWide(name ? name : ""),
                             DraveneStringUtilities::UTF8ToWide(text));
    }
    g_object_unref(list);
    return entries;
}

std::optional<std::vector<std::pair<DVWString, DVWString>>> HeaderAddressList(GMimeObject* object, const char* header)
{
    GMimeHeaderList* headers = object ? g_mime_object_get_header_list(object) : nullptr;
    GMimeHeader* field = headers ? g_mime_header_list_get_header(headers, header) : nullptr;
    const char* raw = field ? g_mime_header_get_raw_value(field) : nullptr;
    if (!raw)
        return std::nullopt;
    return ParseAddressList(raw);
}

}  // namespace DraveneMIMEEngineCommon
