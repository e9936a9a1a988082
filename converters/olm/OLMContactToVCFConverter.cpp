#include "converters/olm/OLMContactToVCFConverter.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <string_view>

#include <boost/container/small_vector.hpp>

#include "converters/contacts/CardText.h"
#include "converters/contacts/ContactPhoto.h"
#include "converters/olm/OLMContactFields.h"
#include "converters/olm/OLMItemUID.h"
#include "core/log/Logger.h"
#include "core/text/Base64.h"
#include "core/text/TextWriter.h"
#include "core/time/ISO8601Instant.h"

namespace DraveneMIMEEngineCommon {

using namespace std::string_view_literals;

namespace {

using DraveneStringUtilities::TextWriter;
using olmcontact::AppendDateText;
using olmcontact::DateText;

constexpr uint32_t kDisplayName = 0x3001001F;
constexpr uint32_t kBirthday = 0x3A420040;
constexpr uint32_t kAnniversary = 0x3A410040;
constexpr uint32_t kInterests = 0x3A43001F;
constexpr uint32_t kSpouse = 0x3A48001F;
constexpr uint32_t kAssistantPhone = 0x3A2E001F;
constexpr uint32_t kOffice = 0x3A19001F;

// Each head begins with the line break before it and goes up to the value's colon: a line is
// then one append before its value.
struct Line {
    uint32_t key;
    std::string_view head;
};

constexpr Line kNameLines[] {{kDisplayName, "\r\nFN;CHARSET=UTF-8:"}, {0x3A4F001F, "\r\nNICKNAME;CHARSET=UTF-8:"}};
constexpr Line kPhoneLines[] {
    {0x3A1A001F, "\r\nTEL;TYPE=PREF;CHARSET=UTF-8:"},      {0x3A09001F, "\r\nTEL;TYPE=HOME,PREF;CHARSET=UTF-8:"},
    {0x3A2F001F, "\r\nTEL;TYPE=HOME;CHARSET=UTF-8:"},      {0x3A1C001F, "\r\nTEL;TYPE=CELL;CHARSET=UTF-8:"},
    {0x3A21001F, "\r\nTEL;TYPE=PAGER;CHARSET=UTF-8:"},     {0x3A25001F, "\r\nTEL;TYPE=FAX,HOME,PREF;CHARSET=UTF-8:"},
    {0x3A08001F, "\r\nTEL;TYPE=WORK,PREF;CHARSET=UTF-8:"}, {0x3A1B001F, "\r\nTEL;TYPE=WORK;CHARSET=UTF-8:"},
    {0x3A24001F, "\r\nTEL;TYPE=FAX,WORK;CHARSET=UTF-8:"}};
constexpr Line kWebLines[] {{0x3A50001F, "\r\nURL;TYPE=HOME;CHARSET=UTF-8:"},
                            {0x3A51001F, "\r\nURL;TYPE=WORK;CHARSET=UTF-8:"}};

// By the element's number, found once per tag: a card asks for some forty fields a contact
// mostly lacks, and each ask by tag was three calls and a search of the tags before the
// contact's filed children said no.
template <uint32_t Tag>
std::string_view Raw(OLMContact& contact)
{
    static const int element = OLMContact::ElementOfTag(Tag);
    return contact.RawTextOf(element);
}

struct ElementLine {
    int element;
    std::string_view head;
};

template <size_t N>
std::array<ElementLine, N> ByElement(const Line (&lines)[N])
{
    std::array<ElementLine, N> resolved {};
    for (size_t k = 0; k < N; ++k)
        resolved[k] = {OLMContact::ElementOfTag(lines[k].key), lines[k].head};
    return resolved;
}

// The card is written straight into its text: a line's head goes in first and is taken back
// when its value comes out empty.
class CardLines {
public:
    explicit CardLines(TextWriter& card) : card_(card) {}

