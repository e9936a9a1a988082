// One archive contact written into a PST contact message: names, addresses, work and telephone
// fields, the three e-mail slots and the instant-messaging address, categories and children as
// multi-valued strings, whatever has no property of its own as lines after the notes in the body,
// and the picture as a JPEG contact photo. The folder that created the message saves it.
#pragma once

#include <string>

#include "assets/Asset.h"
#include "converters/olm/OLMPSTTarget.h"
#include "sources/olm/OLMContact.h"

namespace DraveneMIMEEngineCommon {

class OLMtoPSTContactConverter {
public:
    explicit OLMtoPSTContactConverter(PSTContextPtr file);
    virtual ~OLMtoPSTContactConverter() = default;

    // 0 with the contact written into `message`. Errors of the PST layer are thrown.
    virtual int Convert(OLMContact& contact, pstsdk::message& message, CancelPtr cancel, LoggerPtr logger);

protected:
    virtual void WritePhoto(OLMContact& contact, pstsdk::message& message);
    virtual void WriteNote(OLMContact& contact, const std::u16string& overflow, pstsdk::message& message);
    // Fills the e-mail slots; a second address of a kind becomes an overflow line.
    void CopyEmailAddresses(OLMContact& contact, OLMPSTTarget& target, std::u16string& overflow,
                            const std::u16string& displayName);

    PSTContextPtr file_;
    LoggerPtr logger_;
};

}  // namespace DraveneMIMEEngineCommon
