/*
 * Turns what libcurl reports about a transfer into log text in which recognised credentials are
 * replaced by "xxxxx". MaskingDebugCallback receives each piece, MaskDebugText decides by its type
 * whether it is logged, and MaskLines hands header data line by line to MaskLine, which picks the
 * masking. A line is judged by itself except during an AUTHENTICATE exchange, which CurlDebugState
 * remembers from one call to the next. Each handle therefore needs its own state, and lines must
 * be passed in the order they were exchanged.
 */
#include "streams/transfer/CurlDebugLog.h"

#include <cctype>
#include <cstdio>
#include <algorithm>

#include "core/log/GlobalLog.h"

namespace DVTransfer {

namespace {

const char* const kMasked = "xxxxx";

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Keywords after which the rest of a sent line is a credential; the fifth letter tells them
// apart. The earliest in the line, npos when none.
size_t FindCredentialKeyword(const std::string& lowerLine)
{
    // npos is the largest size_t, so std::min passes over keywords that are absent.
    size_t first = std::string::npos;
    for (const char* keyword : {"authorization", "authenticat", "login", "pass "})
        first = std::min(first, lowerLine.find(keyword));
    return first;
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-';
}

bool IsValueEnd(char c)
{
    // White space includes the carriage return, so a value at the end of a line stops before it.
    return c == '&' || c == ';' || c == '#' || std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Values of query parameters and form fields whose names look like secrets.
std::string MaskSecretParameters(const std::string& line)
{
    // Lower-casing keeps the length, so positions found in `line` hold in `lower` too.
    const std::string lower = Lower(line);
    std::string out;
    size_t copied = 0;
    // In "/cb?code=abc&state=1" the first "=" ends the name "code": the text up to and including
    // it is copied, "xxxxx" follows, and `copied` moves to the "&". "state" matches no word, so
    // "&state=1" is copied with the tail.
    for (size_t equals = line.find('='); equals != std::string::npos; equals = line.find('=', equals + 1)) {
        // An "=" inside a value already masked, such as base64 padding, starts no new parameter.
        if (equals < copied)
            continue;
        size_t nameStart = equals;
        while (nameStart > copied && IsNameChar(line[nameStart - 1]))
            --nameStart;
        if (nameStart == equals)
            continue;
        if (nameStart > 0) {
            const char before = line[nameStart - 1];
            // A name counts only at the start of the line or after one of these separators; in
            // "a/token=x" the "/" before it rules it out.
            if (before != '?' && before != '&' && before != ';' && std::isspace(static_cast<unsigned char>(before)) == 0)
                continue;
        }
        const std::string_view name(lower.data() + nameStart, equals - nameStart);
        bool secret = false;
        // Matched anywhere in the name, so "access_token" and "client_secret" are caught as well.
        for (const char* word : {"token", "code", "secret", "password", "passwd"})
            secret = secret || name.find(word) != std::string_view::npos;
        if (!secret)
            continue;
        size_t valueEnd = equals + 1;
        while (valueEnd < line.size() && !IsValueEnd(line[valueEnd]))
            ++valueEnd;
        out.append(line, copied, equals + 1 - copied);
        out += kMasked;
        copied = valueEnd;
    }
    out.append(line, copied, std::string::npos);
    return out;
}

// An IMAP command line "<tag> AUTHENTICATE ...": the client's next lines answer challenges.
bool IsAuthenticateCommand(const std::string& lowerLine)
{
    const size_t space = lowerLine.find(' ');
    if (space == 0 || space == std::string::npos)
        return false;
    const std::string_view rest = std::string_view(lowerLine).substr(space + 1);
    const std::string_view command = "authenticate";
    if (rest.substr(0, command.size()) != command)
        return false;
    // The word must end here, so "authenticated" is not taken for the command.
    return rest.size() == command.size() || std::isspace(static_cast<unsigned char>(rest[command.size()])) != 0;
}

bool StartsWithNoCase(std::string_view line, std::string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only the line is lower-cased: `prefix` must be given in lower case or it never matches.
        if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i])
            return false;
    }
    return true;
}

std::string KeywordReplacement(char fifth)
{
    // The letter is 'o' in "authorization", 'e' in "authenticat" and 'n' in "login"; the space of
    // "pass " falls to the default.
    switch (std::tolower(static_cast<unsigned char>(fifth))) {
    case 'o': return "Authorization: xxxxx";
    case 'e': return "AUTHENTICATE xxxxx";
    case 'n': return "LOGIN xxxxx";
    default: return "PASS xxxxx";
    }
}

