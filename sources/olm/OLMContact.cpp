#include "sources/olm/OLMContact.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/text/VCardText.h"
#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

OLMContact::OLMContact(pugi::xml_node element, std::shared_ptr<pugi::xml_document> document)
    : IXMLPropertyContainer(element), document_(std::move(document))
{
}

const char* OLMContact::GetTagName(uint32_t tag)
{
    switch (tag) {
    case 0x8045:
    case 0x3A29001F: return "OPFContactCopyBusinessStreetAddress";
    case 0x8046:
    case 0x3A27001F: return "OPFContactCopyBusinessCity";
    case 0x8047:
    case 0x3A28001F: return "OPFContactCopyBusinessState";
    case 0x8048:
    case 0x3A2A001F: return "OPFContactCopyBusinessZip";
    case 0x8049:
    case 0x3A26001F: return "OPFContactCopyBusinessCountry";
    case 0x0037001F:
    case 0x3001001F: return "OPFContactCopyDisplayName";
    case 0x3A05001F: return "OPFContactCopySetNameSuffix";
    case 0x3A06001F: return "OPFContactCopyFirstName";
    case 0x3A08001F: return "OPFContactCopyBusinessPhone";
    case 0x3A09001F: return "OPFContactCopyHomePhone";
    case 0x3A11001F: return "OPFContactCopyLastName";
    case 0x3A16001F: return "OPFContactCopyBusinessCompany";
    case 0x3A17001F:
    case 0x3A46001F: return "OPFContactCopyBusinessTitle";
    case 0x3A18001F: return "OPFContactCopyBusinessDepartment";
    case 0x3A19001F: return "OPFContactCopyBusinessOffice";
    case 0x3A1A001F: return "OPFContactMainPhone";
    case 0x3A1B001F: return "OPFContactCopyBusinessPhone2";
    case 0x3A1C001F: return "OPFContactCopyCellPhone";
    case 0x3A21001F: return "OPFContactCopyPager";
    case 0x3A24001F: return "OPFContactCopyBusinessFax";
    case 0x3A25001F: return "OPFContactCopyHomeFax";
    case 0x3A2E001F: return "OPFContactCopyAssistantPhone";
    case 0x3A2F001F: return "OPFContactCopyHomePhone2";
    case 0x3A410040: return "OPFContactCopyAnniversary";
    case 0x3A420040: return "OPFContactCopyBirthday";
    case 0x3A43001F: return "OPFContactCopyInterests";
    case 0x3A44001F: return "OPFContactCopyMiddleName";
    case 0x3A45001F: return "OPFContactCopyTitle";
    case 0x3A48001F: return "OPFContactCopySpousesName";
    case 0x3A4F001F: return "OPFContactCopyNickName";
    case 0x3A50001F: return "OPFContactCopyHomeWebPage";
    case 0x3A51001F: return "OPFContactCopyBusinessHomePage";
    case 0x3A59001F: return "OPFContactCopyHomeCity";
    case 0x3A5A001F: return "OPFContactCopyHomeCountry";
    case 0x3A5B001F: return "OPFContactCopyHomeZip";
    case 0x3A5C001F: return "OPFContactCopyHomeState";
    case 0x3A5D001F: return "OPFContactCopyHomeStreetAddress";
    default: return nullptr;
    }
}

std::vector<std::string> OLMContact::GetCategories()
{
    return ReadOLMCategories(Child("OPFContactCopyCategoryList"));
}

std::vector<std::string> OLMContact::GetChildren()
{
    std::vector<std::string> children;
    for (pugi::xml_node child = Child("OPFContactCopyChildren").child("string"); child;
         child = child.next_sibling("string"))
        children.emplace_back(child.child_value());
    return children;
}

