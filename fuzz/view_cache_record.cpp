// Any text read as a view-cache record, written again and read back gives the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log/GlobalLog.h"
#include "stores/viewcache/records/DVViewCacheMessageWriter.h"

using namespace DraveneMIMEEngineCommon;

namespace {

template <class Record>
void CheckRoundTrip(const std::string& text)
{
    int64_t rowId = 0;
    Record first;
    DVViewCacheMessageWriter::DeSerialize(text, rowId, first);
    const std::string written = DVViewCacheMessageWriter::Serialize(first, rowId);
    int64_t againRowId = -1;
    Record again;
    DVViewCacheMessageWriter::DeSerialize(written, againRowId, again);
    if (!(again == first) || againRowId != rowId || written.empty() || written[0] != '<')
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;  // the unknown-recipient lines would only slow the run
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip<ViewCacheEmailRecord>(text);
    CheckRoundTrip<ViewCacheContactRecord>(text);
    CheckRoundTrip<ViewCacheCalendarRecord>(text);
    return 0;
}
