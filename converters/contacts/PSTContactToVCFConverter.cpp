#include "converters/contacts/PSTContactToVCFConverter.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "converters/PSTCategories.h"
#include "converters/PSTItemConversion.h"
#include "converters/contacts/CardText.h"
#include "converters/contacts/ContactCertificates.h"
#include "converters/contacts/ContactPhoto.h"
#include "converters/mail/PSTNamedTags.h"
#include "converters/mail/PSTPropertyHelpers.h"
#include "core/log/GlobalLog.h"
#include "core/text/AddressFormatting.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/time/CivilDates.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/TimeValues.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace pstvcf {

constexpr pstsdk::guid kPSETIDAddress{0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr pstsdk::guid kPSETIDCommon{0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The namespace of the UIDs of PST items: one store's items never share a UID with another's,
// and the same item gets the same UID on every run (the backup finds unchanged cards by content).
constexpr const char* kPSTItemNamespace = "5b1f7c2e-3d4a-5e86-9a0b-71c2d3e4f5a6";

constexpr uint32_t kBody = 0x1000001F;
constexpr uint32_t kMessageCodepage = 0x3FFD0003;
constexpr uint32_t kInternetCodepage = 0x3FDE0003;
constexpr uint32_t kAttachMethod = 0x37050003;
constexpr uint32_t kAttachData = 0x37010102;
constexpr uint32_t kContactPhoto = 0x7FFF000B;
// PidTagUserX509Certificate; found by id, whatever type it is stored with.
constexpr uint32_t kCertificates = 0x3A701102;

// Numeric names of PSETID_Address in the order of the converter's Named enumeration, up to the
// keywords; the billing information follows them in PSETID_Common.
constexpr uint16_t kAddressIds[] = {0x8022, 0x801A, 0x801B, 0x801C, 0x804A, 0x8045, 0x8046,
                                    0x8047, 0x8048, 0x8049, 0x8082, 0x8083, 0x8084, 0x8092,
                                    0x8093, 0x8094, 0x80A2, 0x80A3, 0x80A4};

bool Has(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return HasPSTValueOfType(bag, tag);
}

// The UTF-8 text of a string property, decoded by its stored type; empty when absent.
std::string Raw(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return Has(bag, tag) ? DraveneStringUtilities::WideToUTF8(bag.read_string_prop(tag)) : std::string();
}

std::string Text(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return CardTextValue(Raw(bag, tag));
}

// "yyyy-MM-dd" of the day the user entered, also before 1970; empty (with a log line) for a value that is
// no date of the years 1 to 9999. `localTag` holds that day's midnight in UTC; without it, the day is
// the midnight nearest the instant of `tag`.
std::string DateText(const pstsdk::const_property_object& bag, uint32_t tag, uint32_t localTag)
{
    const bool exactDay = Has(bag, localTag);
    if (exactDay)
        tag = localTag;
    else if (!Has(bag, tag))
        return std::string();
    int64_t seconds = 0;
    try {
        seconds = pstsdk::ReadPSTTimeAsUnixSeconds(bag, tag);
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s PSTContactToVCFConverter: date 0x%08X left out: %s\n", unsigned(tag),
               e.what());
        return std::string();
    }
    // Outlook stores the day as its local midnight in UTC: east of Greenwich that is the evening
    // before. The nearest midnight is the day for every zone within twelve hours of UTC.
    const int64_t shifted = exactDay ? seconds : seconds + 43200;
    const int64_t days = (shifted >= 0 ? shifted : shifted - 86399) / 86400;
    const Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
    if (date.year < 1 || date.year > 9999) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s PSTContactToVCFConverter: date 0x%08X out of range, left out\n",
               unsigned(tag));
        return std::string();
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.year), date.month, date.day);
    return text;
}

bool IsJPEG(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace pstvcf
}  // namespace

PSTContactToVCFConverter::PSTContactToVCFConverter(bool unicode, int32_t codePage)
    : unicode_(unicode), codePage_(codePage != 0 ? codePage : 1252)
{
}

void PSTContactToVCFConverter::ResolveNamedProperties(pstsdk::pst& file)
{
    using namespace pstvcf;
    const PSTNamedTags resolve(file, "PSTContactToVCFConverter");
    for (size_t k = 0; k < std::size(kAddressIds); ++k)
        named_[k] = resolve(pstsdk::named_prop(kPSETIDAddress, kAddressIds[k]), k == kPostalAddressId ? 0x0003 : 0x001F);
    named_[kKeywords] = resolve(pstsdk::named_prop(pstsdk::ps_public_strings, DVWString(u"Keywords")), 0x101F);
    named_[kBilling] = resolve(pstsdk::named_prop(kPSETIDCommon, 0x8535), 0x001F);
    named_[kBirthdayLocal] = resolve(pstsdk::named_prop(kPSETIDAddress, 0x80DE), 0x0040);
    named_[kAnniversaryLocal] = resolve(pstsdk::named_prop(kPSETIDAddress, 0x80DF), 0x0040);

    storeIdentity_ = PSTStoreIdentity(file, "PSTContactToVCFConverter");
}