namespace {

struct OLMLabelledElement {
    const char* element;
    const char* label;
};

// Fixed names: the lists are read for every contact converted.
constexpr OLMLabelledElement kExtraFields[] {
    {"OPFContactCopyBloodType", "Blood Type"},   {"OPFContactCopyAstrologySign", "Astrological Sign"},
    {"OPFContactCopyCustom1Data", "Custom 1"},   {"OPFContactCopyCustom2Data", "Custom 2"},
    {"OPFContactCopyCustom3Data", "Custom 3"},   {"OPFContactCopyCustom4Data", "Custom 4"},
    {"OPFContactCustomData5", "Custom 5"},       {"OPFContactCustomData6", "Custom 6"},
    {"OPFContactCustomData7", "Custom 7"},       {"OPFContactCustomData8", "Custom 8"}};
constexpr OLMLabelledElement kCustomDates[] {{"OPFContactCopyCustomDate1", "Date 1"},
                                             {"OPFContactCopyCustomDate2", "Date 2"}};
constexpr std::string_view kCustomPhonePrefix = "OPFContactCopyCustomPhone";

}  // namespace

std::map<std::string, std::string> OLMContact::GetExtraFieldsText()
{
    std::map<std::string, std::string> fields;
    for (const OLMLabelledElement& field : kExtraFields)
        if (const pugi::xml_node element = Child(field.element))
            fields[field.label] = element.child_value();
    return fields;
}

std::map<std::string, int64_t> OLMContact::GetCustomDates()
{
    std::map<std::string, int64_t> dates;
    for (const OLMLabelledElement& date : kCustomDates) {
        int64_t seconds = 0;
        // An unreadable date is left out, never shown as the last second of 1969.
        if (const pugi::xml_node element = Child(date.element);
            element && ParseOLMDateTime(element.child_value(), seconds))
            dates[date.label] = seconds;
    }
    return dates;
}

std::vector<std::string> OLMContact::GetCustomPhones()
{
    // Phone 1, 2, ... up to the first number missing; each the first element of its name.
    std::vector<std::string> phones;
    std::string name(kCustomPhonePrefix);
    for (long number = 1;; ++number) {
        name.resize(kCustomPhonePrefix.size());
        name += std::to_string(number);
        const pugi::xml_node phone = Child(name.c_str());
        if (!phone)
            break;
        phones.emplace_back(phone.child_value());
    }
    return phones;
}

bool OLMContact::WritePictureBase64(std::ostream& stream)
{
    const pugi::xml_node picture = Child("OPFContactAddPicture");
    if (!picture)
        return false;
    const std::string_view text = picture.child_value();
    for (size_t at = 0; at < text.size(); at += 72) {
        stream << text.substr(at, 72);
        stream << "\r\n ";
    }
    return true;
}

bool OLMContact::GetPicture(std::vector<uint8_t>& bytes)
{
    const pugi::xml_node picture = Child("OPFContactAddPicture");
    if (!picture)
        return false;
    const std::string_view text = picture.child_value();
    bytes.insert(bytes.end(), text.begin(), text.end());
    return true;
}

std::string OLMContact::GetNotesPlain()
{
    return Child("OPFContactCopyNotesPlain").child_value();
}

void OLMContact::GetText(uint32_t tag, std::string& text, bool escapeForVCard)
{
    text.clear();
    if (GetString(tag, text) && escapeForVCard)
        text = DraveneStringUtilities::FoldLongLines(text);
}

void OLMContact::BuildEmailAddresses()
{
    if (emailAddresses_)
        return;
    emailAddresses_ = std::make_shared<std::vector<OLMContactEmailAddress>>();
    for (const char* list : {"OPFContactCopyIMAddressList", "OPFContactCopyEmailAddressList"}) {
        for (pugi::xml_node child = Child(list).first_child(); child; child = child.next_sibling()) {
            const pugi::xml_attribute address = child.attribute("OPFContactEmailAddressAddress");
            if (!address)
                continue;
            const int type = std::atoi(child.attribute("OPFContactEmailAddressType").value());
            OLMContactEmailAddress entry;
            entry.address = address.value();
            entry.isDefault = child.attribute("OPFContactEmailAddressIsDefault").as_bool();
            entry.kind = type == 0 ? 0 : type == 1 ? 1 : type == 5 ? 3 : 2;
            emailAddresses_->push_back(std::move(entry));
        }
    }
}

std::vector<OLMContactEmailAddress>::const_iterator OLMContact::EmailAddressesBegin()
{
    BuildEmailAddresses();
    return emailAddresses_->cbegin();
}

std::vector<OLMContactEmailAddress>::const_iterator OLMContact::EmailAddressesEnd()
{
    BuildEmailAddresses();
    return emailAddresses_->cend();
}

}  // namespace DraveneMIMEEngineCommon
