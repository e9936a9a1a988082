#include "assets/mime/HeaderSeparator.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "assets/mime/MimeLimits.h"
#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsFieldNameByte(uint8_t c)
{
    return c >= 0x21 && c <= 0x7E && c != ':';
}

// The length of the field name when the line is a field: a name of printable ASCII, optional
// blanks (obsolete syntax), then a colon. 0 otherwise.
size_t HeaderFieldName(const uint8_t* line, size_t length)
{
    size_t at = 0;
    while (at < length && IsFieldNameByte(line[at]))
        ++at;
    const size_t name = at;
    if (name == 0)
        return 0;
    while (at < length && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at < length && line[at] == ':' ? name : 0;
}

bool IsHeaderField(const uint8_t* line, size_t length)
{
    return HeaderFieldName(line, length) > 0;
}

struct Line {
    size_t start = 0;
    size_t length = 0;  // without the line end
    size_t next = 0;    // the start of the following line
    bool crlf = false;
};

Line LineAt(const uint8_t* data, size_t size, size_t start)
{
    Line line;
    line.start = start;
    const void* found = std::memchr(data + start, '\n', size - start);
    const size_t end = found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data) : size;
    line.length = end - start;
    line.next = found ? end + 1 : size;
    if (line.length > 0 && data[start + line.length - 1] == '\r') {
        --line.length;
        line.crlf = found != nullptr;
    }
    return line;
}

bool NameIs(const uint8_t* line, size_t nameLength, const char* name)
{
    return nameLength == std::strlen(name) &&
           g_ascii_strncasecmp(reinterpret_cast<const char*>(line), name, nameLength) == 0;
}

// What the header block of one entity says about the text after it.
struct EntityType {
    std::string boundary;  // the boundary of a multipart entity
    bool message = false;  // an attached message written as it is (its body is a message)
};

// The unfolded value of the last field of that name in the header block.
std::string FieldValue(const uint8_t* data, size_t begin, size_t end, const char* name)
{
    std::string value;
    bool inField = false;
    for (size_t at = begin; at < end;) {
        const Line line = LineAt(data, end, at);
        const uint8_t* text = data + line.start;
        if (line.length > 0 && (text[0] == ' ' || text[0] == '\t')) {
            if (inField)
                value.append(reinterpret_cast<const char*>(text), line.length);
        } else {
            const size_t nameLength = HeaderFieldName(text, line.length);
            inField = nameLength > 0 && NameIs(text, nameLength, name);
            if (inField) {
                const auto* colon = static_cast<const uint8_t*>(std::memchr(text, ':', line.length));
                value.assign(reinterpret_cast<const char*>(colon + 1), line.length - static_cast<size_t>(colon + 1 - text));
            }
        }
        at = line.next;
    }
    return value;
}

// Where each field of that name lies in the header block: from its first byte to the start of
// the line after its last continuation, with the line end it was written with.
struct FieldSpan {
    size_t begin = 0;
    size_t end = 0;
    bool crlf = false;
};

std::vector<FieldSpan> FieldSpans(const uint8_t* data, size_t begin, size_t end, const char* name)
{
    std::vector<FieldSpan> spans;
    bool inField = false;
    for (size_t at = begin; at < end;) {
        const Line line = LineAt(data, end, at);
        const uint8_t* text = data + line.start;
        if (line.length > 0 && (text[0] == ' ' || text[0] == '\t')) {
            if (inField)
                spans.back().end = line.next;
        } else {
            const size_t nameLength = HeaderFieldName(text, line.length);
            inField = nameLength > 0 && NameIs(text, nameLength, name);
            if (inField)
                spans.push_back({line.start, line.next, line.crlf});
        }
        at = line.next;
    }
    return spans;
}

EntityType ReadEntityType(const uint8_t* data, size_t begin, size_t end)
{
    EntityType type;
    const std::string value = FieldValue(data, begin, end, "Content-Type");
    if (value.empty())
        return type;
    // The type is the value's first word: one that begins with a letter other than "m" is neither
    // a multipart nor a message, which spares most parts the parser's objects.
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && g_ascii_isalpha(value[first]) && g_ascii_tolower(value[first]) != 'm')
        return type;
    GMimeContentType* parsed = g_mime_content_type_parse(nullptr, value.c_str());
    if (parsed == nullptr)
        return type;
    if (g_mime_content_type_is_type(parsed, "multipart", "*")) {
        const char* boundary = g_mime_content_type_get_parameter(parsed, "boundary");
        if (boundary != nullptr)
            type.boundary = boundary;
    } else if (g_mime_content_type_is_type(parsed, "message", "rfc822")) {
        // Encoded, the body is no message text until it is decoded.
        std::string encoding = FieldValue(data, begin, end, "Content-Transfer-Encoding");
        g_strstrip(encoding.data());
        encoding.resize(std::strlen(encoding.c_str()));
        type.message = encoding.empty() || g_ascii_strcasecmp(encoding.c_str(), "7bit") == 0 ||
                       g_ascii_strcasecmp(encoding.c_str(), "8bit") == 0 ||
                       g_ascii_strcasecmp(encoding.c_str(), "binary") == 0;
    }
    g_object_unref(parsed);
    return type;
}

