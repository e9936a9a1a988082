// One archive contact written into a MAPI contact message: the same properties, from the same
// elements, as its PST form (OLMtoPSTContactConverter), so both agree property by property.
//
// Every MAPI call's result is checked: a value the store refuses with a warning is logged and the
// conversion goes on; a failed call releases what it opened, is logged, and the answer is 2, so
// a contact is never reported converted without its body or picture. The message is not saved.
#pragma once

#include <string>

#include "assets/Asset.h"
#include "converters/olm/OLMMAPITarget.h"
#include "sources/olm/OLMContact.h"

namespace DraveneMIMEEngineCommon {

class OLMtoMAPIContactConverter {
public:
    virtual ~OLMtoMAPIContactConverter() = default;

    // 0 with the contact written into `message`; 2 when a MAPI call failed.
    virtual int Convert(OLMContact& contact, IMessage* message, CancelPtr cancel, LoggerPtr logger);

protected:
    virtual void WriteNote(OLMContact& contact, const std::u16string& overflow, IMessage* message,
                           OLMMAPITarget& target);
    virtual void WritePhoto(OLMContact& contact, IMessage* message, OLMMAPITarget& target);
    void CopyEmailAddresses(OLMContact& contact, IMessage* message, OLMMAPITarget& target, std::u16string& overflow,
                            const std::u16string& displayName);

    LoggerPtr logger_;
};

// Writes `bytes` into the property `tag` of `object` as a stream and commits it; the failure of
// any call is noted in `target`. False when a call failed.
bool WriteOLMPropertyStream(IMAPIProp* object, uint32_t tag, const void* bytes, size_t size, OLMMAPITarget& target);

}  // namespace DraveneMIMEEngineCommon
