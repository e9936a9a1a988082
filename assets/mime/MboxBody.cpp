#include "assets/mime/MboxBody.h"

#include <gmime/gmime.h>

#include <cstring>
#include <string>

#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MessageDates.h"
#include "core/time/MailDates.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"
#include "streams/LineReader.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr char kSynthesizedReceived[] =
    "Received: (Synthesized by Dravene MIME Converter Same as Date. Ignore in case of forensic analysis.); ";

// The line from `start` on begins with ">"s (perhaps none) and "From ".
bool IsFromLine(const char* line, size_t length)
{
    size_t i = 0;
    while (i < length && line[i] == '>')
        ++i;
    return length - i >= 5 && std::memcmp(line + i, "From ", 5) == 0;
}

void QuoteLine(std::string& buffer, size_t start)
{
    if (IsFromLine(buffer.data() + start, buffer.size() - start))
        buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(start), '>');
}

std::shared_ptr<GMimeMessage> ParseHeaderBlock(const std::string& block)
{
    GMimeStream* stream = CreateGMimeStreamOnData(std::make_shared<DVStringData>(std::make_shared<std::string>(block)));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return AdoptGObject(message);
}

}  // namespace

void WriteSynthesizedReceivedHeader(GMimeMessage* message, std::ostream& out)
{
    if (message == nullptr)
        return;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        const char* name = g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i));
        if (name == nullptr)
            continue;
        if (g_ascii_strcasecmp(name, "Received") == 0)
            return;
        if (g_ascii_strcasecmp(name, "Received-SPF") == 0) {
            const int64_t date = GetMessageDate(message);
            if (date != 0)
                out << kSynthesizedReceived << Utilities::FormatRFC2822Date(date, nullptr) << "\n";
            return;
        }
    }
}

bool WriteMessageAsMBOX(const std::shared_ptr<DVDataStreamIn>& input, GMimeMessage* message, std::ostream& out)
{
    if (message != nullptr)
        WriteSynthesizedReceivedHeader(message, out);
    std::string buffer;
    {
        auto handle = LockDataStream(input);
        if (!handle) {
            return true;
        }
        if (auto seekable = CastLockedData<DVDataSeekable>(handle))
            seekable->Seek_UnLocked(0, DVSeekBegin);
        const uint64_t size = handle->GetSize_UnLocked();
        if (size > 0 && size < buffer.max_size())
            buffer.reserve(size + size / 64 + 16);
        DVLineReader reader(handle);
        bool headerBlockSeen = message != nullptr;
        for (bool first = true;; first = false) {
            const size_t start = buffer.size();
            const bool ended = reader.ReadLine(buffer);
            if (first && EnvelopeLineLength(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size()) > 0) {
                buffer.clear();
                if (!ended)
                    break;
                continue;
            }
            if (!ended) {
                // The last line, without a line end; nothing at all when the data is used up.
                if (buffer.size() > start)
                    QuoteLine(buffer, start);
                break;
            }
            if (!headerBlockSeen && buffer.size() == start) {
                headerBlockSeen = true;
                WriteSynthesizedReceivedHeader(ParseHeaderBlock(buffer).get(), out);
            }
            QuoteLine(buffer, start);
            buffer += '\n';
        }
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    return buffer.empty() || buffer.back() == '\n';
}

size_t EnvelopeLineLength(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count < 5 || std::memcmp(bytes, "From ", 5) != 0)
        return 0;
    size_t end = 5;
    while (end < count && (bytes[end] == ' ' || bytes[end] == '\t'))
        ++end;
    if (end < count && bytes[end] == ':')
        return 0;  // the old form of a From field, with blanks before its colon
    while (end < count && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    if (end < count && bytes[end++] == '\r' && end < count && bytes[end] == '\n')
        ++end;
    return end;
}

namespace {

void WriteEntryLines(const uint8_t* bytes, uint64_t count, const std::shared_ptr<DVDataStreamOut>& out, bool unquote)
{
    auto handle = LockDataStream(out);
    if (!handle || (bytes == nullptr && count > 0))
        return;
    const auto* text = reinterpret_cast<const char*>(bytes);
    uint64_t position = 0;
    while (position < count) {
        uint64_t end = position;
        while (end < count && text[end] != '\r' && text[end] != '\n')
            ++end;
        uint64_t lineStart = position;
        if (unquote && text[lineStart] == '>' && IsFromLine(text + lineStart, end - lineStart))
            ++lineStart;
        handle->Write_UnLocked(text + lineStart, end - lineStart);
        if (end == count)
            break;
        handle->Write_UnLocked("\r\n", 2);
        position = end + 1;
        if (text[end] == '\r' && position < count && text[position] == '\n')
            ++position;
    }
}

}  // namespace

void WriteMBOXEntryAsEML(const uint8_t* bytes, uint64_t count, const std::shared_ptr<DVDataStreamOut>& out)
{
    WriteEntryLines(bytes, count, out, true);
}

void WriteLinesAsEML(const uint8_t* bytes, uint64_t count, const std::shared_ptr<DVDataStreamOut>& out)
{
    WriteEntryLines(bytes, count, out, false);
}

void UnquoteMBOXEntry(std::vector<uint8_t>& bytes)
{
    // Only a ">" that begins a line (after CR, LF or at the start) can quote one: the search goes
    // from ">" to ">", and nothing moves until the first quoted line (most messages have none).
    auto* text = reinterpret_cast<char*>(bytes.data());
    const size_t count = bytes.size();
    size_t kept = 0;
    size_t copied = 0;
    for (size_t at = 0; at < count;) {
        const auto* found = static_cast<const char*>(std::memchr(text + at, '>', count - at));
        if (found == nullptr)
            break;
        const auto quote = static_cast<size_t>(found - text);
        at = quote + 1;
        if (quote != 0 && text[quote - 1] != '\n' && text[quote - 1] != '\r')
            continue;
        // The ">"s and "From " hold no line end: the rest of the entry bounds the look as well as
        // the line's end would.
        if (!IsFromLine(text + quote, count - quote))
            continue;
        std::memmove(text + kept, text + copied, quote - copied);
        kept += quote - copied;
        copied = quote + 1;
    }
    if (copied != 0) {
        std::memmove(text + kept, text + copied, count - copied);
        bytes.resize(kept + count - copied);
    }
}

}  // namespace DraveneMIMEEngineCommon