enum class Delimiter { None, Part, Close };

// "--" + boundary, "--" after it for the closing one, then blanks only (as Python reads them).
Delimiter DelimiterOf(const uint8_t* line, size_t length, const std::string& boundary)
{
    if (length < boundary.size() + 2 || line[0] != '-' || line[1] != '-' ||
        std::memcmp(line + 2, boundary.data(), boundary.size()) != 0)
        return Delimiter::None;
    size_t at = boundary.size() + 2;
    const bool close = length - at >= 2 && line[at] == '-' && line[at + 1] == '-';
    if (close)
        at += 2;
    for (; at < length; ++at) {
        if (line[at] != ' ' && line[at] != '\t')
            return Delimiter::None;
    }
    return close ? Delimiter::Close : Delimiter::Part;
}

struct HeaderScan {
    std::vector<std::pair<size_t, bool>> missing;
    std::vector<FieldSpan> pastDepth;  // Content-Type fields of multiparts nested beyond the bound
    // Past kMaxParsedParts: where the part that holds the rest begins (its header block becomes
    // its content), with its line end, and the boundary lines after it, which the parser must
    // not take for boundaries.
    size_t restAt = 0;
    bool restCrlf = false;
    bool pastPartLimit = false;
    std::vector<size_t> quietedLines;
};

HeaderScan ScanHeaderBlocks(const uint8_t* data, size_t size)
{
    // One pass over the lines. The boundaries of the multiparts that enclose the current line,
    // outermost first; a boundary line of any of them ends the entities inside it.
    HeaderScan scan;
    auto& missing = scan.missing;
    std::vector<std::string> boundaries;
    bool inHeaders = true;
    size_t entityStart = 0;
    bool lastHeaderCrlf = false;
    bool anyHeader = false;

    auto endHeaders = [&](size_t headerEnd) {
        const EntityType type = ReadEntityType(data, entityStart, headerEnd);
        inHeaders = false;
        if (!type.boundary.empty() && boundaries.size() < static_cast<size_t>(kMaxPartDepth)) {
            boundaries.push_back(type.boundary);
        } else if (!type.boundary.empty()) {
            const auto spans = FieldSpans(data, entityStart, headerEnd, "Content-Type");
            scan.pastDepth.insert(scan.pastDepth.end(), spans.begin(), spans.end());
        } else if (type.message && boundaries.size() < static_cast<size_t>(kMaxPartDepth)) {
            return true;  // the body is a message: its own header block follows
        }
        return false;
    };
    auto startEntity = [&](size_t at) {
        inHeaders = true;
        entityStart = at;
        anyHeader = false;
    };

    size_t parts = 0;
    size_t at = 0;
    while (at < size) {
        const Line line = LineAt(data, size, at);
        const uint8_t* text = data + at;

        // Past the part limit only the boundary lines of the multiparts open there matter: each
        // is made text of the part that holds the rest.
        if (scan.pastPartLimit) {
            for (const std::string& boundary : boundaries) {
                if (DelimiterOf(text, line.length, boundary) != Delimiter::None) {
                    scan.quietedLines.push_back(at);
                    break;
                }
            }
            at = line.next;
            continue;
        }

        // A boundary line of an enclosing multipart, in a header block or a body.
        bool delimited = false;
        for (size_t level = boundaries.size(); level-- > 0;) {
            const Delimiter delimiter = DelimiterOf(text, line.length, boundaries[level]);
            if (delimiter == Delimiter::None)
                continue;
            if (delimiter == Delimiter::Part && ++parts > kMaxParsedParts) {
                scan.pastPartLimit = true;
                scan.restAt = line.next;
                scan.restCrlf = line.crlf;
                delimited = true;
                break;
            }
            boundaries.resize(delimiter == Delimiter::Close ? level : level + 1);
            if (delimiter == Delimiter::Part)
                startEntity(line.next);
            else
                inHeaders = false;  // the epilogue, part of the enclosing body
            delimited = true;
            break;
        }
        if (delimited) {
            at = line.next;
            continue;
        }
        if (!inHeaders) {
            if (boundaries.empty())
                break;  // a body outside every multipart: nothing more to look for
            at = line.next;
            continue;
        }
        if (line.length == 0) {
            if (endHeaders(at))
                startEntity(line.next);
            at = line.next;
            continue;
        }
        const bool continuation = anyHeader && (text[0] == ' ' || text[0] == '\t');
        const bool mboxFrom = at == 0 && line.length >= 5 && std::memcmp(text, "From ", 5) == 0;
        if (continuation || mboxFrom || IsHeaderField(text, line.length)) {
            anyHeader = true;
            lastHeaderCrlf = line.crlf;
            at = line.next;
            continue;
        }
        // Text where a field belongs: the body starts here, without its empty line. The line end
        // is that of the last field, or of this line when the entity has no fields.
        missing.emplace_back(at, anyHeader ? lastHeaderCrlf : line.crlf);
        if (endHeaders(at))
            startEntity(at);
        // The line itself is read again as the first line of the body (or of the message).
    }
    return scan;
}

