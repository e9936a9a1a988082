#include "sources/olm/OLMContact.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/text/VCardText.h"
#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

namespace {

namespace contactelements {

// The contact's elements by number: what GetTagElement answers and the lists below read.
enum Element : int {
    kBusinessStreetAddress, kBusinessCity, kBusinessState, kBusinessZip, kBusinessCountry, kDisplayName,
    kNameSuffix, kFirstName, kBusinessPhone, kHomePhone, kLastName, kBusinessCompany, kBusinessTitle,
    kBusinessDepartment, kBusinessOffice, kMainPhone, kBusinessPhone2, kCellPhone, kPager, kBusinessFax, kHomeFax,
    kAssistantPhone, kHomePhone2, kAnniversary, kBirthday, kInterests, kMiddleName, kTitle, kSpousesName,
    kNickName, kHomeWebPage, kBusinessHomePage, kHomeCity, kHomeCountry, kHomeZip, kHomeState, kHomeStreetAddress,
    kCategoryList, kChildren, kPicture, kNotesPlain, kIMAddressList, kEmailAddressList, kBloodType,
    kAstrologySign, kCustom1, kCustom2, kCustom3, kCustom4, kCustom5, kCustom6, kCustom7, kCustom8, kCustomDate1,
    kCustomDate2, kCustomPhone1, kElementCount
};
// Custom phones past the listed ones are searched for by name.
constexpr int kListedCustomPhones = 8;

constexpr const char* kElementNames[] {
    "OPFContactCopyBusinessStreetAddress", "OPFContactCopyBusinessCity", "OPFContactCopyBusinessState",
    "OPFContactCopyBusinessZip", "OPFContactCopyBusinessCountry", "OPFContactCopyDisplayName",
    "OPFContactCopySetNameSuffix", "OPFContactCopyFirstName", "OPFContactCopyBusinessPhone",
    "OPFContactCopyHomePhone", "OPFContactCopyLastName", "OPFContactCopyBusinessCompany",
    "OPFContactCopyBusinessTitle", "OPFContactCopyBusinessDepartment", "OPFContactCopyBusinessOffice",
    "OPFContactMainPhone", "OPFContactCopyBusinessPhone2", "OPFContactCopyCellPhone", "OPFContactCopyPager",
    "OPFContactCopyBusinessFax", "OPFContactCopyHomeFax", "OPFContactCopyAssistantPhone",
    "OPFContactCopyHomePhone2", "OPFContactCopyAnniversary", "OPFContactCopyBirthday", "OPFContactCopyInterests",
    "OPFContactCopyMiddleName", "OPFContactCopyTitle", "OPFContactCopySpousesName", "OPFContactCopyNickName",
    "OPFContactCopyHomeWebPage", "OPFContactCopyBusinessHomePage", "OPFContactCopyHomeCity",
    "OPFContactCopyHomeCountry", "OPFContactCopyHomeZip", "OPFContactCopyHomeState",
    "OPFContactCopyHomeStreetAddress", "OPFContactCopyCategoryList", "OPFContactCopyChildren",
    "OPFContactAddPicture", "OPFContactCopyNotesPlain", "OPFContactCopyIMAddressList",
    "OPFContactCopyEmailAddressList", "OPFContactCopyBloodType", "OPFContactCopyAstrologySign",
    "OPFContactCopyCustom1Data", "OPFContactCopyCustom2Data", "OPFContactCopyCustom3Data",
    "OPFContactCopyCustom4Data", "OPFContactCustomData5", "OPFContactCustomData6", "OPFContactCustomData7",
    "OPFContactCustomData8", "OPFContactCopyCustomDate1", "OPFContactCopyCustomDate2",
    "OPFContactCopyCustomPhone1", "OPFContactCopyCustomPhone2", "OPFContactCopyCustomPhone3",
    "OPFContactCopyCustomPhone4", "OPFContactCopyCustomPhone5", "OPFContactCopyCustomPhone6",
    "OPFContactCopyCustomPhone7", "OPFContactCopyCustomPhone8"};

static_assert(std::size(kElementNames) == kElementCount + kListedCustomPhones - 1);
static_assert(std::size(kElementNames) <= OLMElementNames::kMostNames);

}  // namespace contactelements

const OLMElementNames& ContactElementNames()
{
    using namespace contactelements;
    static const OLMElementNames names(kElementNames, static_cast<int>(std::size(kElementNames)));
    return names;
}

}  // namespace

OLMContact::OLMContact(pugi::xml_node element, std::shared_ptr<pugi::xml_document> document)
    : IXMLPropertyContainer(element, &ContactElementNames()), document_(std::move(document))
{
}

int OLMContact::GetTagElement(uint32_t tag)
{
    return ElementOfTag(tag);
}