int PSTContactToVCFConverter::Convert(std::ostream& out, pstsdk::message& message)
{
    using namespace pstvcf;
    static_assert(std::size(kAddressIds) == kKeywords);
    const auto& bag = message.get_property_bag();
    const std::string cs = ";CHARSET=UTF-8";

    std::string card = "BEGIN:VCARD\r\nVERSION:3.0";
    card += "\r\nUID:" + Utilities::GetNameBasedUUID(kPSTItemNamespace,
                                                     storeIdentity_ + ":" + std::to_string(message.get_id()));

    const std::string n = Text(bag, 0x3A11001F) + ";" + Text(bag, 0x3A06001F) + ";" + Text(bag, 0x3A44001F) + ";" +
                          Text(bag, 0x3A45001F) + ";" + Text(bag, 0x3A05001F);
    if (n.size() > 4)
        card += "\r\nN" + cs + ":" + n;
    if (const std::string fn = CardTextValue(DraveneStringUtilities::WideToUTF8(bag.read_subject())); !fn.empty())
        card += "\r\nFN" + cs + ":" + fn;
    if (const std::string nick = Text(bag, 0x3A4F001F); !nick.empty())
        card += "\r\nNICKNAME" + cs + ":" + nick;

    int64_t preferred = -1;
    if (Has(bag, named_[kPostalAddressId]))
        preferred = int32_t(bag.read_4byte_value(named_[kPostalAddressId]));
    const auto pref = [&](int which) { return preferred == which ? std::string(";TYPE=PREF:") : std::string(":"); };
    // The post-office box stands in the first component; the extended address (second) is left
    // empty, so that a reader does not take the box for a second line of the street.
    const auto address = [&](uint32_t box, uint32_t street, uint32_t city, uint32_t state, uint32_t code,
                             uint32_t country) {
        return Text(bag, box) + ";;" + Text(bag, street) + ";" + Text(bag, city) + ";" + Text(bag, state) + ";" +
               Text(bag, code) + ";" + Text(bag, country);
    };
    if (const std::string home = address(0x3A5E001F, 0x3A5D001F, 0x3A59001F, 0x3A5C001F, 0x3A5B001F, 0x3A5A001F);
        home.size() > 6)
        card += "\r\nADR" + cs + ";TYPE=HOME" + pref(0) + home;
    if (const std::string label = Text(bag, named_[kHomeLabel]); !label.empty())
        card += "\r\nLABEL" + cs + ";TYPE=HOME" + pref(0) + label;
    if (const std::string work = address(named_[kWorkPOBox], named_[kWorkStreet], named_[kWorkCity],
                                         named_[kWorkState], named_[kWorkPostalCode], named_[kWorkCountry]);
        work.size() > 6)
        card += "\r\nADR" + cs + ";TYPE=WORK" + pref(1) + work;
    if (const std::string label = Text(bag, named_[kWorkLabel]); !label.empty())
        card += "\r\nLABEL" + cs + ";TYPE=WORK" + pref(1) + label;
    if (const std::string other = address(0x3A64001F, 0x3A63001F, 0x3A5F001F, 0x3A62001F, 0x3A61001F, 0x3A60001F);
        other.size() > 6)
        card += "\r\nADR;TYPE=X-OTHER" + cs + pref(2) + other;
    if (const std::string label = Text(bag, named_[kOtherLabel]); !label.empty())
        card += "\r\nLABEL;TYPE=X-OTHER" + cs + pref(2) + label;

    if (const std::string org = Text(bag, 0x3A16001F) + ";" + Text(bag, 0x3A18001F); org.size() > 1)
        card += "\r\nORG" + cs + ":" + org;
    if (const std::string title = Text(bag, 0x3A17001F); !title.empty())
        card += "\r\nTITLE" + cs + ":" + title;
    if (const std::string role = Text(bag, 0x3A46001F); !role.empty())
        card += "\r\nROLE" + cs + ":" + role;
    if (const std::string birthday = DateText(bag, 0x3A420040, named_[kBirthdayLocal]); !birthday.empty())
        card += "\r\nBDAY:" + birthday;

    static constexpr std::pair<uint32_t, const char*> kPhones[] = {
        {0x3A1A001F, "PREF"},     {0x3A09001F, "HOME"},     {0x3A2F001F, "HOME"},      {0x3A1C001F, "CELL"},
        {0x3A1E001F, "X-CAR"},    {0x3A21001F, "PAGER"},    {0x3A2D001F, "X-ISDN"},    {0x3A25001F, "FAX,HOME"},
        {0x3A57001F, "WORK,PREF,X-COMPANY"}, {0x3A08001F, "WORK"}, {0x3A1B001F, "WORK"}, {0x3A23001F, "FAX,PREF"},
        {0x3A24001F, "FAX,WORK"},
        // The numbers vCard has no type for: as TEL lines all the same, so that every reader
        // lists them and a restore puts each back in its own property.
        {0x3A2C001F, "X-TELEX"},  {0x3A4B001F, "X-TTYTDD"}, {0x3A02001F, "X-CALLBACK"}, {0x3A1D001F, "X-RADIO"},
        {0x3A1F001F, "X-OTHER"},  {0x3A2E001F, "X-ASSISTANT"}};
    for (const auto& [tag, type] : kPhones)
        if (const std::string number = Text(bag, tag); !number.empty())
            card += std::string("\r\nTEL;TYPE=") + type + cs + ":" + number;
    if (const std::string url = Text(bag, 0x3A50001F); !url.empty())
        card += "\r\nURL;TYPE=HOME" + cs + ":" + url;
    if (const std::string url = Text(bag, 0x3A51001F); !url.empty())
        card += "\r\nURL;TYPE=WORK" + cs + ":" + url;

    const Named slots[3][3] = {{kEmail1Type, kEmail1Address, kEmail1Display},
                               {kEmail2Type, kEmail2Address, kEmail2Display},
                               {kEmail3Type, kEmail3Address, kEmail3Display}};
    for (const auto& slot : slots) {
        std::string address;
        if (!Has(bag, named_[slot[0]]) || bag.read_string_prop(named_[slot[0]]) == u"SMTP") {
            address = Raw(bag, named_[slot[1]]);
        } else if (const std::string display = Raw(bag, named_[slot[2]]);
                   DraveneStringUtilities::LooksLikeEmailAddress(display)) {
            address = display;
        }
        if (!address.empty())
            card += "\r\nEMAIL;TYPE=INTERNET" + cs + ":" + CardTextValue(address);
    }
    if (const auto categories = ReadPSTCategories(bag, named_[kKeywords]); !categories.empty())
        card += "\r\nCATEGORIES" + cs + ":" + CardTextList(categories);

    // The fields vCard has no property for, as labelled lines that open the note.
    std::string fields;
    const auto field = [&](const char* label, const std::string& value) {
        if (value.empty())
            return;
        if (!fields.empty())
            fields += "\r\n";
        fields += label;
        fields += value;
    };
    field("Hobbies: ", Raw(bag, 0x3A43001F));
    field("Assistant: ", Raw(bag, 0x3A30001F));
    if (Has(bag, 0x3A4D0002)) {
        // 0 is "unspecified": no entry rather than a guess.
        const int gender = int16_t(bag.read_2byte_value(0x3A4D0002));
        field("Gender: ", gender == 1 ? "Female" : gender == 2 ? "Male" : "");
    }
    field("Anniversary: ", DateText(bag, 0x3A410040, named_[kAnniversaryLocal]));
    field("Spouse Name: ", Raw(bag, 0x3A48001F));
    if (Has(bag, 0x3A58101F)) {
        std::string children;
        for (const auto& child : bag.read_mv_string_prop(0x3A58101F))
            children += (children.empty() ? "" : ", ") + DraveneStringUtilities::WideToUTF8(child);
        field("Children: ", children);
    }
    static constexpr std::pair<const char*, uint32_t> kFields[] = {
        {"Manager: ", 0x3A4E001F},
        {"Account: ", 0x3A00001F},
        {"Billing Information: ", 0},
        {"Customer ID: ", 0x3A4A001F},
        {"FTP Site: ", 0x3A4C001F},
        {"Government ID Number: ", 0x3A07001F},
        {"Location: ", 0x3A0D001F},
        {"Office Location: ", 0x3A19001F},
        {"Organizational ID Number: ", 0x3A10001F},
        {"Preferred By Name: ", 0x3A47001F}};
    for (const auto& [label, tag] : kFields)
        field(label, Raw(bag, tag != 0 ? tag : named_[kBilling]));

    WriteNote(card, message, fields);
    WriteCertificates(card, message);
    if (message.attachment_count() > 0)
        WritePhoto(card, message);
    card += "\r\nEND:VCARD\r\n";
    out.write(card.data(), std::streamsize(card.size()));
    return 0;
}

