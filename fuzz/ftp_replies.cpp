// Server replies of any shape: the collector keeps only text it was given and finishes at most
// once; the MLST reader looks at the facts of each entry line and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/ftp/FTPReplyCollector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    for (const char* code : {"211", "250"}) {
        DraveneMIMEEngineCommon::FTPReplyCollector collector(code);
        size_t start = 0;
        while (start < reply.size()) {
            size_t end = reply.find('\n', start);
            end = end == std::string::npos ? reply.size() : end + 1;
            collector.AddLine(reply.data() + start, end - start);
            start = end;
        }
        if (collector.Text().size() > reply.size())
            std::abort();
        (void)DraveneMIMEEngineCommon::FTPMLSTEntryType(collector.Text());
    }
    (void)DraveneMIMEEngineCommon::FTPMLSTEntryType(reply);
    return 0;
}
