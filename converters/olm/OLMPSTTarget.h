// The PST side of the archive items' copy helpers: named ids from the open file's name map
// (created when new), values through the message's writers. Nothing is saved here; the folder
// that created the message saves it.
#pragma once

#include <memory>

#include "assets/Asset.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

class OLMPSTTarget : public IOLMPSTTarget {
public:
    // The message must belong to `file`. Errors of the PST layer are thrown, as its writers do.
    OLMPSTTarget(pstsdk::message& message, PSTContextPtr file);

    uint16_t LookupOrAddNamedProperty(uint16_t lid, const OLMPropertySet& propertySet) override;
    void WriteBool(uint32_t tag, bool value) override;
    void WriteLong(uint32_t tag, int32_t value) override;
    void WriteString(uint32_t tag, const std::u16string& value) override;
    // PT_SYSTIME values are Unix seconds; PT_I8 values are written as they are.
    void WriteInt64(uint32_t tag, int64_t value) override;

    pstsdk::message& Message() { return message_; }

private:
    pstsdk::message& message_;
    PSTContextPtr file_;
};

// A property set of the PST layer as the stored bytes the archive items' copy helpers take.
OLMPropertySet OLMPropertySetOf(const pstsdk::guid& set);

}  // namespace DraveneMIMEEngineCommon
