/*
 * Writes a contact or a contact group as vCard text. OLKContactToVCF builds one card in a string,
 * and `flavour` picks the form of the values that have no common vCard property: labelled item
 * pairs, X- properties or lines of the note. Those note lines gather in `notes` while the
 * properties are written, so WriteOLKContactNote has to run after the last of them. For a group,
 * the members first receive their UIDs, the group card refers to these, and OLKGroupMembersToVCF
 * then writes one card per member under the same UIDs.
 */
#include "converters/olk/OLKContactToVCF.h"

#include <cctype>
#include <cstring>
#include <map>

#include "assets/mime/TextFormatConversions.h"
#include "converters/contacts/CardText.h"
#include "converters/contacts/ContactPhoto.h"
#include "core/log/GlobalLog.h"
#include "core/text/Base64.h"
#include "core/text/SmallStrings.h"
#include "core/text/StringConversions.h"
#include "core/time/CivilDates.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace olkvcf {

std::string Utf8(const std::u16string& text)
{
    return DraveneStringUtilities::UTF16ToUTF8(text);
}

// The result is a view into `text` and lives no longer than it. The cast to unsigned char is
// needed because std::isspace is undefined for negative values, which the bytes of non-ASCII text
// are in a signed char.
std::string_view Trimmed(std::string_view text)
{
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t from = 0, to = text.size();
    while (from < to && space(static_cast<unsigned char>(text[from])))
        ++from;
    while (to > from && space(static_cast<unsigned char>(text[to - 1])))
        --to;
    return text.substr(from, to - from);
}

