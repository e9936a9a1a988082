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

#include <boost/container/small_vector.hpp>

#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

struct OLMContactEmailAddress {
    // In place in the contact's document, valid as long as the contact.
    std::string_view address;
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
    // The element that lists the categories; a null node without one.
    pugi::xml_node CategoryList();
    std::vector<std::string> GetChildren();
    // Fields without a place of their own in a vCard or PST item, by label.
    std::map<std::string, std::string> GetExtraFieldsText();
    // The custom dates that read as dates, by label ("Date 1", "Date 2").
    std::map<std::string, int64_t> GetCustomDates();
    std::vector<std::string> GetCustomPhones();
    // The elements GetChildren, GetExtraFieldsText and GetCustomDates read, by bit (1 << number).
    static uint64_t ChildrenExtraAndCustomDateElements();
    // The photo's base64 text in pieces of 72 characters, each followed by "\r\n "; false when
    // the contact has no photo.
    bool WritePictureBase64(std::ostream& stream);
    // Appends the photo's base64 text; false when there is none.
    bool GetPicture(std::vector<uint8_t>& bytes);
    std::string GetNotesPlain();
    // The same text in place, valid as long as the contact's document.
    std::string_view NotesPlainText();
    void GetText(uint32_t tag, std::string& text, bool escapeForVCard);
    const OLMContactEmailAddress* EmailAddressesBegin();
    const OLMContactEmailAddress* EmailAddressesEnd();

private:
    void BuildEmailAddresses();

    std::shared_ptr<pugi::xml_document> document_;
    // Read at the first ask; kept in the contact up to a few, since most contacts hold one or two
    // and a converted card then asked the allocator for a list and for each address.
    boost::container::small_vector<OLMContactEmailAddress, 4> emailAddresses_;
    bool emailAddressesRead_ = false;
};

}  // namespace DraveneMIMEEngineCommon
