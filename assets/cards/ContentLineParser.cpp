#include "assets/cards/ContentLineParser.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/text/Base64Alphabet.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int kTrue = -1;
constexpr size_t kReleaseAbove = 1024;
constexpr size_t kFirstCapacity = 128;

// The C locale's isspace, without depending on the process locale: bytes from 0x80 up never
// count as white space.
bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return *a == *b;
}

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two digits read as "%X" reads them: a first digit that is not hexadecimal gives 0, a second
// one that is not ends the number after the first.
unsigned char DecodeHexPair(unsigned char first, unsigned char second)
{
    const int high = HexValue(first);
    if (high < 0)
        return 0;
    const int low = HexValue(second);
    if (low < 0)
        return static_cast<unsigned char>(high);
    return static_cast<unsigned char>(high * 16 + low);
}

}  // namespace

ContentLineParser* ContentLineParser::Create()
{
    auto* parser = static_cast<ContentLineParser*>(std::calloc(1, sizeof(ContentLineParser)));
    if (!parser)
        return nullptr;
    parser->lineBreakHeld = kTrue;
    parser->atValueStart = kTrue;
    parser->state = Name;
    parser->lineLimit = kDefaultLineLimit;
    return parser;
}

void ContentLineParser::Free(ContentLineParser* parser)
{
    if (!parser)
        return;
    std::free(parser->text);
    std::free(parser->parameterOffsets);
    std::free(parser->parameters);
    std::free(parser);
}

void ContentLineParser::SetPropertyCallback(ContentLineParser* parser, PropertyCallback callback)
{
    parser->propertyCallback = callback;
}

void ContentLineParser::SetValueCallback(ContentLineParser* parser, ValueCallback callback)
{
    parser->valueCallback = callback;
}

void ContentLineParser::SetUserData(ContentLineParser* parser, void* userData)
{
    parser->userData = userData;
}

void ContentLineParser::SetLineLimit(ContentLineParser* parser, size_t limit)
{
    parser->lineLimit = limit;
}

void ContentLineParser::SetFoldKeepsWhiteSpace(ContentLineParser* parser, bool keep)
{
    parser->foldKeepsWhiteSpace = keep ? kTrue : 0;
}

uint8_t ContentLineParser::DecodeBase64Digit(unsigned char c)
{
    const int value = DraveneStringUtilities::kStandardBase64Alphabet.ValueOf(c);
    return value < 0 ? 255 : static_cast<uint8_t>(value);
}

int ContentLineParser::Feed(ContentLineParser* parser, const char* bytes, size_t length, int final)
{
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (parser->lineBreakHeld) {
            if (c == '\n') {
                // An empty line: it ends whatever was open.
                PutChar(parser, '\n');
                ResetLine(parser);
                continue;
            }
            if (IsSpace(c) && !parser->continuation) {
                // Remembers the fold's white-space byte.
                parser->continuation = c;
                continue;
            }
            parser->lineBreakHeld = 0;
            if (parser->continuation) {
                // Unfolding removes the line break and the one white-space byte after it, so a
                // fold may fall anywhere, even inside a UTF-8 character. vCard 2.1 folds only
                // before white space that belongs to the value: there the byte stays.
                if (parser->state == Value && parser->encoding == QuotedPrintable)
                    parser->qpEscapePending = 0;
                if (parser->foldKeepsWhiteSpace)
                    PutChar(parser, static_cast<unsigned char>(parser->continuation));
            } else {
                PutChar(parser, '\n');
            }
            if (!PutChar(parser, c))
                return 0;
            continue;
        }
        if (c == '\n') {
            parser->lineBreakHeld = kTrue;
            parser->continuation = 0;
            continue;
        }
        if (!PutChar(parser, c))
            return 0;
    }
    if (final)
        PutChar(parser, '\n');
    return kTrue;
}

// Closes the name or parameter text being collected and moves on to `next`.
int ContentLineParser::EndText(ContentLineParser* parser, State next)
{
    if (!AppendChar(parser, '\0'))
        return 0;
    parser->state = next;
    return kTrue;
}

