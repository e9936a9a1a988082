#include "converters/contacts/MAPIToVCFConverter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "converters/contacts/CardText.h"
#include "converters/contacts/ContactCertificates.h"
#include "converters/mail/MAPIMessageReading.h"
#include "core/log/GlobalLog.h"
#include "core/text/AddressFormatting.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/text/UnicodeText.h"
#include "core/time/CivilDates.h"
#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace mapivcf {

using namespace mapiread;

// The contact's own properties, read in one call.
enum Plain : size_t {
    kSubject, kSurname, kGivenName, kMiddleName, kPrefix, kNickname, kGeneration, kCompany, kDepartment, kTitle,
    kProfession, kHomeCity, kHomeCountry, kHomeStreet, kHomePostalCode, kHomeState, kHomePOBox, kOtherCity,
    kOtherCountry, kOtherStreet, kOtherPostalCode, kOtherState, kOtherPOBox, kBusinessPhone, kBusinessPhone2,
    kCompanyMainPhone, kHomePhone, kHomePhone2, kPrimaryPhone, kMobile, kRadio, kCar, kPager, kISDN, kTTY, kTelex,
    kOtherPhone, kCallback, kHomePage, kBusinessPage, kPrimaryFax, kBusinessFax, kHomeFax, kBirthday, kAnniversary,
    kSpouse, kChildren, kHasAttachments, kCertificates, kEmailAddress, kManager, kGender, kAssistant,
    kAssistantPhone, kHobbies, kPreferredBy, kOrgId, kOfficeLocation, kLocation, kKeyword, kLanguage, kGovernmentId,
    kFTPSite, kCustomerId, kAccount, kInitials, kInternetCodePage, kPlainCount
};

const std::vector<ULONG> kPlainTags = {
    0x0037001F, 0x3A11001F, 0x3A06001F, 0x3A44001F, 0x3A45001F, 0x3A4F001F, 0x3A05001F, 0x3A16001F, 0x3A18001F,
    0x3A17001F, 0x3A46001F, 0x3A59001F, 0x3A5A001F, 0x3A5D001F, 0x3A5B001F, 0x3A5C001F, 0x3A5E001F, 0x3A5F001F,
    0x3A60001F, 0x3A63001F, 0x3A61001F, 0x3A62001F, 0x3A64001F, 0x3A08001F, 0x3A1B001F, 0x3A57001F, 0x3A09001F,
    0x3A2F001F, 0x3A1A001F, 0x3A1C001F, 0x3A1D001F, 0x3A1E001F, 0x3A21001F, 0x3A2D001F, 0x3A4B001F, 0x3A2C001F,
    0x3A1F001F, 0x3A02001F, 0x3A50001F, 0x3A51001F, 0x3A23001F, 0x3A24001F, 0x3A25001F, 0x3A420040, 0x3A410040,
    0x3A48001F, 0x3A58101F, 0x0E1B000B, 0x3A701102, 0x3003001F, 0x3A4E001F, 0x3A4D0002, 0x3A30001F, 0x3A2E001F,
    0x3A43001F, 0x3A47001F, 0x3A10001F, 0x3A19001F, 0x3A0D001F, 0x3A0B001F, 0x3A0C001F, 0x3A07001F, 0x3A4C001F,
    0x3A4A001F, 0x3A00001F, 0x3A0A001F, 0x3FDE0003};
static_assert(kPlainCount == 67);

enum Named : size_t {
    kPostalAddressId, kHomeLabel, kWorkLabel, kOtherLabel, kWorkCity, kWorkCountry, kWorkStreet, kWorkPostalCode,
    kWorkState, kWorkPOBox, kEmail1Display, kEmail2Display, kEmail3Display, kIMAddress, kUnused800E, kEmail1Name,
    kEmail1Type, kEmail1Address, kEmail2Name, kEmail2Type, kEmail2Address, kEmail3Name, kEmail3Type, kEmail3Address,
    kKeywords, kBilling, kBirthdayLocal, kAnniversaryLocal
};

