// One archive contact as a vCard 3.0. The flavour decides where the fields go that vCard has no
// property for: 1 Address Book item pairs, 2 Outlook's X- properties, 3 (backups) the note text
// with the children kept as X-CHILDREN, any other value the note text.
//
// Every value passes through the shared card-text forms, so text from the archive never starts a
// content line of its own, and the same contact gives the same card (its UID comes from the
// contact's own text).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "assets/Asset.h"
#include "sources/olm/OLMContact.h"

namespace DraveneStringUtilities {
class TextWriter;
}

namespace DraveneMIMEEngineCommon {

class OLMContactToVCFConverter {
public:
    explicit OLMContactToVCFConverter(int32_t flavour);
    virtual ~OLMContactToVCFConverter() = default;

    // 0 with the card written to `out`; nothing is written otherwise.
    virtual int Convert(std::ostream& out, OLMContact& contact, CancelPtr cancel, LoggerPtr logger);

protected:
    virtual void WriteNote(DraveneStringUtilities::TextWriter& card, OLMContact& contact,
                           const std::string& noteItems);
    virtual void WritePhoto(DraveneStringUtilities::TextWriter& card, OLMContact& contact);

    int32_t flavour_;
    LoggerPtr logger_;
};

}  // namespace DraveneMIMEEngineCommon
