/*
 * Gathers the first vCard of a text into maps and lists, then copies them into one PST message.
 * Convert points target_ at the message and runs Parse, whose callbacks land in OnProperty; that
 * sorts each property to a handler by name, and the handlers only store values. WriteAll runs
 * after a successful parse and makes the actual writes. While parsing, the target is only read,
 * through Present, so that a property it already has counts as taken. Phones, addresses, e-mail
 * addresses and URLs that find no free property become labelled lines in overflow_, which goes
 * ahead of the note in the body.
 */
#include "converters/contacts/VCFToPSTContactConverter.h"

#include <algorithm>
#include <cctype>

#include "assets/ItemReport.h"
#include "converters/contacts/ContactPhoto.h"
#include "core/log/GlobalLog.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/time/CivilDates.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "streams/IStreamCopy.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace vcfpst {

// Named properties are known by a property set and a number; the id they carry in a given PST file
// comes from that file's name-id map.
constexpr pstsdk::guid kPSETIDAddress{0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr pstsdk::guid kPSETIDCommon{0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The high 16 bits of a tag are the property id and the low 16 its type: 001F is a Unicode string,
// 101F a list of them, 0002 a 16-bit integer, 1102 a list of binaries. kHasPicture and kFileUnder
// have no type half because they are numbers inside a property set, not tags.
constexpr uint32_t kSubject = 0x0037001F;
constexpr uint32_t kConversationTopic = 0x0070001F;
constexpr uint32_t kNormalizedSubject = 0x0E1D001F;
constexpr uint32_t kDisplayName = 0x3001001F;
constexpr uint32_t kBody = 0x1000001F;
constexpr uint32_t kGender = 0x3A4D0002;
constexpr uint32_t kChildren = 0x3A58101F;
constexpr uint32_t kHasPicture = 0x8015;
constexpr uint32_t kFileUnder = 0x8005;
constexpr uint32_t kCertificates = 0x3A701102;

DVWString Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

// For values that are one single text. Values with several pieces go through SplitContentLineValue
// first and then through Wide alone.
DVWString TextValue(const std::string& value)
{
    return Wide(UnescapeContentLineText(value));
}

std::string Lower(std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // UTF-8 bytes are where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone has to return here, since substr with npos as its start throws.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The pieces of every TYPE parameter, lower-cased; bare parameters (vCard 2.1 "TEL;WORK") count
// as types too, so that older cards keep their kinds. One empty piece when there is none.
std::vector<std::string> TypeList(const VCFProperty& property)
{
    std::vector<std::string> types;
    for (const auto& [name, value] : property.parameters) {
        const bool typed = ContentLineEqualsIgnoringCase(name, "TYPE");
        // A parameter with a value that is not TYPE, such as ENCODING=b, says nothing about the
        // kind.
        if (!typed && !value.empty())
            continue;
        const std::string list = typed ? value : name;
        size_t at = 0;
        // Splits at commas, so "HOME, Fax" gives "home" and "fax". The last piece has no comma
        // after it and ends the loop.
        for (;;) {
            const size_t comma = list.find(',', at);
            types.push_back(Lower(Trim(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at))));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }
    if (types.empty())
        types.emplace_back();
    return types;
}

bool HasType(const std::vector<std::string>& types, const char* type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool IsJPEG(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The bytes of a binary value given inline: base64 (ENCODING=b, or vCard 2.1's BASE64, which the
// content-line reader has decoded already) or a data: URI in base64. False for a value by
// reference (a URI that points elsewhere is not fetched).
bool InlineBinary(const VCFProperty& property, const std::string& value, std::vector<uint8_t>& bytes)
{
    const std::string encoding = Lower(property.GetParameter("ENCODING"));
    // Either "ENCODING=BASE64" or a bare "BASE64" parameter marks a value that is already raw
    // bytes; decoding it a second time would destroy it.
    const bool decoded = encoding == "base64" || std::any_of(property.parameters.begin(), property.parameters.end(),
                                                             [](const auto& parameter) {
                                                                 return parameter.second.empty() &&
                                                                        Lower(parameter.first) == "base64";
                                                             });
    bytes.clear();
    if (decoded) {
        bytes.assign(value.begin(), value.end());
        return true;
    }
    std::string data;
    if (Lower(value.substr(0, 5)) == "data:") {
        const size_t comma = value.find(',');
        // A data: URI without a comma or without ";base64" counts as inline but leaves `bytes`
        // empty, so callers have to test for empty as well as for false.
        if (comma == std::string::npos || Lower(value.substr(0, comma)).find(";base64") == std::string::npos)
            return true;
        data = value.substr(comma + 1);
    } else if (encoding == "b") {
        data = value;
    } else {
        return false;
    }
    DraveneStringUtilities::Base64Decode(std::vector<char>(data.begin(), data.end()), bytes);
    return true;
}

}  // namespace vcfpst
}  // namespace

bool ParseCardDate(const std::string& value, int64_t& seconds)
{
    std::string digits;
    size_t at = 0;
    // Cuts the time off: "1985-04-12T10:00:00Z" becomes "1985-04-12". Without a T, find_first_of
    // gives npos and the whole value stays.
    const std::string text = value.substr(0, value.find_first_of("Tt"));
    // yyyy-mm-dd or yyyymmdd; nothing else (a date without a year, "--0517", has no day to store).
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    else if (text.size() == 8)
        digits = text;
    else
        return false;
    // Has to come before std::stoi, which throws on letters and would accept a sign or leading
    // blanks.
    for (; at < digits.size(); ++at)
        if (digits[at] < '0' || digits[at] > '9')
            return false;
    const int year = std::stoi(digits.substr(0, 4));
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    // 1601 is the first year a Windows file time can hold. The month is tested before
    // CivilDaysInMonth is asked about it; "20230229" fails on the day.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > Utilities::CivilDaysInMonth(year, month))
        return false;
    // Midnight of the day, with 86400 seconds to a day: "19700102" gives 86400 and "19691231"
    // gives -86400.
    seconds = Utilities::CivilDaysFromDate(year, month, day) * 86400;
    return true;
}

// `file` has to be the PST the target messages belong to, because WriteAll takes the ids of named
// properties from its map.
VCFToPSTContactConverter::VCFToPSTContactConverter(PSTContextPtr file) : file_(std::move(file)) {}

// target_ is left alone: it belongs to the running Convert, which sets it before Parse. A new
// member that gathers card data needs a line here, or one card's data would reach the next
// contact.
void VCFToPSTContactConverter::Reset()
{
    plain_.clear();
    named_.clear();
    keywords_.clear();
    hasKeywords_ = false;
    photos_.clear();
    certificates_.clear();
    overflow_.clear();
    note_.clear();
    storedAddressKinds_.clear();
    depth_ = 0;
    firstCardEnded_ = false;
    VCFParser::Reset();
}

void VCFToPSTContactConverter::OnEndComponent(int)
{
    // Components may nest: an inner END brings depth_ from 2 to 1 and the card goes on, the outer
    // one brings it to 0 and closes it. From then on OnProperty ignores whatever follows.
    if (--depth_ <= 0)
        firstCardEnded_ = true;
}

bool VCFToPSTContactConverter::Present(uint32_t tag) const
{
    // Only the id half is compared, so a value stored under another type of the same property also
    // counts as present.
    const auto same = [tag](const auto& entry) { return entry.first >> 16 == tag >> 16; };
    if (std::any_of(plain_.begin(), plain_.end(), same))
        return true;
    return target_ && target_->get_property_bag().prop_exists(tag);
}

bool VCFToPSTContactConverter::NamedPresent(NamedSet set, uint32_t number) const
{
    // Looks at what this card has gathered and, unlike Present, does not ask the target message.
    return named_.count({set, number}) != 0;
}

void VCFToPSTContactConverter::SetText(uint32_t tag, const DVWString& text)
{
    // Empty text neither stores an entry nor erases an earlier one, so the property stays free for
    // a later value. Text that is not empty replaces what was gathered before.
    if (!text.empty())
        plain_[tag] = text;
}

void VCFToPSTContactConverter::SetNamedText(NamedSet set, uint32_t number, const DVWString& text)
{
    if (!text.empty())
        named_[{set, number}] = text;
}

// The order of `candidates` is the order of preference. Empty text would return true with nothing
// stored, so callers have to rule it out first.
bool VCFToPSTContactConverter::WriteToFirstAbsentProp(const std::vector<uint32_t>& candidates, const DVWString& text)
{
    for (const uint32_t tag : candidates)
        if (!Present(tag)) {
            SetText(tag, text);
            return true;
        }
    return false;
}

void VCFToPSTContactConverter::Overflow(const char* label, const DVWString& text)
{
    // The label is put down as it is, so the blank after its colon has to be part of it.
    overflow_ += vcfpst::Wide(label) + text + u"\r\n";
}

void VCFToPSTContactConverter::OnProperty(VCFProperty property, std::string value)
{
    using namespace vcfpst;
    if (firstCardEnded_)
        return;
    // Lower-cased because the comparisons below are exact. The charset step needs the name too:
    // photo and key values can be binary, and a charset conversion would change their bytes.
    const std::string name = Lower(property.UngroupedName());
    // Cards of other programs may name another charset (vCard 2.1); ours are UTF-8.
    if (name != "photo" && name != "key")
        value = DecodeCharsetParameter(property, std::move(value));
    // Runs only in the branches that call it, on the value after its charset conversion. Branches
    // that split the value use the raw form, where an escaped separator can still be told from a
    // real one.
    const auto text = [&] { return TextValue(value); };
    // Properties whose whole text goes into one string property; another of that sort needs only a
    // row here. If a card repeats one, the last text that is not empty wins.
    static const std::map<std::string, uint32_t> kTexts = {
        {"nickname", 0x3A4F001F}, {"title", 0x3A17001F},         {"role", 0x3A46001F},
        {"x-interests", 0x3A43001F}, {"x-preferredbyname", 0x3A47001F}, {"x-govtid", 0x3A07001F},
        {"x-orgid", 0x3A10001F},  {"x-ftpsite", 0x3A4C001F},    {"x-location", 0x3A0D001F},
        {"x-officelocation", 0x3A19001F}, {"x-manager", 0x3A4E001F}, {"x-spouse", 0x3A48001F}};
    if (const auto found = kTexts.find(name); found != kTexts.end()) {
        SetText(found->second, text());
    } else if (name == "fn") {
        // Written without asking Present, so FN replaces what an earlier N filled in.
        for (const uint32_t tag : {kSubject, kConversationTopic, kNormalizedSubject, kDisplayName})
            SetText(tag, text());
    } else if (name == "n") {
        OnName(SplitContentLineValue(value, ';'));
    } else if (name == "tel") {
        OnPhone(TypeList(property), text());
    } else if (name == "adr") {
        OnAddress(TypeList(property), SplitContentLineValue(value, ';'));
    } else if (name == "email") {
        OnEmail(text());
    } else if (name == "org") {
        // The first piece is the company and the second the department: "Acme;Sales" fills both.
        const auto pieces = SplitContentLineValue(value, ';');
        if (!pieces.empty())
            SetText(0x3A16001F, Wide(pieces[0]));
        if (pieces.size() > 1)
            SetText(0x3A18001F, Wide(pieces[1]));
    } else if (name == "bday") {
        OnDate(0x3A420040, value);
    } else if (name == "x-anniversary" || name == "anniversary") {
        OnDate(0x3A410040, value);
    } else if (name == "x-gender" || name == "gender") {
        const auto pieces = SplitContentLineValue(value, ';');
        const std::string first = pieces.empty() ? std::string() : Lower(Trim(pieces[0]));
        // The cast selects the int16_t alternative of Value, which WriteAll writes as 16 bits; a
        // plain int would not end up there. "M" and "male" give 2, "F" and "female" 1, anything
        // else 0.
        plain_[kGender] = int16_t(first == "m" || first == "male" ? 2 : first == "f" || first == "female" ? 1 : 0);
    } else if (name == "note") {
        // Bodies of PST items break their lines with CR LF; a card's note has LF alone.
        note_.clear();
        // "a\nb" becomes "a\r\nb", while a line feed that already follows a CR gets no second one.
        for (const char16_t c : text()) {
            if (c == u'\n' && (note_.empty() || note_.back() != u'\r'))
                note_ += u'\r';
            note_ += c;
        }
    } else if (name == "geo") {
        Overflow("Geo Location:", text());
    } else if (name == "x-billinginfo") {
        SetNamedText(NamedSet::Common, 0x8535, text());
    } else if (name == "x-children") {
        std::vector<DVWString> children;
        for (const auto& piece : SplitContentLineValue(value, ','))
            children.push_back(Wide(piece));
        plain_[kChildren] = children;
    } else if (name == "url") {
        // Any type other than work, or none, counts as a home URL. A second URL of the same kind
        // goes to the body.
        const bool work = HasType(TypeList(property), "work");
        const uint32_t tag = work ? 0x3A51001F : 0x3A50001F;
        if (!Present(tag))
            SetText(tag, text());
        else
            Overflow(work ? "Work URL:" : "Home URL:", text());
    } else if (name == "photo") {
        OnPhoto(property, value);
    } else if (name == "key") {
        OnKey(property, value);
    } else if (name == "categories") {
        // Commas separate the categories; an escaped comma stays inside its category.
        for (const auto& piece : SplitContentLineValue(value, ','))
            if (!piece.empty())
                keywords_.push_back(Wide(piece));
        hasKeywords_ = true;
    }
}

void VCFToPSTContactConverter::OnName(const std::vector<std::string>& pieces)
{
    using namespace vcfpst;
    // Five fixed places: a short N leaves the missing ones empty, and pieces past the fifth are
    // ignored.
    std::vector<DVWString> n(5);
    for (size_t k = 0; k < 5 && k < pieces.size(); ++k)
        n[k] = Wide(pieces[k]);
    const DVWString& family = n[0];
    const DVWString& given = n[1];
    const DVWString& additional = n[2];
    const DVWString& prefix = n[3];
    const DVWString& suffix = n[4];
    SetText(0x3A45001F, prefix);
    SetText(0x3A06001F, given);
    SetText(0x3A44001F, additional);
    SetText(0x3A11001F, family);
    SetText(0x3A05001F, suffix);
    // Builds the name in reading order: "Doe;Jane;Q.;Dr.;Jr." becomes "Dr. Jane Q. Doe, Jr.".
    // Empty pieces add no blank or comma.
    DVWString display = prefix;
    for (const DVWString* piece : {&given, &additional, &family})
        if (!piece->empty())
            display += (display.empty() ? u"" : u" ") + *piece;
    if (!suffix.empty())
        display += (display.empty() ? u"" : u", ") + suffix;
    // An N with nothing in it must not take part in naming the contact.
    if (display.empty())
        return;
    // FN, before or after, names the contact; N only fills in what FN did not.
    for (const uint32_t tag : {kSubject, kDisplayName, kConversationTopic, kNormalizedSubject})
        if (!Present(tag))
            SetText(tag, display);
}

void VCFToPSTContactConverter::OnPhone(const std::vector<std::string>& types, const DVWString& number)
{
    using namespace vcfpst;
    // One rule for a kind of number: whether the types fit, the properties to try in order, and
    // the label for the body when they are taken.
    struct Row {
        bool matches;
        std::vector<uint32_t> candidates;
        const char* label;
    };
    const bool fax = HasType(types, "fax");
    const bool pref = HasType(types, "pref") || HasType(types, "x-primary");
    const bool work = HasType(types, "work");
    const bool home = HasType(types, "home");
    // The order of the rows decides, as the first match is the only one used. Fax rows stand ahead
    // of the others so that "fax,work" does not land in a voice number, and "cell" stands ahead of
    // "work" so that "cell,work" is a mobile number. The last row fits anything.
    const Row rows[] = {
        {fax && pref, {0x3A23001F, 0x3A24001F, 0x3A25001F}, "Primary Fax Number: "},
        {fax && work, {0x3A24001F, 0x3A23001F}, "Work Fax Number: "},
        {fax && home, {0x3A25001F, 0x3A23001F}, "Home Fax Number: "},
        // A fax of no kind is still a fax: the business one first, then any free fax slot.
        {fax, {0x3A24001F, 0x3A23001F, 0x3A25001F}, "Fax Number: "},
        // The company's main number, as the PST contact cards write it.
        {HasType(types, "x-company"), {0x3A57001F, 0x3A08001F, 0x3A1B001F}, "Company Phone Number: "},
        {HasType(types, "cell"), {0x3A1C001F, 0x3A1F001F}, "Mobile Phone Number: "},
        {HasType(types, "pager"), {0x3A21001F, 0x3A1F001F}, "Pager Number: "},
        {work, {0x3A08001F, 0x3A1B001F}, "Work Phone Number: "},
        {HasType(types, "x-radio"), {0x3A1D001F, 0x3A1F001F}, "Radio Phone Number: "},
        {HasType(types, "x-car"), {0x3A1E001F, 0x3A1F001F}, "Car Phone Number: "},
        {HasType(types, "x-other"), {0x3A1F001F}, "Other Phone Number: "},
        {HasType(types, "x-callback"), {0x3A02001F}, "Callback Phone Number: "},
        {HasType(types, "x-assistant"), {0x3A2E001F}, "Assistant Phone Number:"},
        {HasType(types, "x-telex"), {0x3A2C001F}, "Telex Number:"},
        {HasType(types, "x-ttytdd"), {0x3A4B001F}, "TTY/TDD Number:"},
        {HasType(types, "x-isdn"), {0x3A2D001F}, "ISDN Phone Number:"},
        // A preferred home number is still the home number, not the contact's primary one.
        {home, {0x3A09001F, 0x3A2F001F, 0x3A1F001F}, "Home Phone Number: "},
        {pref, {0x3A1A001F, 0x3A09001F, 0x3A2F001F, 0x3A1F001F}, "Preferred Telephone Number:"},
        {true, {0x3A09001F, 0x3A2F001F, 0x3A1A001F, 0x3A1F001F}, "Phone Number: "},
    };
    // Stops here because an empty number would otherwise be able to leave a bare label in the
    // body.
    if (number.empty())
        return;
    for (const Row& row : rows) {
        if (!row.matches)
            continue;
        // A matching row whose properties are taken does not pass the number on to later rows. Of
        // three work numbers in an otherwise empty contact, two fill 0x3A08 and 0x3A1B, and the
        // third becomes a "Work Phone Number: " line.
        if (!WriteToFirstAbsentProp(row.candidates, number))
            Overflow(row.label, number);
        return;
    }
}

void VCFToPSTContactConverter::OnAddress(const std::vector<std::string>& types, const std::vector<std::string>& pieces)
{
    using namespace vcfpst;
    // The seven pieces of ADR: box, extended address, street, city, region, postal code, country.
    std::vector<DVWString> p(7);
    for (size_t k = 0; k < 7 && k < pieces.size(); ++k)
        p[k] = Wide(pieces[k]);
    // The one-line form for the body, used when no address slot is left. Empty pieces are dropped,
    // so their positions are lost.
    DVWString joined;
    for (const auto& piece : p)
        if (!piece.empty())
            joined += (joined.empty() ? u"" : u";") + piece;
    // The box and the extended address share one property: both are kept, one after the other.
    DVWString box = p[0];
    if (!p[1].empty())
        box += (box.empty() ? u"" : u", ") + p[1];
    enum class Kind { Work, Home, Other, None } kind = Kind::None;
    const char* overflow = "Address: ";
    // insert().second is true only the first time a kind is claimed, which makes the test and the
    // claim one step. A second work address gets Kind::None and goes to the body.
    if (HasType(types, "work")) {
        kind = storedAddressKinds_.insert("adr-work").second ? Kind::Work : Kind::None;
        overflow = "Work Address: ";
    } else if (HasType(types, "x-other")) {
        kind = storedAddressKinds_.insert("adr-other").second ? Kind::Other : Kind::None;
        overflow = "Other Address: ";
    } else if (storedAddressKinds_.insert("adr-home").second) {
        // Addresses neither work nor x-other take the home slot, then the other slot, then the
        // body. Since x-other claims the same "adr-other" key, an address of that type may find it
        // used by a second home address.
        kind = Kind::Home;
    } else if (storedAddressKinds_.insert("adr-other").second) {
        kind = Kind::Other;
    }
    switch (kind) {
    case Kind::Work: {
        // Listed in the order of the ADR pieces, box first. The box already covers p[0] and p[1],
        // so numbers[k] takes p[k + 1]: numbers[1] gets the street, p[2].
        const uint32_t numbers[] = {0x804A, 0x8045, 0x8046, 0x8047, 0x8048, 0x8049};
        SetNamedText(NamedSet::Address, numbers[0], box);
        for (size_t k = 1; k < 6; ++k)
            SetNamedText(NamedSet::Address, numbers[k], p[k + 1]);
        break;
    }
    case Kind::Home:
    case Kind::Other: {
        // Also in ADR order and therefore not ascending: the city, 0x3A59, follows the street,
        // 0x3A5D. Sorting these lists would put pieces into the wrong properties.
        const uint32_t home[] = {0x3A5E001F, 0x3A5D001F, 0x3A59001F, 0x3A5C001F, 0x3A5B001F, 0x3A5A001F};
        const uint32_t other[] = {0x3A64001F, 0x3A63001F, 0x3A5F001F, 0x3A62001F, 0x3A61001F, 0x3A60001F};
        const uint32_t* tags = kind == Kind::Home ? home : other;
        SetText(tags[0], box);
        for (size_t k = 1; k < 6; ++k)
            SetText(tags[k], p[k + 1]);
        break;
    }
    case Kind::None:
        if (!joined.empty())
            Overflow(overflow, joined);
        break;
    }
}

void VCFToPSTContactConverter::OnEmail(const DVWString& address)
{
    // An empty address would leave its slot free and still set the slot's type.
    if (address.empty())
        return;
    // Each pair is the number of the address and the number of its address type. A fourth address
    // finds no slot and goes to the body.
    const uint32_t slots[3][2] = {{0x8083, 0x8082}, {0x8093, 0x8092}, {0x80A3, 0x80A2}};
    for (const auto& slot : slots) {
        if (NamedPresent(NamedSet::Address, slot[0]))
            continue;
        SetNamedText(NamedSet::Address, slot[0], address);
        SetNamedText(NamedSet::Address, slot[1], u"SMTP");
        return;
    }
    Overflow("Email Id: ", address);
}

void VCFToPSTContactConverter::OnDate(uint32_t tag, const std::string& value)
{
    int64_t seconds = 0;
    if (!ParseCardDate(value, seconds)) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s VCFToPSTContactConverter: the date \"%s\" has no day to store; left out\n",
               value.substr(0, 40).c_str());
        return;
    }
    // A later date replaces an earlier one; one that cannot be parsed has returned above and
    // leaves it in place.
    plain_[tag] = seconds;
}

void VCFToPSTContactConverter::OnPhoto(const VCFProperty& property, const std::string& value)
{
    using namespace vcfpst;
    std::vector<uint8_t> bytes;
    if (!InlineBinary(property, value, bytes)) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s VCFToPSTContactConverter: a PHOTO by reference is left out\n");
        return;
    }
    if (bytes.empty())
        return;
    if (!IsJPEG(bytes)) {
        // The attachment is named and read as a JPEG: other formats are re-encoded.
        std::vector<uint8_t> jpeg;
        // An empty result means that the picture could not be converted, and the contact then goes
        // without it.
        ConvertTIFFToJpeg(bytes, jpeg);
        if (jpeg.empty())
            return;
        bytes.swap(jpeg);
    }
    // Photos add up instead of replacing each other; WriteAll makes an attachment of each.
    photos_.push_back(std::move(bytes));
}

void VCFToPSTContactConverter::OnKey(const VCFProperty& property, const std::string& value)
{
    using namespace vcfpst;
    // The test below depends on its order: InlineBinary fills `bytes`, and the check for empty
    // guards bytes[0]. 0x30 is the DER tag of a SEQUENCE, the outermost element of an X.509
    // certificate.
    std::vector<uint8_t> bytes;
    // The contact's certificate list holds DER certificates; a key of another kind (PGP, a URI,
    // text) has no place there.
    if (!InlineBinary(property, value, bytes) || bytes.empty() || bytes[0] != 0x30) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s VCFToPSTContactConverter: a KEY that is no X.509 certificate is left out\n");
        return;
    }
    certificates_.push_back(std::move(bytes));
}