int OLMContact::ElementOfTag(uint32_t tag)
{
    using namespace contactelements;
    switch (tag) {
    case 0x8045:
    case 0x3A29001F: return kBusinessStreetAddress;
    case 0x8046:
    case 0x3A27001F: return kBusinessCity;
    case 0x8047:
    case 0x3A28001F: return kBusinessState;
    case 0x8048:
    case 0x3A2A001F: return kBusinessZip;
    case 0x8049:
    case 0x3A26001F: return kBusinessCountry;
    case 0x0037001F:
    case 0x3001001F: return kDisplayName;
    case 0x3A05001F: return kNameSuffix;
    case 0x3A06001F: return kFirstName;
    case 0x3A08001F: return kBusinessPhone;
    case 0x3A09001F: return kHomePhone;
    case 0x3A11001F: return kLastName;
    case 0x3A16001F: return kBusinessCompany;
    case 0x3A17001F:
    case 0x3A46001F: return kBusinessTitle;
    case 0x3A18001F: return kBusinessDepartment;
    case 0x3A19001F: return kBusinessOffice;
    case 0x3A1A001F: return kMainPhone;
    case 0x3A1B001F: return kBusinessPhone2;
    case 0x3A1C001F: return kCellPhone;
    case 0x3A21001F: return kPager;
    case 0x3A24001F: return kBusinessFax;
    case 0x3A25001F: return kHomeFax;
    case 0x3A2E001F: return kAssistantPhone;
    case 0x3A2F001F: return kHomePhone2;
    case 0x3A410040: return kAnniversary;
    case 0x3A420040: return kBirthday;
    case 0x3A43001F: return kInterests;
    case 0x3A44001F: return kMiddleName;
    case 0x3A45001F: return kTitle;
    case 0x3A48001F: return kSpousesName;
    case 0x3A4F001F: return kNickName;
    case 0x3A50001F: return kHomeWebPage;
    case 0x3A51001F: return kBusinessHomePage;
    case 0x3A59001F: return kHomeCity;
    case 0x3A5A001F: return kHomeCountry;
    case 0x3A5B001F: return kHomeZip;
    case 0x3A5C001F: return kHomeState;
    case 0x3A5D001F: return kHomeStreetAddress;
    default: return -1;
    }
}

std::vector<std::string> OLMContact::GetCategories()
{
    return ReadOLMCategories(CategoryList());
}

pugi::xml_node OLMContact::CategoryList()
{
    using namespace contactelements;
    return Child(kCategoryList);
}

std::vector<std::string> OLMContact::GetChildren()
{
    using namespace contactelements;
    std::vector<std::string> children;
    for (pugi::xml_node child = Child(kChildren).child("string"); child;
         child = child.next_sibling("string"))
        children.emplace_back(child.child_value());
    return children;
}

namespace {

struct OLMLabelledElement {
    int element;
    const char* label;
};

// Fixed names: the lists are read for every contact converted.
namespace ce = contactelements;
constexpr OLMLabelledElement kExtraFields[] {
    {ce::kBloodType, "Blood Type"}, {ce::kAstrologySign, "Astrological Sign"}, {ce::kCustom1, "Custom 1"},
    {ce::kCustom2, "Custom 2"},     {ce::kCustom3, "Custom 3"},                {ce::kCustom4, "Custom 4"},
    {ce::kCustom5, "Custom 5"},     {ce::kCustom6, "Custom 6"},                {ce::kCustom7, "Custom 7"},
    {ce::kCustom8, "Custom 8"}};
constexpr OLMLabelledElement kCustomDates[] {{ce::kCustomDate1, "Date 1"}, {ce::kCustomDate2, "Date 2"}};

// Each list's elements are numbered in a row: a contact that lacks them all is told at once.
constexpr bool InARow(const OLMLabelledElement* list, size_t count)
{
    for (size_t k = 1; k < count; ++k)
        if (list[k].element != list[0].element + static_cast<int>(k))
            return false;
    return true;
}
static_assert(InARow(kExtraFields, std::size(kExtraFields)) && InARow(kCustomDates, std::size(kCustomDates)));
constexpr std::string_view kCustomPhonePrefix = "OPFContactCopyCustomPhone";

}  // namespace

std::map<std::string, std::string> OLMContact::GetExtraFieldsText()
{
    std::map<std::string, std::string> fields;
    if (FiledNoneOf(kExtraFields[0].element, static_cast<int>(std::size(kExtraFields))))
        return fields;
    for (const OLMLabelledElement& field : kExtraFields)
        if (const pugi::xml_node element = Child(field.element))
            fields[field.label] = element.child_value();
    return fields;
}