    // The head and the escaped value; nothing when the escaped value is empty.
    void Text(std::string_view head, std::string_view raw)
    {
        if (raw.empty())
            return;
        const size_t mark = Open(head);
        AppendCardTextValue(card_, raw);
        CloseUnlessEmpty(mark);
    }
    // A value made beforehand (already escaped); nothing when it is empty.
    void Made(std::string_view head, std::string_view value)
    {
        if (value.empty())
            return;
        card_.Append("\r\n"sv);
        card_.Append(head);
        card_.Append(value);
    }
    // The structured value of the tags joined by ";" (each part escaped), after `emptyLeading`
    // empty parts; nothing when every part is empty.
    template <uint32_t... Tags>
    void Structured(std::string_view head, OLMContact& contact, int emptyLeading)
    {
        // Most contacts lack most parts: they are read first, and a line of empty ones not begun.
        static const int elements[] = {OLMContact::ElementOfTag(Tags)...};
        constexpr size_t count = sizeof...(Tags);
        std::string_view parts[count];
        bool anyRaw = false;
        for (size_t k = 0; k < count; ++k) {
            parts[k] = contact.RawTextOf(elements[k]);
            anyRaw = anyRaw || !parts[k].empty();
        }
        if (!anyRaw)
            return;
        const size_t mark = Open(head);
        // The separators before a part go on with it, in one append of their number.
        size_t separators = static_cast<size_t>(emptyLeading);
        bool any = false;
        for (size_t k = 0; k < count; ++k) {
            if (k > 0)
                ++separators;
            if (parts[k].empty())
                continue;
            card_.Append(separators, ';');
            separators = 0;
            const size_t before = card_.Size();
            AppendCardTextValue(card_, parts[k]);
            any = any || card_.Size() > before;
        }
        if (!any)
            card_.Resize(mark);
        else if (separators > 0)
            card_.Append(separators, ';');
    }

private:
    size_t Open(std::string_view head)
    {
        const size_t mark = card_.Size();
        card_.Append(head);
        valueAt_ = card_.Size();
        return mark;
    }
    void CloseUnlessEmpty(size_t mark)
    {
        if (card_.Size() == valueAt_)
            card_.Resize(mark);
    }