// "Name: value" lines whose name says the value is a secret ("X-Api-Token", "X-Client-Secret").
bool IsSecretHeader(const std::string& lowerLine)
{
    const size_t colon = lowerLine.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const std::string_view name(lowerLine.data(), colon);
    // A header name has no spaces, so a command or sentence with a colon further on is not taken
    // for one.
    if (name.find(' ') != std::string_view::npos)
        return false;
    for (const char* word : {"token", "secret", "password", "passwd", "api-key", "apikey"}) {
        if (name.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

// One line without its line feed.
std::string MaskLine(const std::string& line, bool sent, CurlDebugState* state)
{
    if (StartsWithNoCase(line, "set-cookie:"))
        return "Set-Cookie: xxxxx";
    if (StartsWithNoCase(line, "cookie:"))
        return "Cookie: xxxxx";
    if (IsSecretHeader(Lower(line)))
        return line.substr(0, line.find(':')) + ": xxxxx";
    if (!sent) {
        // The server's challenges begin with "+"; anything else ends the exchange.
        if (state != nullptr && state->inAuthentication && !StartsWithNoCase(line, "+"))
            state->inAuthentication = false;
        return MaskSecretParameters(line);
    }
    // Whatever is sent during the exchange answers a challenge, and need not hold any keyword, so
    // the whole line is replaced.
    if (state != nullptr && state->inAuthentication)
        return kMasked;
    const std::string lower = Lower(line);
    const size_t at = FindCredentialKeyword(lower);
    if (at != std::string::npos) {
        if (state != nullptr && IsAuthenticateCommand(lower))
            state->inAuthentication = true;
        // For "a1 AUTHENTICATE PLAIN" the keyword is at 3 and line[7] is 'E', which gives "a1
        // AUTHENTICATE xxxxx". The index stays inside the line because the shortest keywords have
        // five characters.
        return line.substr(0, at) + KeywordReplacement(line[at + 4]);
    }
    return MaskSecretParameters(line);
}

std::string MaskLines(std::string_view data, bool sent, CurlDebugState* state)
{
    std::string out;
    out.reserve(data.size() + 8);
    size_t start = 0;
    while (start < data.size()) {
        const size_t feed = data.find('\n', start);
        const size_t end = feed == std::string_view::npos ? data.size() : feed;
        out += MaskLine(std::string(data.substr(start, end - start)), sent, state);
        // A last piece without a line feed is masked like the others but gets no line feed added.
        if (feed == std::string_view::npos)
            break;
        out += '\n';
        start = feed + 1;
    }
    return out;
}

}  // namespace

std::string MaskDebugText(curl_infotype type, std::string_view data, CurlDebugState* state)
{
    switch (type) {
    case CURLINFO_TEXT: return "* " + std::string(data);
    case CURLINFO_HEADER_IN: return "< " + MaskLines(data, false, state);
    case CURLINFO_HEADER_OUT: return "> " + MaskLines(data, true, state);
    // Bodies and raw TLS data end here, and the empty text tells the callback to write nothing.
    default: return {};
    }
}

int MaskingDebugCallback(CURL* /*handle*/, curl_infotype type, char* data, size_t size, void* state)
{
    if (data == nullptr)
        return 0;
    // libcurl does not end `data` with a null, so the length must travel with it.
    const std::string text = MaskDebugText(type, std::string_view(data, size), static_cast<CurlDebugState*>(state));
    if (text.empty())
        return 0;
    // Loaded once, so the write and the flush reach the same stream even if the log is switched
    // between them.
    FILE* log = DraveneCommon::GlobalLogStream.load();
    std::fwrite(text.data(), 1, text.size(), log);
    std::fflush(log);
    return 0;
}

void InstallMaskingDebugLog(CURL* handle, CurlDebugState* state)
{
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &MaskingDebugCallback);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, state);
    // The level is read now, so a later change reaches this handle only through another call. The
    // values are long because curl_easy_setopt is variadic and reads a long for this option.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, DraveneCommon::LogLevel <= DraveneCommon::LogVerbose ? 1L : 0L);
}

}  // namespace DVTransfer