// The same trim of UTF-16 text: only ASCII units are white space.
std::u16string_view TrimmedWide(std::u16string_view text)
{
    const auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    size_t from = 0, to = text.size();
    while (from < to && space(text[from]))
        ++from;
    while (to > from && space(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// `value` must come unescaped: the collected notes are escaped once as a whole, in
// WriteOLKContactNote, and a value escaped before that would show its backslashes.
void AddNote(std::string& notes, const std::string& label, const std::string& value)
{
    if (!notes.empty())
        notes += "\r\n";
    notes += label + value;
}

// The telephone lines of a person, in card order.
struct Phone {
    uint32_t tag;
    const char* line;
};
// Each text runs from the leading CR LF to the colon, as the `line` helper of OLKContactToVCF
// needs it, since that appends the value directly. The order here is the order in the card.
constexpr Phone kPhones[] = {
    {0x23, "\r\nTEL;TYPE=PREF,X-PRIMARY;CHARSET=UTF-8:"}, {0x0B, "\r\nTEL;TYPE=HOME,PREF;CHARSET=UTF-8:"},
    {0x0F, "\r\nTEL;TYPE=HOME;CHARSET=UTF-8:"},           {0x21, "\r\nTEL;TYPE=CELL;CHARSET=UTF-8:"},
    {0x1F, "\r\nTEL;TYPE=PAGER;CHARSET=UTF-8:"},          {0x0C, "\r\nTEL;TYPE=FAX,HOME,PREF;CHARSET=UTF-8:"},
    {0x1D, "\r\nTEL;TYPE=WORK,PREF;CHARSET=UTF-8:"},      {0x22, "\r\nTEL;TYPE=WORK;CHARSET=UTF-8:"},
    {0x1E, "\r\nTEL;TYPE=FAX,WORK;CHARSET=UTF-8:"},
};

}  // namespace olkvcf
}  // namespace

// Turns a text such as "Tuesday 14-May-1985" into "1985-05-14": the part up to the first blank is
// dropped, the dashes at 2 and 6 split the rest, and "may" is month 5. Without a blank nothing is
// dropped. Anything that does not read as day, month name and year gives an empty string, which
// the callers test for.
std::string OLKContactDate(const std::u16string& wide)
{
    // Read in place: every card asks this of its birthday.
    const std::string utf8 = olkvcf::Utf8(wide);
    std::string_view text = olkvcf::Trimmed(utf8);
    // The weekday name is not needed for the date: skip it when present.
    if (const size_t space = text.find(' '); space != std::string_view::npos)
        text.remove_prefix(space + 1);
    const std::string_view date = olkvcf::Trimmed(text);
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    const size_t dash1 = date.find('-');
    const size_t dash2 = dash1 == std::string_view::npos ? std::string_view::npos : date.find('-', dash1 + 1);
    if (dash2 == std::string_view::npos)
        return {};
    const std::string_view dayText = date.substr(0, dash1);
    const std::string_view monthText = date.substr(dash1 + 1, dash2 - dash1 - 1);
    const std::string_view yearText = date.substr(dash2 + 1);
    // The value of a run of at most `most` digits, or -1.
    const auto number = [](std::string_view digits, size_t most) {
        // The length limit keeps the value far from overflow, and as no sign is accepted, -1
        // cannot be confused with a real number.
        if (digits.empty() || digits.size() > most)
            return -1;
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const int day = number(dayText, 2);
    const int year = number(yearText, 4);
    if (day < 0 || year < 0 || monthText.size() < 3)
        return {};
    char lower[3];
    for (size_t k = 0; k < 3; ++k) {
        const char c = monthText[k];
        lower[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::string_view(lower, 3) == kMonths[m])
            month = m + 1;
    // The month is tested first, so CivilDaysInMonth is asked about real months only. This is
    // where a 30-Feb is refused.
    if (month == 0 || day < 1 || day > Utilities::CivilDaysInMonth(year, month))
        return {};
    // The year has at most four digits and the day is checked: a fixed form.
    using DraveneStringUtilities::WriteZeroPaddedDigits;
    char out[10] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0};
    WriteZeroPaddedDigits(out, static_cast<uint32_t>(year), 4);
    WriteZeroPaddedDigits(out + 5, static_cast<uint32_t>(month), 2);
    WriteZeroPaddedDigits(out + 8, static_cast<uint32_t>(day), 2);
    return std::string(out, sizeof out);
}

template <int V>
void WriteOLKContactNote(std::string& card, const olkintp::OLKContact<V>& contact, const std::string& notes)
{
    std::u16string html;
    std::string text;
    if (contact.GetNotes(html) && !html.empty())
        ConvertHTMLToPlainText(olkvcf::Utf8(html), text);
    // Tested after the conversion, so notes whose HTML yields no text count as none.
    if (text.empty() && notes.empty())
        return;
    // The heading sets the collected values apart from the contact's own text, and is written even
    // when there is no such text.
    if (!notes.empty()) {
        if (!text.empty())
            text += "\r\n";
        text += "Additional Notes:\r\n---------------------------\r\n";
        text += notes;
    }
    // The escaping drops every CR itself.
    card += "\r\nNOTE;CHARSET=UTF-8:";
    AppendCardTextValue(card, text);
}

template <int V>
void WriteOLKContactPhoto(std::string& card, const olkintp::OLKContact<V>& contact, const olkintp::OLKStore& store)
{
    const auto stream = contact.GetPhoto(store);
    if (!stream)
        return;
    std::vector<uint8_t> bytes;
    {
        // The handle lives only in this block, so the image conversion below runs without it.
        auto handle = LockDataStream(stream);
        const uint64_t size = handle->GetSize_UnLocked();
        // A photo is small: a larger stream is not read at all.
        if (size > kMaxPhotoInputBytes)
            DV_LOG(DraveneCommon::LogError,
                   "%s WARNING: OLKContactToVCF : the contact photo of %llu bytes is left out (a photo is read up to "
                   "20 MiB)\n",
                   static_cast<unsigned long long>(size));
        if (size == 0 || size > kMaxPhotoInputBytes)
            return;
        // The size limit above makes the narrowing to size_t lossless. After the read the buffer
        // is cut to what was delivered, so a short read leaves no zero bytes at the end.
        bytes.resize(static_cast<size_t>(size));
        handle->Seek_UnLocked(0, DVSeekBegin);
        bytes.resize(static_cast<size_t>(handle->Read_UnLocked(bytes.data(), size)));
    }
    std::vector<uint8_t> jpeg;
    ConvertTIFFToJpeg(bytes, jpeg);
    if (jpeg.empty())
        return;
    card += "\r\nPHOTO;ENCODING=B;TYPE=JPEG:";
    AppendBase64Lines(DraveneStringUtilities::Base64Encode(jpeg.data(), jpeg.size()), card);
}

// Writes a small card for each member, with the address as a URL and the group's first name as the
// category. Each memberId must already be the UID that the MEMBER lines of the group card use;
// OLKContactToVCF sets it before calling. The result is 0 even when the stream failed: that caller
// tests the stream itself.
template <int V>
int OLKGroupMembersToVCF(std::ostream& output, const olkintp::OLKContact<V>& group,
                         const std::vector<olkintp::OLKContactEmail>& members)
{
    std::u16string name;
    group.GetFirstName(name);
    const std::string category = CardTextValue(olkvcf::Utf8(name));
    std::string cards;
    for (const auto& member : members) {
        const std::string display = CardTextValue(olkvcf::Utf8(member.name));
        cards += "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" + CardTextValue(member.memberId);
        cards += "\r\nN;CHARSET=UTF-8:" + display + ";;;;";
        cards += "\r\nFN;CHARSET=UTF-8:" + display;
        cards += "\r\nURL;TYPE=WORK;CHARSET=UTF-8:" + CardTextValue(member.address);
        cards += "\r\nCATEGORIES;CHARSET=UTF-8:" + category;
        cards += "\r\nEND:VCARD\r\n";
    }
    output.write(cards.data(), static_cast<std::streamsize>(cards.size()));
    return 0;
}

template <int V>
int OLKContactToVCF(int flavour, std::ostream& output, const olkintp::OLKContact<V>& contact,
                    const olkintp::OLKStore& store, const std::string& itemKey)
{
    using namespace olkvcf;
    std::string card;
    // One wide buffer serves every value: most are read, escaped and appended without a string
    // of their own.
    std::u16string wide;
    // The helpers here all read into `wide`, so each call replaces what an earlier one left there.
    // `present` tells an absent value from an empty one.
    const auto text = [&](uint32_t tag, bool& present) {
        present = contact.GetStringProperty(tag, wide);
        return Utf8(wide);
    };
    // The escaped value of `tag` appended to the card; its size tells whether it wrote anything.
    const auto appendEscaped = [&](uint32_t tag) {
        // The getter's answer is not used: the helper counts on an absent property leaving `wide`
        // empty, or the previous value would be written again. The result counts the bytes of the
        // value alone.
        contact.GetStringProperty(tag, wide);
        const size_t at = card.size();
        AppendCardTextValue(card, wide);
        return card.size() - at;
    };
    // `name` and the value of `tag`, or nothing when the value is empty.
    const auto line = [&](std::string_view name, uint32_t tag) {
        const size_t mark = card.size();
        card += name;
        if (appendEscaped(tag) == 0)
            card.resize(mark);
    };
    const bool group = contact.IsContactGroup();
    std::vector<olkintp::OLKContactEmail> members;
    if (group) {
        members = contact.GetGroupMembers();
        // UIDs of the item's own, so that a second backup of the group gives the same cards.
        for (size_t i = 0; i < members.size(); ++i)
            members[i].memberId = "urn:uuid:" + CardStableUID(itemKey + "/member/" + std::to_string(i) + "/" +
                                                              members[i].address);
    }

    card = "BEGIN:VCARD";
    // KIND and MEMBER belong to vCard 4.0, hence the higher version for a group.
    card += group ? "\r\nVERSION:4.0\r\nKIND:GROUP" : "\r\nVERSION:3.0";
    card += "\r\nUID:";
    card += CardStableUID(itemKey);
    // Family, given, middle, prefix and suffix, each read once for both name lines and kept in
    // UTF-16, which the escaping takes as it is.
    struct NamePart {
        std::u16string text;
        bool present = false;
    };
    NamePart names[5];
    // The tags stand in the order in which the N property lists its parts and the structured
    // binding below names them; a change to one has to be made in the others.
    for (size_t i = 0; const uint32_t tag : {0x02u, 0x01u, 0x6Au, 0x3Fu, 0x40u}) {
        names[i].present = contact.GetStringProperty(tag, names[i].text);
        ++i;
    }
    const auto& [family, given, middle, prefix, suffix] = names;
    card += "\r\nN;CHARSET=UTF-8:";
    for (const NamePart& part : names) {
        AppendCardTextValue(card, part.text);
        card += ';';
    }
    bool present = false;
    // The display name has another order than N: prefix, given, middle, family, suffix. "Dr.",
    // "Jane" and "Doe" give "Dr. Jane Doe"; absent parts are skipped and add no blank.
    std::u16string fn(TrimmedWide(prefix.text));
    for (const NamePart* part : {&given, &middle, &family, &suffix}) {
        if (!part->present)
            continue;
        if (!fn.empty())
            fn += u' ';
        fn += TrimmedWide(part->text);
    }
    // A last part that is present but blank leaves a blank at the end. The trimmed copy is
    // complete before it replaces `fn`, into which the view points.
    if (const std::u16string_view kept = TrimmedWide(fn); kept.size() != fn.size())
        fn = std::u16string(kept);
    card += "\r\nFN;CHARSET=UTF-8:";
    AppendCardTextValue(card, fn);
    line("\r\nNICKNAME;CHARSET=UTF-8:", 0x3E);
    // Each address has five tags in a row, 6 to 10 for HOME and 22 to 26 for WORK. `written`
    // counts value bytes only, so bare separators do not keep the line.
    for (const auto& [base, type] : {std::pair{6u, "HOME"}, std::pair{22u, "WORK"}}) {
        // ";;" and the five parts with their four separators: written only when a part is there.
        const size_t mark = card.size();
        card += "\r\nADR;CHARSET=UTF-8;TYPE=";
        card += type;
        card += ":;;";
        size_t written = 0;
        for (uint32_t part = 0; part < 5; ++part) {
            if (part > 0)
                card += ';';
            written += appendEscaped(base + part);
        }
        if (written == 0)
            card.resize(mark);
    }
    {
        const size_t mark = card.size();
        card += "\r\nORG;CHARSET=UTF-8:";
        size_t written = appendEscaped(0x14);
        // The separator is written even after an empty first value: the line then has its second
        // value behind a leading ";", where a reader takes it for the unit and not for the
        // organisation.
        card += ';';
        written += appendEscaped(0x1B);
        if (written == 0)
            card.resize(mark);
    }
    line("\r\nTITLE;CHARSET=UTF-8:", 0x15);
    if (contact.GetBirthday(wide))
        if (const std::string date = OLKContactDate(wide); !date.empty())
            card += "\r\nBDAY:" + date;
    for (const Phone& phone : kPhones)
        line(phone.line, phone.tag);

    int item = 1;
    std::string notes;
    // Writes two lines tied by a common item number, such as "item1.TEL:555" and
    // "item1.X-ABLabel:Phone 1". The number rises with each call and must not repeat within a
    // card, or a label would go with the wrong value. Value and label are written as given, so
    // text has to come escaped.
    const auto pair = [&](const std::string& property, const std::string& value, const std::string& label) {
        const std::string prefix = "\r\nitem" + std::to_string(item++) + ".";
        card += prefix + property + ":" + value + prefix + "X-ABLabel:" + label;
    };
    int k = 0;
    // `k` counts the numbers found, not the tags: with only 0x5A and 0x5C present they are called
    // 1 and 2. The note form reads the tag again because `number` is already escaped.
    for (uint32_t tag = 0x5A; tag <= 0x5D; ++tag) {
        const std::string number = CardTextValue(text(tag, present));
        if (!present)
            continue;
        ++k;
        if (flavour == 1)
            pair("TEL", number, "Phone " + std::to_string(k));
        else if (flavour == kOLKCardForPST)
            AddNote(notes, "Custom Phone Number " + std::to_string(k) + " : ", text(tag, present));
        else
            card += "\r\nTEL;TYPE=X-CUSTOM;CHARSET=UTF-8:" + number;
    }
    for (const auto& address : contact.GetEmailAddresses(olkintp::OLKEmailWork))
        if (!address.empty()) {
            card += "\r\nEMAIL;TYPE=WORK;CHARSET=UTF-8:";
            AppendCardTextValue(card, address);
        }
    for (const auto& address : contact.GetEmailAddresses(olkintp::OLKEmailHome))
        if (!address.empty()) {
            card += "\r\nEMAIL;TYPE=HOME;CHARSET=UTF-8:";
            AppendCardTextValue(card, address);
        }
    for (const auto& address : contact.GetEmailAddresses(olkintp::OLKEmailOther)) {
        if (address.empty())
            continue;
        if (flavour == 1)
            pair("EMAIL;TYPE=INTERNET", CardTextValue(address), "_$!<Other>!$_");
        else {
            card += "\r\nEMAIL;TYPE=X-OTHER;CHARSET=UTF-8:";
            AppendCardTextValue(card, address);
        }
    }
    // The note takes the address as it is, since the note is escaped later as a whole; the
    // property forms take it escaped.
    for (const auto& address : contact.GetIMAddresses()) {
        if (address.empty())
            continue;
        if (flavour == 1)
            pair("EMAIL;type=INTERNET", CardTextValue(address), "IM Address");
        else if (flavour == 2)
            card += "\r\nX-MS-IMADDRESS;CHARSET=UTF-8;TYPE=HOME:" + CardTextValue(address);
        else if (flavour == kOLKCardForPST)
            AddNote(notes, "IM Address: ", address);
        else
            card += "\r\nEMAIL;TYPE=X-IMADDRESS;CHARSET=UTF-8:" + CardTextValue(address);
    }
    if (const std::vector<uint32_t> ids = const_cast<olkintp::OLKContact<V>&>(contact).GetCategoryIds(); !ids.empty()) {
        std::vector<std::string> names;
        for (const auto& name : store.GetCategoryNames(ids))
            names.push_back(Utf8(name));
        card += "\r\nCATEGORIES;CHARSET=UTF-8:" + CardTextList(names);
    }

    // Interests, anniversary, spouse, children, assistant, custom fields and dates, blood type,
    // astrological sign.
    if (const std::string interests = text(0xE6, present); !interests.empty()) {
        if (flavour == 2 || flavour == kOLKCardForPST)
            card += "\r\nX-INTERESTS;CHARSET=UTF-8:" + CardTextValue(interests);
        else
            AddNote(notes, "Hobbies: ", interests);
    }
    if (contact.GetAnniversary(wide)) {
        // A date that does not read is kept as its text in the notes: nothing is lost.
        const std::string date = OLKContactDate(wide);
        // The unreadable case is settled before the flavours, so the date properties below receive
        // nothing but the yyyy-mm-dd form.
        if (date.empty())
            AddNote(notes, "Anniversary: ", Utf8(wide));
        else if (flavour == 1)
            pair("X-ABDATE", date, "_$!<Anniversary>!$_");
        else if (flavour == 2)
            card += "\r\nX-MS-ANNIVERSARY:" + date;
        else if (flavour == kOLKCardForPST)
            card += "\r\nX-ANNIVERSARY:" + date;
        else
            AddNote(notes, "Anniversary: ", date);
    }
    if (const std::string spouse = text(0xC8, present); present) {
        if (flavour == 1)
            pair("X-ABRELATEDNAMES", CardTextValue(spouse), "_$!<Spouse>!$_");
        else if (flavour == 2)
            card += "\r\nX-MS-SPOUSE;CHARSET=UTF-8:" + CardTextValue(spouse);
        else if (flavour == kOLKCardForPST)
            card += "\r\nX-SPOUSE;CHARSET=UTF-8:" + CardTextValue(spouse);
        else
            AddNote(notes, "Spouse Name: ", spouse);
    }
    // At most one of the two is filled, as the flavour is the same for every child: `childList`
    // becomes one X-CHILDREN line, `children` one note line such as "Children: Ann, Ben". Flavours
    // 1 and 2 write each child at once and leave both empty.
    std::string children;
    std::vector<std::string> childList;
    for (const auto& child : contact.GetChildren()) {
        if (flavour == 1)
            pair("X-ABRELATEDNAMES", CardTextValue(Utf8(child)), "_$!<Child>!$_");
        else if (flavour == 2)
            card += "\r\nX-CHILD;CHARSET=UTF-8:" + CardTextValue(Utf8(child));
        else if (flavour == kOLKCardForPST)
            childList.push_back(Utf8(child));
        else
            children += (children.empty() ? "" : ", ") + Utf8(child);
    }
    if (!children.empty())
        AddNote(notes, "Children: ", children);
    if (!childList.empty())
        card += "\r\nX-CHILDREN;CHARSET=UTF-8:" + CardTextList(childList);
    if (const std::string assistant = text(0x25, present); !assistant.empty()) {
        if (flavour == 1)
            pair("TEL", CardTextValue(assistant), "Assistant Phone");
        else if (flavour == 2)
            card += "\r\nTEL;CHARSET=UTF-8;type=x-orvane-assistant:" + CardTextValue(assistant);
        else if (flavour == kOLKCardForPST)
            card += "\r\nTEL;TYPE=X-ASSISTANT;CHARSET=UTF-8:" + CardTextValue(assistant);
        else
            AddNote(notes, "Assistant Telephone Number: ", assistant);
    }
    int field = 0;
    for (const auto& value : contact.GetCustomFields())
        AddNote(notes, "Custom Data " + std::to_string(++field) + ": ", Utf8(value));
    // The map sorts by label, so date 1 comes before date 2, and an absent date has no entry. The
    // values are copied because both are read through `wide`.
    std::map<std::string, std::u16string> dates;
    if (contact.GetCustomDate1(wide))
        dates["Custom Date 1"] = wide;
    if (contact.GetCustomDate2(wide))
        dates["Custom Date 2"] = wide;
    for (const auto& [label, value] : dates) {
        const std::string date = OLKContactDate(value);
        if (flavour == 1 && !date.empty())
            pair("X-ABDATE", date, CardTextValue(label));
        else
            AddNote(notes, label + ": ", date.empty() ? Utf8(value) : date);
    }
    if (const std::string blood = text(0xE5, present); present)
        AddNote(notes, "Blood Type: ", blood);
    if (const std::string sign = text(0xD5, present); present)
        AddNote(notes, "Astrological Sign: ", sign);

    // No AddNote may follow this call: the note is written here once, and a line added later would
    // be lost.
    WriteOLKContactNote(card, contact, notes);
    WriteOLKContactPhoto(card, contact, store);
    // `members` is empty for a single contact. Each id equals the UID of the member card written
    // after this one.
    for (const auto& member : members)
        card += "\r\nMEMBER:" + CardTextValue(member.memberId);
    card += "\r\nEND:VCARD\r\n";
    output.write(card.data(), static_cast<std::streamsize>(card.size()));
    if (group)
        OLKGroupMembersToVCF(output, contact, members);
    // A failed stream stays failed, so this one test covers the member cards as well.
    return output ? 0 : 2;
}

// The template bodies stand in this source file, so a third value of V would need its own lines
// here to link.
template int OLKContactToVCF<0>(int, std::ostream&, const olkintp::OLKContact<0>&, const olkintp::OLKStore&,
                                const std::string&);
template int OLKContactToVCF<1>(int, std::ostream&, const olkintp::OLKContact<1>&, const olkintp::OLKStore&,
                                const std::string&);
template int OLKGroupMembersToVCF<0>(std::ostream&, const olkintp::OLKContact<0>&,
                                     const std::vector<olkintp::OLKContactEmail>&);
template int OLKGroupMembersToVCF<1>(std::ostream&, const olkintp::OLKContact<1>&,
                                     const std::vector<olkintp::OLKContactEmail>&);
template void WriteOLKContactNote<0>(std::string&, const olkintp::OLKContact<0>&, const std::string&);
template void WriteOLKContactNote<1>(std::string&, const olkintp::OLKContact<1>&, const std::string&);
template void WriteOLKContactPhoto<0>(std::string&, const olkintp::OLKContact<0>&, const olkintp::OLKStore&);
template void WriteOLKContactPhoto<1>(std::string&, const olkintp::OLKContact<1>&, const olkintp::OLKStore&);

}  // namespace DraveneMIMEEngineCommon