void PSTContactToVCFConverter::WriteNote(std::string& card, pstsdk::message& message, const std::string& fields)
{
    using namespace pstvcf;
    const auto& bag = message.get_property_bag();
    std::string body;
    if (Has(bag, kBody)) {
        if (bag.get_prop_type(kBody) == 0x001E) {
            // 8-bit text in the message's own code page, else the store's.
            int32_t codePage = 0;
            if (bag.prop_exists(kMessageCodepage))
                codePage = int32_t(bag.read_4byte_value(kMessageCodepage));
            if (codePage == 0 && bag.prop_exists(kInternetCodepage))
                codePage = int32_t(bag.read_4byte_value(kInternetCodepage));
            auto encoding = codePage != 0 ? DraveneStringUtilities::EncodingForCodePage(codePage) : nullptr;
            if (!encoding)
                encoding = DraveneStringUtilities::EncodingForCodePage(codePage_);
            if (!encoding)
                encoding = DraveneStringUtilities::EncodingForCodePage(1252);
            body = DraveneStringUtilities::BytesToUTF8(bag.read_variable_value(kBody), encoding);
        } else {
            body = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(kBody));
        }
        // A body is text up to its first NUL.
        if (const size_t nul = body.find('\0'); nul != std::string::npos)
            body.resize(nul);
    }
    std::string text = fields;
    if (!text.empty() && !body.empty())
        text += "\r\n";
    text += body;
    // One escaped value, as vCard 3.0 has it: readers of 3.0 cards (python3-vobject among them)
    // read a quoted-printable NOTE that opens with a soft break as empty, and one with a soft break
    // inside fails the whole card.
    if (!text.empty())
        card += "\r\nNOTE" + std::string(";CHARSET=UTF-8") + ":" + CardTextValue(text);
}