const std::vector<NamedProp>& NamedProps()
{
    static const std::vector<NamedProp> names = {
        {&PSETID_Address, 0x8022, nullptr, PT_LONG},      {&PSETID_Address, 0x801A, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x801B, nullptr, PT_UNICODE},   {&PSETID_Address, 0x801C, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x8046, nullptr, PT_UNICODE},   {&PSETID_Address, 0x8049, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x8045, nullptr, PT_UNICODE},   {&PSETID_Address, 0x8048, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x8047, nullptr, PT_UNICODE},   {&PSETID_Address, 0x804A, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x8084, nullptr, PT_UNICODE},   {&PSETID_Address, 0x8094, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x80A4, nullptr, PT_UNICODE},   {&PSETID_Address, 0x8062, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x800E, nullptr, PT_UNICODE},   {&PSETID_Address, 0x8080, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x8082, nullptr, PT_UNICODE},   {&PSETID_Address, 0x8083, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x8090, nullptr, PT_UNICODE},   {&PSETID_Address, 0x8092, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x8093, nullptr, PT_UNICODE},   {&PSETID_Address, 0x80A0, nullptr, PT_UNICODE},
        {&PSETID_Address, 0x80A2, nullptr, PT_UNICODE},   {&PSETID_Address, 0x80A3, nullptr, PT_UNICODE},
        {&PS_PUBLIC_STRINGS, 0, u"Keywords", PT_MV_UNICODE}, {&PSETID_Common, 0x8535, nullptr, PT_UNICODE},
        // The day of a birthday or anniversary as the user entered it (midnight UTC of that
        // day): the other value is the local midnight in UTC, the day before east of Greenwich.
        {&PSETID_Address, 0x80DE, nullptr, PT_SYSTIME},   {&PSETID_Address, 0x80DF, nullptr, PT_SYSTIME},
    };
    return names;
}

// "yyyy-MM-dd" of the day nearest to the time: a date stored as some zone's midnight lies
// within twelve hours of that day's midnight in UTC.
std::string DayText(int64_t time, bool exactDay)
{
    int64_t days = (exactDay ? time : time + 43200);
    days = (days >= 0 ? days : days - 86399) / 86400;
    Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
    date.year = std::clamp<int64_t>(date.year, 0, 9999);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.year), date.month, date.day);
    return text;
}

// The first bytes tell what the picture is; a name's extension may say otherwise.
const char* PhotoType(const std::string& bytes)
{
    const auto starts = [&](const char* magic, size_t length) { return bytes.compare(0, length, magic, length) == 0; };
    if (starts("\xFF\xD8\xFF", 3))
        return "JPEG";
    if (starts("\x89PNG", 4))
        return "PNG";
    if (starts("GIF8", 4))
        return "GIF";
    if (starts("BM", 2))
        return "BMP";
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return "TIFF";
    return nullptr;
}

}  // namespace mapivcf
}  // namespace

// The values of one contact and the card text they go into.
struct MAPIToVCFConverter::Item {
    mapiread::PropSet values;
    mapiread::PropRequest request{mapivcf::kPlainTags};

    bool Has(size_t plain) const { return values.Has(request.Plain(plain)); }
    // The UTF-8 text of a plain property, empty when absent.
    std::string Raw(size_t plain) const { return DraveneStringUtilities::UTF16ToUTF8(values.Text(request.Plain(plain))); }
    std::string Text(size_t plain) const { return CardTextValue(Raw(plain)); }
    size_t At(size_t name) const { return request.Named(name); }
    std::string NamedRaw(size_t name) const
    {
        return At(name) == mapiread::PropRequest::npos ? std::string() : DraveneStringUtilities::UTF16ToUTF8(values.Text(At(name)));
    }
    std::string NamedText(size_t name) const { return CardTextValue(NamedRaw(name)); }
    bool HasNamed(size_t name) const { return At(name) != mapiread::PropRequest::npos && values.Has(At(name)); }
};

MAPIToVCFConverter::MAPIToVCFConverter(int32_t mode) : mode_(mode) {}