int ContentLineParser::PutChar(ContentLineParser* parser, unsigned char c)
{
    if (parser->valueBroken) {
        // The rest of a line that cannot be delivered is skipped up to its end (folds reach
        // this point as spaces, so every line feed here ends a line).
        if (c == '\n')
            ResetLine(parser);
        return kTrue;
    }
    switch (parser->state) {
    case Name:
        if (c == '\n') {
            ResetLine(parser);
            return kTrue;
        }
        if (IsSpace(c))
            return kTrue;
        if (c == ':')
            return EndPropertyName(parser);
        if (c == ';') {
            return EndText(parser, ParameterStart);
        }
        return AppendChar(parser, static_cast<char>(c));

    case ParameterStart:
        if (c == ':') {
            ResetLine(parser);
            return 0;
        }
        if (IsSpace(c))
            return kTrue;
        if (!AddParameter(parser, parser->length))
            return 0;
        parser->state = ParameterName;
        return AppendChar(parser, static_cast<char>(c));

    case ParameterName:
        if (c == ':')
            return EndPropertyName(parser);
        if (c == ';') {
            return EndText(parser, ParameterStart);
        }
        if (c == '=') {
            return EndText(parser, ParameterValueStart);
        }
        if (IsSpace(c))
            return kTrue;
        return AppendChar(parser, static_cast<char>(c));

    case ParameterValueStart:
        if (c == ':' || c == ';') {
            // An empty value ("TZID=", "X-TITLE=") is a value all the same (RFC 5545 allows it).
            if (parser->parameterCount > 0)
                parser->parameterOffsets[parser->parameterCount - 1].value = parser->length;
            return c == ':' ? EndPropertyName(parser) : EndText(parser, ParameterStart);
        }
        if (IsSpace(c))
            return kTrue;
        if (parser->parameterCount > 0)
            parser->parameterOffsets[parser->parameterCount - 1].value = parser->length;
        parser->state = ParameterValue;
        parser->quoted = c == '"';
        return AppendChar(parser, static_cast<char>(c));

    case ParameterValue:
        if (c == '"')
            parser->quoted = !parser->quoted;
        if (c == '\n') {
            // A line that ends inside its parameters has no value: it is dropped.
            ResetLine(parser);
            return kTrue;
        }
        if (c == '\r')
            return kTrue;
        if ((c == ':' || c == ';') && !parser->quoted && !(c == ';' && parser->escape)) {
            // White space around an unquoted value is not part of it ("TYPE = work :").
            const size_t start =
                parser->parameterCount > 0 ? parser->parameterOffsets[parser->parameterCount - 1].value : parser->length;
            while (parser->length > start && (parser->text[parser->length - 1] == ' ' ||
                                              parser->text[parser->length - 1] == '\t'))
                --parser->length;
            return c == ':' ? EndPropertyName(parser) : EndText(parser, ParameterStart);
        }
        if (c == ';' && !parser->quoted) {
            parser->escape = 0;
            return AppendChar(parser, ';');
        }
        // White space inside a value is part of it ("Ann Smith"); only a quoted value's own
        // characters are never escapes.
        if (parser->quoted && c != '"') {
            parser->escape = 0;
            return AppendChar(parser, static_cast<char>(c));
        }
        if (c == '\\') {
            if (!parser->escape) {
                parser->escape = kTrue;
                return kTrue;
            }
            parser->escape = 0;
            return AppendChar(parser, '\\');
        }
        return AppendChar(parser, static_cast<char>(c));

    case Value:
        if (c == '\n') {
            EndValue(parser);
            return kTrue;
        }
        if (c == '\r')
            return kTrue;
        if (parser->atValueStart && IsSpace(c))
            return kTrue;
        parser->atValueStart = 0;
        if (!parser->valueCallback)
            return kTrue;
        return PutValueChar(parser, c);

    default:
        return 0;
    }
}

