#include "cloud/OAuthRequestParser.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsControlByte(unsigned char c)
{
    return c <= 31 || c == 127;
}

bool IsSeparatorByte(unsigned char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':': case '\\': case '"':
    case '/': case '[': case ']': case '?': case '=': case '{': case '}': case ' ': case '\t':
        return true;
    default:
        return false;
    }
}

bool IsTokenByte(unsigned char c)
{
    return c >= 32 && c <= 126 && !IsSeparatorByte(c);
}

bool IsDigitByte(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Versions are read only for their form; a long run of digits must not overflow.
void AddDigit(int32_t& number, unsigned char c)
{
    if (number < 100000000)
        number = number * 10 + (c - '0');
}

}  // namespace

OAuthRequestParser::Result OAuthRequestParser::Consume(OAuthHTTPRequest& request, unsigned char c)
{
    switch (state_) {
    case MethodStart:
        if (!IsTokenByte(c))
            return Bad;
        request.method.push_back(static_cast<char>(c));
        state_ = Method;
        return Indeterminate;
    case Method:
        if (c == ' ') {
            state_ = Target;
            return Indeterminate;
        }
        if (!IsTokenByte(c))
            return Bad;
        request.method.push_back(static_cast<char>(c));
        return Indeterminate;
    case Target:
        if (c == ' ') {
            state_ = VersionH;
            return Indeterminate;
        }
        if (IsControlByte(c))
            return Bad;
        request.target.push_back(static_cast<char>(c));
        return Indeterminate;
    case VersionH:
        if (c != 'H')
            return Bad;
        state_ = VersionT1;
        return Indeterminate;
    case VersionT1:
        if (c != 'T')
            return Bad;
        state_ = VersionT2;
        return Indeterminate;
    case VersionT2:
        if (c != 'T')
            return Bad;
        state_ = VersionP;
        return Indeterminate;
    case VersionP:
        if (c != 'P')
            return Bad;
        state_ = VersionSlash;
        return Indeterminate;
    case VersionSlash:
        if (c != '/')
            return Bad;
        request.majorVersion = 0;
        request.minorVersion = 0;
        state_ = MajorStart;
        return Indeterminate;
    case MajorStart:
        if (!IsDigitByte(c))
            return Bad;
        AddDigit(request.majorVersion, c);
        state_ = Major;
        return Indeterminate;
    case Major:
        if (c == '.') {
            state_ = MinorStart;
            return Indeterminate;
        }
        if (!IsDigitByte(c))
            return Bad;
        AddDigit(request.majorVersion, c);
        return Indeterminate;
    case MinorStart:
        if (!IsDigitByte(c))
            return Bad;
        AddDigit(request.minorVersion, c);
        state_ = Minor;
        return Indeterminate;
    case Minor:
        if (c == '\r') {
            state_ = RequestLineLF;
            return Indeterminate;
        }
        if (!IsDigitByte(c))
            return Bad;
        AddDigit(request.minorVersion, c);
        return Indeterminate;
    case RequestLineLF:
        if (c != '\n')
            return Bad;
        state_ = HeaderLineStart;
        return Indeterminate;
    case HeaderLineStart:
        if (c == '\r') {
            state_ = FinalLF;
            return Indeterminate;
        }
        if (!request.headers.empty() && (c == ' ' || c == '\t')) {
            state_ = HeaderContinuation;
            return Indeterminate;
        }
        if (!IsTokenByte(c))
            return Bad;
        request.headers.push_back({std::string(1, static_cast<char>(c)), std::string()});
        state_ = HeaderName;
        return Indeterminate;
    case HeaderContinuation:
        if (c == '\r') {
            state_ = HeaderLineLF;
            return Indeterminate;
        }
        if (c == ' ' || c == '\t')
            return Indeterminate;
        if (IsControlByte(c))
            return Bad;
        request.headers.back().value.push_back(static_cast<char>(c));
        state_ = HeaderValue;
        return Indeterminate;
    case HeaderName:
        if (c == ':') {
            state_ = SpaceBeforeValue;
            return Indeterminate;
        }
        if (!IsTokenByte(c))
            return Bad;
        request.headers.back().name.push_back(static_cast<char>(c));
        return Indeterminate;
    case SpaceBeforeValue:
        if (c != ' ')
            return Bad;
        state_ = HeaderValue;
        return Indeterminate;
    case HeaderValue:
        if (c == '\r') {
            state_ = HeaderLineLF;
            return Indeterminate;
        }
        if (IsControlByte(c))
            return Bad;
        request.headers.back().value.push_back(static_cast<char>(c));
        return Indeterminate;
    case HeaderLineLF:
        if (c != '\n')
            return Bad;
        state_ = HeaderLineStart;
        return Indeterminate;
    case FinalLF:
        return c == '\n' ? Good : Bad;
    }
    return Bad;
}

OAuthRequestParser::Result OAuthRequestParser::Feed(OAuthHTTPRequest& request, const char* bytes, size_t count,
                                                    size_t& used)
{
    used = 0;
    while (used < count) {
        const Result result = Consume(request, static_cast<unsigned char>(bytes[used++]));
        if (result != Indeterminate)
            return result;
    }
    return Indeterminate;
}

}  // namespace DraveneMIMEEngineCommon