int32_t MAPIToVCFConverter::Convert(std::ostream& out, IMessage* message, const std::string* uid,
                                    std::shared_ptr<void>, std::shared_ptr<void>)
{
    using namespace mapivcf;
    if (!message)
        return DraveneCommon::OperationFailed;
    Item item;
    HRESULT resolved = S_OK;
    if (!item.request.Resolve(message, NamedProps(), resolved)) {
        DV_LOG(DraveneCommon::LogError, "%s MAPIToVCFConverter: the named properties of the contact could not be resolved (0x%08X).\n",
               static_cast<unsigned>(resolved));
        return DraveneCommon::OperationFailed;
    }
    if (!item.values.Read(message, item.request.get()))
        return DraveneCommon::OperationFailed;

    std::string card = "BEGIN:VCARD\r\nVERSION:3.0";
    if (uid)
        card += "\r\nUID:" + CardTextValue(*uid);
    const std::string charset = ";CHARSET=UTF-8";

    const std::string n = item.Text(kSurname) + ";" + item.Text(kGivenName) + ";" + item.Text(kMiddleName) + ";" +
                          item.Text(kPrefix) + ";" + item.Text(kGeneration);
    if (n.size() > 4)
        card += "\r\nN" + charset + ":" + n;
    if (const std::string fn = item.Text(kSubject); !fn.empty())
        card += "\r\nFN" + charset + ":" + fn;
    if (const std::string nick = item.Text(kNickname); !nick.empty())
        card += "\r\nNICKNAME" + charset + ":" + nick;

    int32_t preferred = -1;
    if (item.At(kPostalAddressId) != mapiread::PropRequest::npos)
        preferred = item.values.Long(item.At(kPostalAddressId), -1);
    const auto pref = [&](int32_t which) { return preferred == which ? std::string(";TYPE=PREF:") : std::string(":"); };
    const std::string homeBox = item.Text(kHomePOBox);
    const std::string home = homeBox + ";" + homeBox + ";" + item.Text(kHomeStreet) + ";" + item.Text(kHomeCity) +
                             ";" + item.Text(kHomeState) + ";" + item.Text(kHomePostalCode) + ";" +
                             item.Text(kHomeCountry);
    if (home.size() > 6)
        card += "\r\nADR" + charset + ";TYPE=HOME" + pref(0) + home;
    if (const std::string label = item.NamedText(kHomeLabel); label.size() > 6)
        card += "\r\nLABEL" + charset + ";TYPE=HOME" + pref(0) + label;
    const std::string work = item.NamedText(kWorkPOBox) + ";;" + item.NamedText(kWorkStreet) + ";" +
                             item.NamedText(kWorkCity) + ";" + item.NamedText(kWorkState) + ";" +
                             item.NamedText(kWorkPostalCode) + ";" + item.NamedText(kWorkCountry);
    if (work.size() > 6)
        card += "\r\nADR" + charset + ";TYPE=WORK" + pref(1) + work;
    if (const std::string label = item.NamedText(kWorkLabel); label.size() > 6)
        card += "\r\nLABEL" + charset + ";TYPE=WORK" + pref(1) + label;
    const std::string otherBox = item.Text(kOtherPOBox);
    const std::string other = otherBox + ";" + otherBox + ";" + item.Text(kOtherStreet) + ";" + item.Text(kOtherCity) +
                              ";" + item.Text(kOtherState) + ";" + item.Text(kOtherPostalCode) + ";" +
                              item.Text(kOtherCountry);
    if (other.size() > 6)
        card += "\r\nADR;TYPE=X-OTHER" + charset + pref(2) + other;
    if (const std::string label = item.NamedText(kOtherLabel); label.size() > 6)
        card += "\r\nLABEL;TYPE=POSTAL" + charset + pref(2) + label;

    const std::string org = item.Text(kCompany) + ";" + item.Text(kDepartment);
    if (org.size() > 1)
        card += "\r\nORG" + charset + ":" + org;
    if (const std::string title = item.Text(kTitle); !title.empty())
        card += "\r\nTITLE" + charset + ":" + title;
    if (const std::string role = item.Text(kProfession); !role.empty())
        card += "\r\nROLE" + charset + ":" + role;
    const auto day = [&](size_t plain, size_t local, std::string& text) {
        if (item.HasNamed(local))
            text = DayText(item.values.Time(item.At(local)), true);
        else if (item.Has(plain))
            text = DayText(item.values.Time(item.request.Plain(plain)), false);
        return !text.empty();
    };
    if (std::string birthday; day(kBirthday, kBirthdayLocal, birthday))
        card += "\r\nBDAY:" + birthday;

    const std::pair<size_t, const char*> phones[] = {
        {kPrimaryPhone, "PREF"},       {kHomePhone, "HOME"},         {kHomePhone2, "HOME"},
        {kMobile, "CELL"},             {kCar, "X-CAR"},              {kPager, "PAGER"},
        {kISDN, "X-ISDN"},             {kHomeFax, "FAX,HOME"},       {kCompanyMainPhone, "WORK,PREF"},
        {kBusinessPhone, "WORK"},      {kBusinessPhone2, "WORK"},    {kPrimaryFax, "FAX,PREF"},
        {kBusinessFax, "FAX,WORK"},    {kTelex, "X-TELEX"},          {kTTY, "X-TTYTDD"},
        {kCallback, "X-CALLBACK"},     {kRadio, "X-RADIO"},          {kOtherPhone, "X-OTHER"},
        {kAssistantPhone, "X-ASSISTANT"}};
    for (const auto& [index, type] : phones)
        if (const std::string number = item.Text(index); !number.empty())
            card += std::string("\r\nTEL;TYPE=") + type + charset + ":" + number;
    if (const std::string url = item.Text(kHomePage); !url.empty())
        card += "\r\nURL;TYPE=HOME" + charset + ":" + url;
    if (const std::string url = item.Text(kBusinessPage); !url.empty())
        card += "\r\nURL;TYPE=WORK" + charset + ":" + url;

    const size_t slots[3][3] = {{kEmail1Type, kEmail1Address, kEmail1Display},
                                {kEmail2Type, kEmail2Address, kEmail2Display},
                                {kEmail3Type, kEmail3Address, kEmail3Display}};
    for (const auto& slot : slots) {
        std::string accepted;
        const bool typed = item.HasNamed(slot[0]);
        if (!typed || EqualsAsciiIgnoringCase(item.values.Text(item.At(slot[0])), "SMTP")) {
            const std::string address = item.NamedRaw(slot[1]);
            if (DraveneStringUtilities::LooksLikeEmailAddress(address))
                accepted = address;
        }
        if (accepted.empty()) {
            const std::string display = item.NamedRaw(slot[2]);
            if (DraveneStringUtilities::LooksLikeEmailAddress(display))
                accepted = display;
        }
        if (!accepted.empty())
            card += "\r\nEMAIL" + charset + ":" + CardTextValue(accepted);
    }
    if (item.At(kKeywords) != mapiread::PropRequest::npos) {
        std::vector<std::string> categories;
        for (const auto& category : item.values.Texts(item.At(kKeywords)))
            // An empty entry is no category, and a list cannot hold one.
            if (!category.empty())
                categories.push_back(DraveneStringUtilities::UTF16ToUTF8(category));
        if (!categories.empty())
            card += "\r\nCATEGORIES:" + CardTextList(categories);
    }

    // The fields vCard has no property for: X- lines or entries of the note, by mode.
    std::string notes;
    const auto note = [&](const char* label, const std::string& value) {
        if (!notes.empty())
            notes += "\n";
        notes += label;
        notes += value;
    };
    const bool personalLines = mode_ == 2 || mode_ == 3;
    const bool businessLines = mode_ == 3;
    const auto field = [&](bool asLine, const char* property, const char* label, const std::string& raw) {
        if (raw.empty())
            return;
        if (asLine)
            card += std::string("\r\n") + property + charset + ":" + CardTextValue(raw);
        else
            note(label, raw);
    };
    field(personalLines, "X-INTERESTS", "Hobbies : ", item.Raw(kHobbies));
    field(personalLines, "X-ASSISTANT", "Assistant : ", item.Raw(kAssistant));
    if (const SPropValue* gender = item.values.Value(item.request.Plain(kGender))) {
        const char* name = gender->Value.i == 1 ? "FEMALE" : gender->Value.i == 2 ? "MALE" : nullptr;
        if (name && personalLines)
            card += std::string("\r\nX-GENDER:") + name;
        else if (name)
            note("Gender : ", gender->Value.i == 1 ? "Female" : "Male");
    }
    if (std::string anniversary; day(kAnniversary, kAnniversaryLocal, anniversary)) {
        if (personalLines)
            card += "\r\nX-ANNIVERSARY:" + anniversary;
        else
            note("Anniversary : ", anniversary);
    }
    field(personalLines, "X-SPOUSE", "Spouse Name : ", item.Raw(kSpouse));
    if (const std::vector<DVWString> children = item.values.Texts(item.request.Plain(kChildren)); !children.empty()) {
        if (mode_ == 2) {
            for (const auto& child : children)
                card += "\r\nX-CHILD" + charset + ":" + CardTextValue(DraveneStringUtilities::UTF16ToUTF8(child));
        } else if (mode_ == 3) {
            std::vector<std::string> names;
            for (const auto& child : children)
                names.push_back(DraveneStringUtilities::UTF16ToUTF8(child));
            card += "\r\nX-CHILDREN" + charset + ":" + CardTextList(names);
        } else {
            std::string joined;
            for (const auto& child : children)
                joined += (joined.empty() ? "" : ", ") + DraveneStringUtilities::UTF16ToUTF8(child);
            note("Children: ", joined);
        }
    }
    field(personalLines, "X-MANAGER", "Manager : ", item.Raw(kManager));
    field(businessLines, "X-ACCOUNT", "Account : ", item.Raw(kAccount));
    field(businessLines, "X-BILLINGINFO", "Billing Information : ", item.NamedRaw(kBilling));
    field(businessLines, "X-CUSTOMERID", "Customer ID : ", item.Raw(kCustomerId));
    field(businessLines, "X-FTPSITE", "FTP Site : ", item.Raw(kFTPSite));
    field(businessLines, "X-GOVTID", "Government ID Number : ", item.Raw(kGovernmentId));
    field(businessLines, "X-LOCATION", "Location : ", item.Raw(kLocation));
    field(businessLines, "X-OFFICELOCATION", "Office Location : ", item.Raw(kOfficeLocation));
    field(businessLines, "X-ORGID", "Organizational ID Number : ", item.Raw(kOrgId));
    field(businessLines, "X-PREFERREDBYNAME", "Preferred By Name : ", item.Raw(kPreferredBy));

    if (!WriteNote(card, message, notes))
        return DraveneCommon::OperationFailed;
    if (const SPropValue* certificates = item.values.Value(item.request.Plain(kCertificates)))
        WriteCertificates(card, *certificates);
    if (item.Has(kHasAttachments) && !WritePhoto(card, message))
        return DraveneCommon::OperationFailed;
    card += "\r\nEND:VCARD\r\n";
    out.write(card.data(), static_cast<std::streamsize>(card.size()));
    return DraveneCommon::OperationSuccess;
}