    TextWriter& card_;
    size_t valueAt_ = 0;
};

}  // namespace

OLMContactToVCFConverter::OLMContactToVCFConverter(int32_t flavour) : flavour_(flavour) {}

int OLMContactToVCFConverter::Convert(std::ostream& out, OLMContact& contact, CancelPtr, LoggerPtr logger)
{
    logger_ = std::move(logger);
    TextWriter card;
    card.Append("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:"sv);
    // Files the contact's children for the reads below in the same walk.
    AppendOLMItemUID(card, contact);
    CardLines lines(card);

    int item = 1;
    std::string noteItems;
    const auto note = [&noteItems](std::string_view label, std::string_view value) {
        if (!noteItems.empty())
            noteItems += "\r\n";
        noteItems += label;
        noteItems += value;
    };
    // An Address Book item pair: the property line and its label, under one item number.
    const auto pair = [&card, &item](std::string_view property, std::string_view value, std::string_view label) {
        const std::string prefix = "\r\nitem" + std::to_string(item++) + ".";
        card.Append(prefix);
        card.Append(property);
        card.PushBack(':');
        card.Append(value);
        card.Append(prefix);
        card.Append("X-ABLabel:"sv);
        card.Append(label);
    };
    const auto line = [&lines](std::string_view head, const std::string& value) { lines.Made(head, value); };

    lines.Structured<0x3A11001F, 0x3A06001F, 0x3A44001F, 0x3A45001F, 0x3A05001F>("\r\nN;CHARSET=UTF-8:"sv, contact, 0);
    static const auto nameLines = ByElement(kNameLines);
    for (const ElementLine& l : nameLines)
        lines.Text(l.head, contact.RawTextOf(l.element));
    lines.Structured<0x3A5D001F, 0x3A59001F, 0x3A5C001F, 0x3A5B001F, 0x3A5A001F>("\r\nADR;CHARSET=UTF-8;TYPE=HOME:"sv,
                                                                              contact, 2);
    lines.Structured<0x8045, 0x8046, 0x8047, 0x8048, 0x8049>("\r\nADR;CHARSET=UTF-8;TYPE=WORK:"sv, contact, 2);
    lines.Structured<0x3A16001F, 0x3A18001F>("\r\nORG;CHARSET=UTF-8:"sv, contact, 0);
    lines.Text("\r\nTITLE;CHARSET=UTF-8:"sv, Raw<0x3A17001F>(contact));
    lines.Text("\r\nROLE;CHARSET=UTF-8:"sv, Raw<0x3A46001F>(contact));
    int64_t seconds = 0;
    // By number and written in place: the birthday is most contacts' one date.
    static const int birthday = OLMContact::ElementOfTag(kBirthday);
    // A birthday in the archives' plain form is its own day, read without the instant made.
    const std::string_view birthdayText = contact.RawTextOf(birthday);
    char birthdayDay[Utilities::kPlainFormAsDateLength];
    if (!birthdayText.empty() &&
        Utilities::WritePlainFormAsDate(birthdayText.data(), birthdayText.size(), birthdayDay)) {
        card.Append("\r\nBDAY:"sv);
        card.Append(birthdayDay, sizeof birthdayDay);
    } else if (contact.GetTimeOf(birthday, seconds)) {
        card.Append("\r\nBDAY:"sv);
        AppendDateText(card, seconds);
    }
    static const auto phoneLines = ByElement(kPhoneLines);
    for (const ElementLine& l : phoneLines)
        lines.Text(l.head, contact.RawTextOf(l.element));
    int phone = 0;
    for (const auto& number : contact.GetCustomPhones()) {
        ++phone;
        if (flavour_ == 1)
            pair("TEL", CardTextValue(number), "Phone " + std::to_string(phone));
        else
            lines.Text("\r\nTEL;TYPE=CUSTOM;CHARSET=UTF-8:"sv, number);
    }
    static const auto webLines = ByElement(kWebLines);
    for (const ElementLine& l : webLines)
        lines.Text(l.head, contact.RawTextOf(l.element));

    // The EMAIL lines escape the address in place; the others take it made beforehand. An address
    // that escapes to nothing writes no line.
    std::string address;
    for (auto it = contact.EmailAddressesBegin(); it != contact.EmailAddressesEnd(); ++it) {
        const auto made = [&] {
            address.clear();
            AppendCardTextValue(address, it->address);
            return !address.empty();
        };
        // The line's head by its kind, then by whether the address is the default.
        static constexpr std::string_view kEmailHeads[][2] = {
            {"\r\nEMAIL;TYPE=WORK;CHARSET=UTF-8:", "\r\nEMAIL;TYPE=WORK;TYPE=PREF;CHARSET=UTF-8:"},
            {"\r\nEMAIL;TYPE=HOME;CHARSET=UTF-8:", "\r\nEMAIL;TYPE=HOME;TYPE=PREF;CHARSET=UTF-8:"},
            {"\r\nEMAIL;TYPE=OTHER;CHARSET=UTF-8:", "\r\nEMAIL;TYPE=OTHER;TYPE=PREF;CHARSET=UTF-8:"}};
        const auto email = [&](int kind) {
            const size_t mark = card.Size();
            card.Append(kEmailHeads[kind][it->isDefault ? 1 : 0]);
            const size_t valueAt = card.Size();
            AppendCardTextValue(card, it->address);
            if (card.Size() == valueAt)
                card.Resize(mark);
        };
        switch (it->kind) {
        case 0:
            email(0);
            break;
        case 1:
            email(1);
            break;
        case 2:
            if (flavour_ != 1)
                email(2);
            else if (made())
                pair("EMAIL;TYPE=INTERNET", address, "_$!<Other>!$_");
            break;
        case 3:
            if (flavour_ != 1 && flavour_ != 2)
                email(2);
            else if (!made())
                break;
            else if (flavour_ == 1)
                pair("EMAIL;TYPE=INTERNET", address, "IM Address");
            else
                line("X-MS-IMADDRESS;CHARSET=UTF-8;TYPE=HOME:", address);
            break;
        default:
            break;
        }
    }
    // The names in place: a list of copies was an allocation for every card.
    boost::container::small_vector<std::string_view, 8> categories;
    ForEachOLMCategory(contact.CategoryList(), [&categories](std::string_view name) { categories.push_back(name); });
    if (!categories.empty()) {
        const size_t mark = card.Size();
        card.Append("\r\nCATEGORIES;CHARSET=UTF-8:"sv);
        const size_t valueAt = card.Size();
        AppendCardTextList(card, std::span<const std::string_view>(categories.data(), categories.size()));
        if (card.Size() == valueAt)
            card.Resize(mark);
    }

    // The fields from here to the note: most contacts have none of them, and reading each (a copy,
    // or a list made and found empty) cost as much as a line written.
    static const uint64_t laterFields =
        OLMContact::ChildrenExtraAndCustomDateElements() |
        OLMElementBits({OLMContact::ElementOfTag(kInterests), OLMContact::ElementOfTag(kAnniversary),
                        OLMContact::ElementOfTag(kSpouse), OLMContact::ElementOfTag(kAssistantPhone),
                        OLMContact::ElementOfTag(kOffice)});
    if (!contact.FiledNoneOfElements(laterFields)) {
        if (const std::string interests(Raw<kInterests>(contact)); !interests.empty()) {
            if (flavour_ == 2)
                line("X-INTERESTS;CHARSET=UTF-8:", CardTextValue(interests));
            else
                note("Hobbies: ", interests);
        }
        if (contact.GetTime(kAnniversary, seconds)) {
            if (flavour_ == 1)
                pair("X-ABDATE", DateText(seconds), "_$!<Anniversary>!$_");
            else if (flavour_ == 2)
                line("X-MS-ANNIVERSARY:", DateText(seconds));
            else
                note("Anniversary: ", DateText(seconds));
        }
        if (const std::string spouse(Raw<kSpouse>(contact)); !spouse.empty()) {
            if (flavour_ == 1)
                pair("X-ABRELATEDNAMES", CardTextValue(spouse), "_$!<Spouse>!$_");
            else if (flavour_ == 2)
                line("X-MS-SPOUSE;CHARSET=UTF-8:", CardTextValue(spouse));
            else
                note("Spouse Name: ", spouse);
        }
        if (const auto children = contact.GetChildren(); !children.empty()) {
            if (flavour_ == 1) {
                for (const auto& child : children)
                    pair("X-ABRELATEDNAMES", CardTextValue(child), "_$!<Child>!$_");
            } else if (flavour_ == 2) {
                for (const auto& child : children)
                    line("X-CHILD;CHARSET=UTF-8:", CardTextValue(child));
            } else if (flavour_ == 3) {
                // Backups keep the children where they can be read back, as the EWS backups do.
                line("X-CHILDREN;CHARSET=UTF-8:", CardTextList(children));
            } else {
                std::string joined;
                for (const auto& child : children)
                    joined += (joined.empty() ? "" : ", ") + child;
                note("Children: ", joined);
            }
        }
        if (const std::string assistant(Raw<kAssistantPhone>(contact)); !assistant.empty()) {
            if (flavour_ == 1)
                pair("TEL", CardTextValue(assistant), "Assistant Phone");
            else if (flavour_ == 2)
                line("TEL;CHARSET=UTF-8;TYPE=ASSISTANT:", CardTextValue(assistant));
            else
                note("Assistant Telephone Number: ", assistant);
        }
        if (const std::string office(Raw<kOffice>(contact)); !office.empty())
            note("Office Location: ", office);
        for (const auto& [label, text] : contact.GetExtraFieldsText())
            note(label + ": ", text);
        for (const auto& [label, date] : contact.GetCustomDates()) {
            if (flavour_ == 1)
                pair("X-ABDATE", DateText(date), CardTextValue(label));
            else
                note(label + ": ", DateText(date));
        }
    }
    WriteNote(card, contact, noteItems);
    WritePhoto(card, contact);
    card.Append("\r\nEND:VCARD\r\n"sv);
    out.write(card.Text().data(), static_cast<std::streamsize>(card.Size()));
    return out ? 0 : 2;
}

void OLMContactToVCFConverter::WriteNote(TextWriter& card, OLMContact& contact, const std::string& noteItems)
{
    // Read in place: only a note with items after it is put together first.
    const std::string_view notes = contact.NotesPlainText();
    if (notes.empty() && noteItems.empty())
        return;
    card.Append("\r\nNOTE;CHARSET=UTF-8:"sv);
    if (noteItems.empty()) {
        AppendCardTextValue(card, notes);
        return;
    }
    std::string text(notes);
    if (!text.empty())
        text += "\r\n";
    text += "Additional Notes:\r\n---------------------------\r\n"sv;
    text += noteItems;
    AppendCardTextValue(card, text);
}

void OLMContactToVCFConverter::WritePhoto(TextWriter& card, OLMContact& contact)
{
    std::vector<uint8_t> text;
    if (!contact.GetPicture(text) || text.empty())
        return;
    std::vector<uint8_t> image;
    DraveneStringUtilities::Base64Decode(std::vector<char>(text.begin(), text.end()), image);
    std::vector<uint8_t> jpeg;
    if (!image.empty())
        ConvertTIFFToJpeg(image, jpeg);
    if (jpeg.empty()) {
        if (logger_)
            logger_->Log(u"[Info] The contact's picture could not be read as an image and was left out.", true, true);
        return;
    }
    card.AppendWritten([&jpeg](std::string& text) {
        text += "\r\nPHOTO;ENCODING=b;TYPE=JPEG:"sv;
        AppendBase64Lines(DraveneStringUtilities::Base64Encode(jpeg.data(), jpeg.size()), text);
    });
}

}  // namespace DraveneMIMEEngineCommon