int ContentLineParser::PutValueChar(ContentLineParser* parser, unsigned char c)
{
    switch (parser->encoding) {
    case QuotedPrintable:
        if (!parser->qpEscapePending) {
            if (c == '=') {
                parser->qpEscapePending = kTrue;
                std::memset(parser->decodeGroup, 0, sizeof parser->decodeGroup);
                parser->decodeCount = 0;
                return kTrue;
            }
            AppendChar(parser, static_cast<char>(c));
            return parser->valueBroken ? 0 : kTrue;
        }
        if (parser->decodeCount == 0) {
            parser->decodeGroup[0] = c;
            parser->decodeCount = 1;
            return kTrue;
        }
        parser->qpEscapePending = 0;
        parser->decodeCount = 0;
        AppendChar(parser, static_cast<char>(DecodeHexPair(parser->decodeGroup[0], c)));
        return parser->valueBroken ? 0 : kTrue;

    case Base64:
        if (IsSpace(c))
            return kTrue;
        parser->decodeGroup[parser->decodeCount++] = c;
        if (parser->decodeCount < 4)
            return kTrue;
        return DecodeBase64Group(parser);

    default:
        AppendChar(parser, static_cast<char>(c));
        return parser->valueBroken ? 0 : kTrue;
    }
}

int ContentLineParser::DecodeBase64Group(ContentLineParser* parser)
{
    const unsigned char* g = parser->decodeGroup;
    const uint8_t d0 = DecodeBase64Digit(g[0]);
    const uint8_t d1 = DecodeBase64Digit(g[1]);
    const uint8_t d2 = DecodeBase64Digit(g[2]);
    const uint8_t d3 = DecodeBase64Digit(g[3]);
    bool ok = d0 != 255 && d1 != 255;
    if (ok) {
        AppendChar(parser, static_cast<char>((d0 << 2) | (d1 >> 4)));
        if (g[2] != '=') {
            ok = d2 != 255;
            if (ok) {
                AppendChar(parser, static_cast<char>(((d1 << 4) | (d2 >> 2)) & 0xFF));
                if (g[3] != '=') {
                    ok = d3 != 255;
                    if (ok)
                        AppendChar(parser, static_cast<char>(((d2 << 6) | d3) & 0xFF));
                }
            }
        }
    }
    parser->decodeCount = 0;
    if (!ok) {
        // A value with a hole in it is not delivered: the rest of its line is skipped.
        parser->valueBroken = kTrue;
        return 0;
    }
    return parser->valueBroken ? 0 : kTrue;
}

int ContentLineParser::EndPropertyName(ContentLineParser* parser)
{
    if (parser->propertyCallback) {
        if (!AppendChar(parser, '\0'))
            return 0;
        const size_t needed = parser->parameterCount + 1;
        if (needed > parser->parameterPointerCapacity) {
            size_t capacity = parser->parameterPointerCapacity ? parser->parameterPointerCapacity : 8;
            while (capacity < needed)
                capacity *= 2;
            void* grown = std::realloc(parser->parameters, capacity * sizeof(Parameter));
            if (!grown) {
                ResetLine(parser);
                return 0;
            }
            parser->parameters = static_cast<Parameter*>(grown);
            parser->parameterPointerCapacity = capacity;
        }
        int encoding = parser->encoding;
        for (size_t i = 0; i < parser->parameterCount; ++i) {
            const ParameterOffsets& offsets = parser->parameterOffsets[i];
            Parameter& parameter = parser->parameters[i];
            parameter.name = parser->text + offsets.name;
            parameter.value = offsets.value ? parser->text + offsets.value : nullptr;
            // vCard 2.1 writes the encoding as a bare parameter name.
            const char* tested = EqualsIgnoringCase(parameter.name, "ENCODING") ? parameter.value : parameter.name;
            if (!tested)
                continue;
            if (EqualsIgnoringCase(tested, "QUOTED-PRINTABLE"))
                encoding = QuotedPrintable;
            else if (EqualsIgnoringCase(tested, "BASE64"))
                encoding = Base64;
            else if (EqualsIgnoringCase(tested, "8BIT"))
                encoding = EightBit;
        }
        parser->encoding = encoding;
        parser->parameters[parser->parameterCount] = Parameter {nullptr, nullptr};
        parser->propertyCallback(parser->userData, parser->text, parser->parameters);
    }
    parser->length = 0;
    parser->state = Value;
    return kTrue;
}