int VCFToPSTContactConverter::Convert(std::istream& text, pstsdk::message& target)
{
    // Needed before Parse, since the handlers ask the message through Present which properties it
    // has. The pointer is borrowed for the length of this call.
    target_ = &target;
    const int parsed = Parse(LockDataStream(CopyIStreamToMemory(text)));
    if (parsed != 0) {
        target_ = nullptr;
        // The run's line for the failed item gives the reason.
        NoteItemReadFailure("the text is no vCard text that can be read: the contact is not written");
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: VCFToPSTContactConverter: the text is no vCard text that can be read: the contact is not written\n");
        return parsed;
    }
    WriteAll(target);
    target_ = nullptr;
    return 0;
}

void VCFToPSTContactConverter::WriteAll(pstsdk::message& target)
{
    using namespace vcfpst;
    // The alternative held by the variant picks the form of the write. Strings and lists are
    // handed over as the address of a pointer to them, numbers as the address of the value, so the
    // type half of a tag has to agree with the alternative stored under it.
    for (const auto& [tag, value] : plain_) {
        if (const auto* text = std::get_if<DVWString>(&value)) {
            const DVWString* p = text;
            target.write_prop(tag, &p);
        } else if (const auto* number = std::get_if<int16_t>(&value)) {
            const uint16_t v = uint16_t(*number);
            target.write_prop(tag, &v);
        } else if (const auto* seconds = std::get_if<int64_t>(&value)) {
            target.write_prop(tag, seconds);
        } else if (const auto* list = std::get_if<std::vector<DVWString>>(&value)) {
            const std::vector<DVWString>* p = list;
            target.write_prop(tag, &p);
        }
    }
    // Address books list a contact by its file-as name (readpst's FN among them).
    if (const auto name = plain_.find(kDisplayName); name != plain_.end() && !NamedPresent(NamedSet::Address, kFileUnder))
        named_[{NamedSet::Address, kFileUnder}] = name->second;
    // The map is fetched only when something below uses it; each use lies under one of these three
    // conditions, and a new use needs its own here. The file-as name has to be in named_ before
    // this test.
    auto map = (named_.empty() && !hasKeywords_ && photos_.empty()) ? nullptr : file_->get_name_id_map();
    for (const auto& [key, value] : named_) {
        const pstsdk::guid& set = key.first == NamedSet::Address ? kPSETIDAddress : kPSETIDCommon;
        // The map gives the id this file uses for the property, adding one if needed. It becomes
        // the high half of the tag: id 0x8012 gives 0x8012001F.
        const uint32_t tag = uint32_t(map->lookup_or_add_id_named_prop(set, key.second, true)) << 16 | 0x001F;
        if (const auto* text = std::get_if<DVWString>(&value)) {
            const DVWString* p = text;
            target.write_prop(tag, &p);
        }
    }
    if (hasKeywords_ && !keywords_.empty()) {
        // Categories live in a property known by a string name in the public strings set, not by a
        // number.
        const pstsdk::named_prop keywords(pstsdk::ps_public_strings, DVWString(u"Keywords"));
        if (!map->exists(keywords))
            map->add(keywords);
        const uint32_t tag = uint32_t(map->lookup(keywords)) << 16 | 0x101F;
        const std::vector<DVWString>* p = &keywords_;
        target.write_prop(tag, &p);
    }
    for (const auto& photo : photos_)
        target.add_attachment(u"ContactPicture.jpg", u"", u"", u"ContactPicture.jpg", u"ContactPicture.jpg", u"", photo,
                              u".jpg", true);
    if (!photos_.empty()) {
        // The type half 000B makes this a boolean; the flag is written only for a contact with a
        // photo.
        const uint32_t tag = uint32_t(map->lookup_or_add_id_named_prop(kPSETIDAddress, kHasPicture, true)) << 16 | 0x000B;
        const uint8_t yes = 1;
        target.write_prop(tag, &yes);
    }
    if (!certificates_.empty()) {
        const std::vector<std::vector<uint8_t>>* p = &certificates_;
        target.write_prop(kCertificates, &p);
    }
    // Labelled lines first, then the note, with the rule between them only when both exist. If
    // both are empty the body property is not written.
    DVWString body = overflow_;
    if (!body.empty() && !note_.empty())
        body += u"\r\n------------------------------------------\r\n";
    body += note_;
    if (!body.empty()) {
        const DVWString* p = &body;
        target.write_prop(kBody, &p);
    }
}

}  // namespace DraveneMIMEEngineCommon