std::map<std::string, int64_t> OLMContact::GetCustomDates()
{
    std::map<std::string, int64_t> dates;
    if (FiledNoneOf(kCustomDates[0].element, static_cast<int>(std::size(kCustomDates))))
        return dates;
    for (const OLMLabelledElement& date : kCustomDates) {
        int64_t seconds = 0;
        // An unreadable date is left out, never shown as the last second of 1969.
        if (const pugi::xml_node element = Child(date.element);
            element && ParseOLMDateTime(element.child_value(), seconds))
            dates[date.label] = seconds;
    }
    return dates;
}

uint64_t OLMContact::ChildrenExtraAndCustomDateElements()
{
    uint64_t elements = OLMElementBits({contactelements::kChildren});
    for (const OLMLabelledElement& field : kExtraFields)
        elements |= uint64_t {1} << field.element;
    for (const OLMLabelledElement& date : kCustomDates)
        elements |= uint64_t {1} << date.element;
    return elements;
}

std::vector<std::string> OLMContact::GetCustomPhones()
{
    using namespace contactelements;
    // Phone 1, 2, ... up to the first number missing; each the first element of its name.
    std::vector<std::string> phones;
    // Made only past the listed names: the prefix alone is longer than a string holds in place.
    std::string name;
    for (long number = 1;; ++number) {
        pugi::xml_node phone;
        if (number <= kListedCustomPhones) {
            phone = Child(kCustomPhone1 + static_cast<int>(number) - 1);
        } else {
            name.assign(kCustomPhonePrefix);
            name += std::to_string(number);
            phone = Child(name.c_str());
        }
        if (!phone)
            break;
        phones.emplace_back(phone.child_value());
    }
    return phones;
}

bool OLMContact::WritePictureBase64(std::ostream& stream)
{
    using namespace contactelements;
    const pugi::xml_node picture = Child(kPicture);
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
    using namespace contactelements;
    const pugi::xml_node picture = Child(kPicture);
    if (!picture)
        return false;
    const std::string_view text = picture.child_value();
    bytes.insert(bytes.end(), text.begin(), text.end());
    return true;
}

std::string OLMContact::GetNotesPlain()
{
    using namespace contactelements;
    return Child(kNotesPlain).child_value();
}

std::string_view OLMContact::NotesPlainText()
{
    using namespace contactelements;
    return RawTextOf(kNotesPlain);
}

void OLMContact::GetText(uint32_t tag, std::string& text, bool escapeForVCard)
{
    text.clear();
    if (GetString(tag, text) && escapeForVCard)
        text = DraveneStringUtilities::FoldLongLines(text);
}

void OLMContact::BuildEmailAddresses()
{
    using namespace contactelements;
    if (emailAddressesRead_)
        return;
    emailAddressesRead_ = true;
    using namespace std::string_view_literals;
    for (const int list : {kIMAddressList, kEmailAddressList}) {
        for (pugi::xml_node child = Child(list).first_child(); child; child = child.next_sibling()) {
            // The three attributes in one pass over the entry's, the first of each name as pugi's
            // attribute(name) finds it.
            const char* address = nullptr;
            const char* typeText = nullptr;
            const char* defaultText = nullptr;
            for (pugi::xml_attribute attribute = child.first_attribute(); attribute;
                 attribute = attribute.next_attribute()) {
                const std::string_view name = attribute.name();
                if (!address && name == "OPFContactEmailAddressAddress"sv)
                    address = attribute.value();
                else if (!typeText && name == "OPFContactEmailAddressType"sv)
                    typeText = attribute.value();
                else if (!defaultText && name == "OPFContactEmailAddressIsDefault"sv)
                    defaultText = attribute.value();
            }
            if (!address)
                continue;
            if (!typeText)
                typeText = "";
            // Nearly every type is one digit: read without the library's parse.
            const int type = typeText[0] >= '0' && typeText[0] <= '9' && typeText[1] == '\0' ? typeText[0] - '0'
                                                                                           : std::atoi(typeText);
            OLMContactEmailAddress entry;
            entry.address = address;
            // As pugi's as_bool: a text that begins with 1, t, T, y or Y.
            const char flag = defaultText ? defaultText[0] : '\0';
            entry.isDefault = flag == '1' || flag == 't' || flag == 'T' || flag == 'y' || flag == 'Y';
            entry.kind = type == 0 ? 0 : type == 1 ? 1 : type == 5 ? 3 : 2;
            emailAddresses_.push_back(entry);
        }
    }
}

const OLMContactEmailAddress* OLMContact::EmailAddressesBegin()
{
    BuildEmailAddresses();
    return emailAddresses_.data();
}

const OLMContactEmailAddress* OLMContact::EmailAddressesEnd()
{
    BuildEmailAddresses();
    return emailAddresses_.data() + emailAddresses_.size();
}

}  // namespace DraveneMIMEEngineCommon
