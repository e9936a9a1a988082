// Parsing test messages the way the program does: GMime over the stream bridge.
#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <string>

#include "assets/mime/GMimeHandles.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"

namespace VelmoorTest {

inline std::shared_ptr<GMimeMessage> ParseMessage(const std::string& text)
{
    using namespace DraveneMIMEEngineCommon;
    GMimeStream* stream = CreateGMimeStreamOnData(std::make_shared<DVStringData>(std::make_shared<std::string>(text)));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return AdoptGObject(message);
}

// Line ends of a test text turned into CR LF.
inline std::string CRLF(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace VelmoorTest
