// Record lists, recipient lists and the mail-address entries inside them, in either layout.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "fuzz/OLKFuzzing.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKLists.h"
#include "sources/olk/OLKMessage.h"
#include "streams/ContainerData.h"

using namespace olkintp;
using namespace DraveneMIMEEngineCommon;

namespace {

// Reads the same value as three kinds of list in turn, whatever it really holds, so at least some
// readers meet data not laid out for them.
template <int V>
void ReadOLKFuzzLists(const OLKWrappedDataPtr& value)
{
    for (const auto& attachment : ReadOLKRecordList<OLKAttachment<V>>(value)) {
        std::u16string name;
        std::string cid;
        OLKAttachmentGetName(*attachment, name);
        OLKAttachmentGetContentId(*attachment, cid);
    }
    // V is spelled out in the calls below because it cannot be deduced through a type nested in
    // OLKCalenderEvent<V>.
    for (const auto& attendee : ReadOLKRecordList<typename OLKCalenderEvent<V>::OLKAttendee>(value)) {
        OLKAttendeeGetAddress<V>(*attendee);
        OLKAttendeeGetName<V>(*attendee);
        OLKAttendeeGetType<V>(*attendee);
    }
    for (const auto& address : ReadOLKRecipientList<OLKMailAddress<V>>(value)) {
        std::string text;
        std::u16string name;
        address->GetAddress(text);
        address->GetName(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A set bit means the old layout, which is V = 0, the reverse of the numbering one might
    // expect from the bit.
    const bool old = (data[0] & 1) != 0;
    DraveneCommon::LogLevel.store(600);
    // Copies the input after the selector byte; an input of one byte gives an empty stream.
    auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
    std::shared_ptr<DVDataReadable> stream = std::make_shared<DVContainerData<std::vector<uint8_t>>>(bytes);
    const OLKWrappedDataPtr value = MakeOLKWrappedData(LockDataStream(stream), old);
    // The template argument has to match the flag given to MakeOLKWrappedData above.
    if (old)
        ReadOLKFuzzLists<0>(value);
    else
        ReadOLKFuzzLists<1>(value);
    return 0;
}
