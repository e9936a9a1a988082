// Content lines from hostile vCard/iCalendar bytes, fed whole and in uneven blocks; the two
// feeds must agree on what they deliver when neither failed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/cards/ContentLineParser.h"

using DraveneMIMEEngineCommon::ContentLineParser;

namespace {
struct Sink {
    std::string transcript;
};

void OnProperty(void* user, const char* name, const ContentLineParser::Parameter* params)
{
    auto* sink = static_cast<Sink*>(user);
    sink->transcript += name;
    for (; params->name; ++params) {
        sink->transcript += params->name;
        if (params->value)
            sink->transcript += params->value;
    }
}

void OnValue(void* user, const char* bytes, size_t length)
{
    auto* sink = static_cast<Sink*>(user);
    if (bytes)
        sink->transcript.append(bytes, length);
    sink->transcript += '\n';
}

bool Run(const uint8_t* data, size_t size, size_t block, Sink& sink)
{
    ContentLineParser* parser = ContentLineParser::Create();
    if (!parser)
        return false;
    ContentLineParser::SetPropertyCallback(parser, OnProperty);
    ContentLineParser::SetValueCallback(parser, OnValue);
    ContentLineParser::SetUserData(parser, &sink);
    ContentLineParser::SetLineLimit(parser, 1 << 20);
    bool ok = true;
    for (size_t at = 0; at < size; at += block) {
        const size_t n = size - at < block ? size - at : block;
        if (!ContentLineParser::Feed(parser, reinterpret_cast<const char*>(data) + at, n, 0))
            ok = false;
    }
    ContentLineParser::Feed(parser, nullptr, 0, 1);
    ContentLineParser::Free(parser);
    return ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sink whole;
    Sink pieces;
    const bool wholeOk = Run(data, size, size ? size : 1, whole);
    const bool piecesOk = Run(data, size, 7, pieces);
    if (wholeOk && piecesOk && whole.transcript != pieces.transcript)
        std::abort();
    return 0;
}