bool MAPIToVCFConverter::WriteNote(std::string& card, IMessage* message, const std::string& notes)
{
    using namespace mapivcf;
    std::string bytes;
    const StreamRead read = ReadPropStream(message, PR_BODY_W, bytes);
    if (read == StreamRead::Failed) {
        DV_LOG(DraveneCommon::LogError, "%s MAPIToVCFConverter: the body of the contact could not be read.\n");
        return false;
    }
    std::u16string body;
    body.reserve(bytes.size() / 2);
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
        body += static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1]) << 8);
    std::string text = notes.empty() ? std::string() : notes + "\n";
    text += DraveneStringUtilities::UTF16ToUTF8(body);
    if (!text.empty())
        card += "\r\nNOTE;CHARSET=UTF-8:" + CardTextValue(text);
    return true;
}

void MAPIToVCFConverter::WriteCertificates(std::string& card, const SPropValue& certificates)
{
    const SBinaryArray& list = certificates.Value.MVbin;
    for (ULONG k = 0; list.lpbin && k < list.cValues; ++k)
        AppendCertificateKeys(reinterpret_cast<const uint8_t*>(list.lpbin[k].lpb), list.lpbin[k].lpb ? list.lpbin[k].cb : 0,
                              card);
}

bool MAPIToVCFConverter::WritePhoto(std::string& card, IMessage* message)
{
    using namespace mapivcf;
    static const TagList<4> columns{4, {0x0E210003, 0x37050003, 0x7FFF000B, 0x3703001F}};
    return ForEachAttachment(
        message, columns.get(),
        // The contact's photo, and only data held in the message: a link or an embedded item is
        // no picture.
        [](const PropSet& row) { return row.Bool(2) && row.Long(1, 1) == 1; },
        [&](IAttach* attachment) { return WritePhotoData(card, attachment); },
        "MAPIToVCFConverter: the photo of the contact could not be opened.");
}

bool MAPIToVCFConverter::WritePhotoData(std::string& card, IAttach* attachment)
{
    using namespace mapivcf;
    std::string bytes;
    const StreamRead read = ReadPropStream(attachment, PR_ATTACH_DATA_BIN, bytes);
    if (read == StreamRead::Failed) {
        DV_LOG(DraveneCommon::LogError, "%s MAPIToVCFConverter: the photo of the contact could not be read.\n");
        return false;
    }
    if (bytes.empty())
        return true;
    card += "\r\nPHOTO;ENCODING=B";
    if (const char* type = PhotoType(bytes))
        card += std::string(";TYPE=") + type;
    card += ":";
    AppendBase64Lines(DraveneStringUtilities::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      card);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
