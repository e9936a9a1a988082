// What every message converter owes its caller, checked on fuzzed input: a failed conversion
// writes nothing, and a message written in EML form is one GMime can read back.
#pragma once

#include <gmime/gmime.h>

#include <cstdlib>
#include <string>

inline void CheckConvertedMessage(int result, const std::string& text, bool mbox)
{
    if (result != 0) {
        if (!text.empty())
            std::abort();
        return;
    }
    if (mbox)
        return;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (parsed == nullptr)
        std::abort();
    g_object_unref(parsed);
}
