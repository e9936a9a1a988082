// One Outlook contact read through Extended MAPI as a vCard 3.0: names, addresses, phones,
// e-mail addresses, categories, the fields vCard has no property for (as X- lines or as entries
// of the NOTE, by mode), the body as the NOTE, certificates as KEY and the contact photo.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

class MAPIToVCFConverter {
public:
    // `mode` chooses where the fields without a vCard property go: 2 and 3 write X- lines for
    // the personal ones (3 for the business ones as well), every other value note entries.
    explicit MAPIToVCFConverter(int32_t mode);
    virtual ~MAPIToVCFConverter() = default;

    // Writes the card and returns 0. Returns 2 with nothing written when the contact's
    // properties or its named-property ids cannot be read, or when its body or photo is
    // present but cannot be read whole. `uid` (may be null) is written as the UID. The two
    // handles are the caller's and are not used.
    virtual int32_t Convert(std::ostream& out, IMessage* message, const std::string* uid,
                            std::shared_ptr<void> handle1 = nullptr, std::shared_ptr<void> handle2 = nullptr);

private:
    struct Item;
    bool WritePhoto(std::string& card, IMessage* message);
    bool WritePhotoData(std::string& card, IAttach* attachment);
    void WriteCertificates(std::string& card, const SPropValue& certificates);
    bool WriteNote(std::string& card, IMessage* message, const std::string& notes);

    int32_t mode_;
};

}  // namespace DraveneMIMEEngineCommon