void PSTContactToVCFConverter::WriteCertificates(std::string& card, pstsdk::message& message)
{
    using namespace pstvcf;
    const auto& bag = message.get_property_bag();
    if (!bag.prop_exists(kCertificates))
        return;
    // A single binary where the list belongs is read as a list of one.
    const uint16_t type = bag.get_prop_type(kCertificates);
    std::vector<std::vector<uint8_t>> list;
    if (type == pstsdk::prop_type_mv_binary)
        list = bag.read_mv_binary_prop(kCertificates);
    else if (type == pstsdk::prop_type_binary)
        list.push_back(bag.read_variable_value(kCertificates));
    for (const auto& element : list)
        AppendCertificateKeys(element.data(), element.size(), card);
}

void PSTContactToVCFConverter::WritePhoto(std::string& card, pstsdk::message& message)
{
    using namespace pstvcf;
    for (auto it = message.attachment_begin(); it != message.attachment_end(); ++it) {
        const std::shared_ptr<pstsdk::attachment> attachment = *it;
        const auto& bag = attachment->get_property_bag();
        if (!bag.prop_exists(kContactPhoto) || bag.read_1byte_value(kContactPhoto) == 0)
            continue;
        const uint32_t method = bag.prop_exists(kAttachMethod) ? uint32_t(bag.read_4byte_value(kAttachMethod)) : 1;
        if (method == 1)
            WritePhotoAttachment(card, *attachment);
        else
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s PSTContactToVCFConverter: the contact photo is attached by method %u, not by value; left out\n",
                   unsigned(method));
        return;
    }
}

void PSTContactToVCFConverter::WritePhotoAttachment(std::string& card, pstsdk::attachment& attachment)
{
    using namespace pstvcf;
    const auto& bag = attachment.get_property_bag();
    if (!bag.prop_exists(kAttachData))
        return;
    if (bag.get_prop_size(kAttachData) > kMaxPhotoInputBytes) {
        DV_LOG(DraveneCommon::LogError,
               "%s WARNING: PSTContactToVCFConverter : the contact photo of %llu bytes is left out (a photo is read up "
               "to 20 MiB)\n",
               static_cast<unsigned long long>(bag.get_prop_size(kAttachData)));
        return;
    }
    std::vector<uint8_t> photo = bag.read_variable_value(kAttachData);
    if (photo.empty())
        return;
    if (!IsJPEG(photo)) {
        // Readers of the card expect the JPEG its type names; other formats are re-encoded.
        std::vector<uint8_t> jpeg;
        ConvertTIFFToJpeg(photo, jpeg);
        if (jpeg.empty())
            return;
        photo.swap(jpeg);
    }
    card += "\r\nPHOTO;ENCODING=B;TYPE=JPEG:";
    AppendBase64Lines(DraveneStringUtilities::Base64Encode(photo.data(), photo.size()), card);
}

int ConvertPSTContactToVCF(std::ostream& out, pstsdk::message& message, pstsdk::pst& file, bool unicode,
                           int32_t codePage)
{
    return ConvertPSTItem<PSTContactToVCFConverter>(out, message, file, unicode, codePage, "contact");
}

}  // namespace DraveneMIMEEngineCommon
