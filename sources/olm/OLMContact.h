// One "contact" element of an archive's contact list. The contact shares the list's document, so
// it stays valid however long its folder lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

struct OLMContactEmailAddress {
    std::string address;
    bool isDefault = false;
    int32_t kind = 0;  // 0 work, 1 home, 2 other, 3 instant messaging
};

class OLMContact : public IXMLPropertyContainer {
public:
    OLMContact(pugi::xml_node element, std::shared_ptr<pugi::xml_document> document);

    int GetTagElement(uint32_t tag) override;
    // GetTagElement's answer, the same for every contact: a converter turns its tags into
    // numbers once and reads by number (RawTextOf).
    static int ElementOfTag(uint32_t tag);

    std::vector<std::string> GetCategories();
    std::vector<std::string> GetChildren();
    // Fields without a place of their own in a vCard or PST item, by label.
    std::map<std::string, std::string> GetExtraFieldsText();
    // The custom dates that read as dates, by label ("Date 1", "Date 2").
    std::map<std::string, int64_t> GetCustomDates();
    std::vector<std::string> GetCustomPhones();
    // The photo's base64 text in pieces of 72 characters, each followed by "\r\n "; false when
    // the contact has no photo.
    bool WritePictureBase64(std::ostream& stream);
    // Appends the photo's base64 text; false when there is none.
    bool GetPicture(std::vector<uint8_t>& bytes);
    std::string GetNotesPlain();
    // The same text in place, valid as long as the contact's document.
    std::string_view NotesPlainText();
    void GetText(uint32_t tag, std::string& text, bool escapeForVCard);
    std::vector<OLMContactEmailAddress>::const_iterator EmailAddressesBegin();
    std::vector<OLMContactEmailAddress>::const_iterator EmailAddressesEnd();

private:
    void BuildEmailAddresses();

    std::shared_ptr<pugi::xml_document> document_;
    // Read at the first ask; a plain member, since most items hold few or none.
    std::vector<OLMContactEmailAddress> emailAddresses_;
    bool emailAddressesRead_ = false;
};

}  // namespace DraveneMIMEEngineCommon