void ContentLineParser::EndValue(ContentLineParser* parser)
{
    if (!parser->valueCallback) {
        ResetLine(parser);
        return;
    }
    if (parser->encoding == Base64 && parser->decodeCount > 0) {
        // Completes the last group with padding. One leftover character carries no whole byte
        // and is dropped; a group that cannot be decoded drops the value.
        if (parser->decodeCount == 1) {
            parser->decodeCount = 0;
        } else {
            while (parser->decodeCount < 4)
                parser->decodeGroup[parser->decodeCount++] = '=';
            DecodeBase64Group(parser);
        }
        if (parser->valueBroken) {
            ResetLine(parser);
            return;
        }
    }
    if (parser->encoding == QuotedPrintable && parser->qpEscapePending) {
        // A soft line break: the value goes on with the next line.
        parser->qpEscapePending = 0;
        parser->decodeCount = 0;
        return;
    }
    if (parser->length > 0)
        parser->valueCallback(parser->userData, parser->text, parser->length);
    parser->valueCallback(parser->userData, nullptr, 0);
    ResetLine(parser);
}

void ContentLineParser::ResetLine(ContentLineParser* parser)
{
    parser->length = 0;
    parser->state = Name;
    if (parser->capacity > kReleaseAbove) {
        std::free(parser->text);
        parser->text = nullptr;
        parser->capacity = 0;
    }
    parser->atValueStart = kTrue;
    parser->parameterCount = 0;
    parser->escape = 0;
    parser->quoted = 0;
    parser->encoding = None;
    parser->qpEscapePending = 0;
    std::memset(parser->decodeGroup, 0, sizeof parser->decodeGroup);
    parser->decodeCount = 0;
    parser->valueBroken = 0;
}

int ContentLineParser::AppendChar(ContentLineParser* parser, char c)
{
    if (parser->length >= parser->capacity) {
        if (parser->length >= parser->lineLimit) {
            // Longer than any line we accept: the line is dropped whole.
            parser->valueBroken = kTrue;
            return 0;
        }
        // Doubling keeps a multi-megabyte inline photo linear.
        size_t capacity = parser->capacity < kFirstCapacity ? kFirstCapacity : parser->capacity * 2;
        if (capacity > parser->lineLimit)
            capacity = parser->lineLimit;
        void* grown = std::realloc(parser->text, capacity);
        if (!grown) {
            // Without memory the line cannot be delivered whole: it is dropped, not cut.
            std::free(parser->text);
            parser->text = nullptr;
            parser->capacity = 0;
            parser->length = 0;
            parser->valueBroken = kTrue;
            return 0;
        }
        parser->text = static_cast<char*>(grown);
        parser->capacity = capacity;
    }
    parser->text[parser->length++] = c;
    return kTrue;
}

int ContentLineParser::AddParameter(ContentLineParser* parser, size_t nameOffset)
{
    if (parser->parameterCount >= parser->parameterCapacity) {
        size_t capacity = parser->parameterCapacity ? parser->parameterCapacity * 2 : 8;
        void* grown = std::realloc(parser->parameterOffsets, capacity * sizeof(ParameterOffsets));
        if (!grown)
            return 0;
        parser->parameterOffsets = static_cast<ParameterOffsets*>(grown);
        parser->parameterCapacity = capacity;
    }
    parser->parameterOffsets[parser->parameterCount++] = ParameterOffsets {nameOffset, 0};
    return kTrue;
}

}  // namespace DraveneMIMEEngineCommon
