// Splits arbitrary bytes as an mbox file, read in blocks of random sizes, and checks the result
// against a plain splitter over the whole buffer: the reading ends, the boundaries are the same,
// and no message holds more than the file did.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "stores/localmail/MBOXMessageReader.h"
#include "tests/stores/localmail/MBOXReferenceSplit.h"
#include "tests/support/TricklingInput.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes choose the read-block sizes.
    std::vector<size_t> steps;
    size_t used = 0;
    while (used < size && used < 4) {
        steps.push_back(1 + data[used] * 5);
        ++used;
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + used, size - used);
    MBOXMessageReader reader(LockDataStream(std::shared_ptr<DVDataStreamIn>(
        std::make_shared<VelmoorTest::TricklingInput>(bytes, steps))));
    std::vector<std::string> messages;
    std::string message;
    size_t total = 0;
    while (reader.Next(message)) {
        total += message.size();
        // Every byte comes from the file; at most one LF is added per line end missing at the end.
        if (message.empty() || total > bytes.size() + 1)
            std::abort();
        messages.push_back(message);
    }
    if (messages != VelmoorLocalMailTest::ReferenceSplit(bytes))
        std::abort();
    return 0;
}