// A change to the parser's copy: `removed` bytes at `at` give way to `inserted`.
struct Edit {
    size_t at = 0;
    size_t removed = 0;
    std::string inserted;
};

std::shared_ptr<std::vector<uint8_t>> Edited(const std::shared_ptr<std::vector<uint8_t>>& content, std::vector<Edit> edits)
{
    if (edits.empty())
        return content;
    // A separator put in where a replaced field ends goes after the replacement.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    auto patched = std::make_shared<std::vector<uint8_t>>();
    patched->reserve(content->size() + 64 * edits.size());
    size_t copied = 0;
    for (const Edit& edit : edits) {
        patched->insert(patched->end(), content->begin() + static_cast<std::ptrdiff_t>(copied),
                        content->begin() + static_cast<std::ptrdiff_t>(edit.at));
        patched->insert(patched->end(), edit.inserted.begin(), edit.inserted.end());
        copied = edit.at + edit.removed;
    }
    patched->insert(patched->end(), content->begin() + static_cast<std::ptrdiff_t>(copied), content->end());
    return patched;
}

std::vector<Edit> SeparatorEdits(const HeaderScan& scan)
{
    std::vector<Edit> edits;
    for (const auto& [at, crlf] : scan.missing)
        edits.push_back({at, 0, crlf ? "\r\n" : "\n"});
    return edits;
}

}  // namespace

std::vector<std::pair<size_t, bool>> FindMissingSeparators(const uint8_t* data, size_t size)
{
    return ScanHeaderBlocks(data, size).missing;
}

std::shared_ptr<std::vector<uint8_t>> WithHeaderSeparator(const std::shared_ptr<std::vector<uint8_t>>& content)
{
    if (!content)
        return content;
    return Edited(content, SeparatorEdits(ScanHeaderBlocks(content->data(), content->size())));
}

std::shared_ptr<std::vector<uint8_t>> PreparedForParser(const std::shared_ptr<std::vector<uint8_t>>& content)
{
    if (!content)
        return content;
    const HeaderScan scan = ScanHeaderBlocks(content->data(), content->size());
    std::vector<Edit> edits = SeparatorEdits(scan);
    // The parser compares every line with the boundary of each enclosing multipart, so deep
    // nesting costs the square of its depth. Past the bound a multipart is read as one opaque
    // part: its text, the parts inside it included, is that part's content.
    for (const FieldSpan& field : scan.pastDepth)
        edits.push_back({field.begin, field.end - field.begin,
                         std::string(kOpaqueContentType) + (field.crlf ? "\r\n" : "\n")});
    if (scan.pastPartLimit) {
        DV_LOG(DraveneCommon::LogError,
               "%s WARNING: MIME : the message has more than %zu parts; the parts after them are read as one part\n",
               kMaxParsedParts);
        const char* eol = scan.restCrlf ? "\r\n" : "\n";
        edits.push_back({scan.restAt, 0, std::string(kOpaqueContentType) + eol + eol});
        for (const size_t line : scan.quietedLines)
            edits.push_back({line, 0, " "});
    }
    return Edited(content, std::move(edits));
}

}  // namespace DraveneMIMEEngineCommon
