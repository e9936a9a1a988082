/*
 * Builds a vCard 3.0 text from an Exchange contact. Convert indexes the extended properties, then
 * WriteFields, WriteNote and WritePhoto append to one string. WriteFields must run before
 * WriteNote, because fields that have no line of their own in the chosen flavour gather in the
 * notes text that WriteNote puts into the card. Properties start with their own CR LF, so one can
 * be left out without disturbing its neighbours. A list, body or property set that cannot be read
 * is logged and left out; the returned code comes from the photo step alone.
 */
#include "converters/contacts/EWSContactToVCFConverter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "converters/contacts/CardText.h"
#include "converters/contacts/ContactPhoto.h"
#include "core/log/Logger.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/OperationResultCode.h"
#include "ews/BasicService.h"
#include "ews/ExtendedProperties.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Kept in lower case because ExtendedPropertyKey compares it with a set id that has gone through
// Lower.
constexpr const char* kPsMapi = "00020328-0000-0000-c000-000000000046";

// The logger is optional: without one the line is dropped, so callers need no check of their own.
void LogLine(const std::shared_ptr<DraveneCommon::ILogger>& log, const std::string& line)
{
    if (log)
        log->Log(DraveneStringUtilities::UTF8ToUTF16(line), true, true);
}

// Changes only the ASCII letters A to Z (A, 65, becomes a, 97) and leaves other bytes alone, so
// the keys made with it do not depend on the process locale.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The text of a direct child of the item's element: a nested item (an attachment's, say) never
// lends its fields to the contact.
std::string ChildText(const ews::item& item, const char* name)
{
    // The first child of that name wins. A missing element and an empty one both read as empty
    // text, which is why the callers test only for emptiness.
    const rapidxml::ns_node* root = item.xml().root();
    for (const rapidxml::ns_node* child = root == nullptr ? nullptr : root->first_node(); child != nullptr;
         child = child->next_sibling())
        // The short local name first: most children differ there, and the namespace is long.
        if (child->local_name() == std::string_view(name) && ews::internal::is_types_element(child, name))
            return std::string(child->value());
    return {};
}

// The entries of one list element; an entry that does not read (an unknown key, say) is left
// out with a log line instead of failing the whole card.
template <typename Record>
std::vector<Record> ReadEntries(const ews::item& item, const char* listName,
                                const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    std::vector<Record> result;
    const rapidxml::ns_node* root = item.xml().root();
    const rapidxml::ns_node* list = nullptr;
    for (const rapidxml::ns_node* child = root == nullptr ? nullptr : root->first_node(); child != nullptr;
         child = child->next_sibling())
        if (child->local_name() == std::string_view(listName) && ews::internal::is_types_element(child, listName))
            list = child;
    // A contact without the list is no error: the caller's loop simply runs over nothing.
    if (list == nullptr)
        return result;
    for (const rapidxml::ns_node* entry = list->first_node(); entry != nullptr; entry = entry->next_sibling()) {
        // Text between the elements, such as line breaks, also appears as nodes and must not reach
        // the record's parser.
        if (entry->kind() != rapidxml::node_kind::element)
            continue;
        // The try stands inside the loop so that one bad entry costs only itself and the entries
        // after it are still read.
        try {
            result.push_back(Record::from_xml_element(*entry));
        } catch (const std::exception& error) {
            LogLine(log, std::string("[Info] Contact entry of ") + listName + " left out: " + error.what());
        }
    }
    return result;
}

// Looks a property up by its normalised key and returns its first value. `found` is false both
// when the property is absent and when it came without values; a value that is present but empty
// still counts as found. The key is cached under the address of `uri`, so callers must pass
// objects that stay at one address for the life of the process, not temporaries or copies.
std::string ValueOf(const std::map<std::string, std::vector<std::string>>& index, const ews::extended_field_uri& uri,
                    bool& found)
{
    // The keys of the fixed properties are made once.
    static std::mutex mutex;
    static std::map<const ews::extended_field_uri*, std::string> keys;
    std::string key;
    {
        // The cache is shared by all conversions in the process. The key is copied out under the
        // lock, and the search in the contact's own index then runs without it.
        std::lock_guard<std::mutex> lock(mutex);
        auto& known = keys[&uri];
        // An empty string marks a key not made yet; a finished key always holds at least its
        // separators, so it cannot be taken for one.
        if (known.empty())
            known = ExtendedPropertyKey(uri);
        key = known;
    }
    const auto it = index.find(key);
    found = it != index.end() && !it->second.empty();
    return found ? it->second.front() : std::string();
}

// Gives the TYPE value of a TEL line, where a comma separates several types, as in FAX,WORK. Keys
// may share a text: both business numbers are WORK, so two lines of the same type are normal.
const char* PhoneType(ews::phone_number::key key)
{
    using K = ews::phone_number::key;
    switch (key) {
    case K::assistant_phone: return "X-ASSISTANT";
    case K::business_fax: return "FAX,WORK";
    case K::business_phone: return "WORK";
    case K::business_phone_2: return "WORK";
    case K::callback: return "X-CALLBACK";
    case K::car_phone: return "X-CAR";
    case K::company_main_phone: return "WORK,PREF";
    case K::home_fax: return "FAX,HOME";
    case K::home_phone: return "HOME";
    case K::home_phone_2: return "HOME";
    case K::isdn: return "X-ISDN";
    case K::mobile_phone: return "CELL";
    case K::other_fax: return "FAX,X-OTHER";
    case K::other_telephone: return "HOME,X-OTHER";
    case K::pager: return "PAGER";
    case K::primary_phone: return "HOME,PREF";
    case K::radio_phone: return "X-RADIO";
    case K::telex: return "X-TELEX";
    case K::ttytdd_phone: return "X-TTYTDD";
    }
    // Reached only by a key value that the switch does not list; the number is then still written,
    // as a plain voice number.
    return "VOICE";
}

// Entries are separated by CR LF, with none before the first or after the last. WriteNote takes
// the CRs out again when it joins the notes to the body.
void AddNote(std::string& notes, const std::string& label, const std::string& value)
{
    if (!notes.empty())
        notes += "\r\n";
    notes += label;
    notes += value;
}

// Accepts a number only when it fills the whole text, else gives -1, which matches no position in
// a list: "1" gives 1, while "Home", "1x" and empty text give -1.
int ParseIndex(const std::string& text)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : -1;
}

}  // namespace

// Both the index built in Convert and the look-ups in ValueOf go through this function, so a
// change here keeps them in step. Tag 0x3A45 and id 14917 in the MAPI set, both of type String,
// give the same key, "tag:14917|String".
std::string ExtendedPropertyKey(const ews::extended_field_uri& uri)
{
    // Exchange answers a MAPI-set property below 0x8000 by its tag, whichever form was asked:
    // both forms give one key.
    const std::string set = Lower(uri.property_set_id());
    std::string numeric;
    if (!uri.property_tag().empty()) {
        const std::string tag = Lower(uri.property_tag());
        unsigned value = 0;
        // from_chars does not take a 0x prefix, so it is skipped and only selects base 16. A tag
        // without it is read as decimal, and one that does not parse completely falls through to
        // the long key below.
        const bool hex = tag.rfind("0x", 0) == 0;
        const char* begin = tag.data() + (hex ? 2 : 0);
        const auto [end, error] = std::from_chars(begin, tag.data() + tag.size(), value, hex ? 16 : 10);
        if (error == std::errc() && end == tag.data() + tag.size())
            numeric = "tag:" + std::to_string(value);
    } else if (set == kPsMapi && uri.distinguished_property_set_id().empty() && !uri.property_id().empty()) {
        numeric = "tag:" + uri.property_id();
    }
    // The type stays part of the key, so one tag asked for with two types makes two entries.
    if (!numeric.empty())
        return numeric + "|" + uri.property_type();
    // The long form for all other properties. The separators stay even where a part is empty, so
    // that a value cannot move from one part to the next and make two different properties look
    // alike.
    return Lower(uri.distinguished_property_set_id()) + "|" + set + "|" + uri.property_type() + "|" +
           Lower(uri.property_tag()) + "|" + uri.property_id() + "|" + uri.property_name();
}

EWSContactToVCFConverter::EWSContactToVCFConverter(int flavour, EWSServiceRunner runner)
    : flavour_(flavour), runner_(std::move(runner))
{
}

int EWSContactToVCFConverter::Convert(std::ostream& output, const ews::contact& contact,
                                      const std::shared_ptr<DraveneCommon::ICancelable>&,
                                      const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    // Declared outside the try: if reading throws part of the way, the properties indexed until
    // then are still used. A second property with the same key replaces the first.
    PropertyIndex properties;
    try {
        for (const auto& property : contact.get_extended_properties())
            properties[ExtendedPropertyKey(property.get_extended_field_uri())] = property.get_values();
    } catch (const std::exception& error) {
        LogLine(log, std::string("[Info] Extended properties of the contact left out: ") + error.what());
    }
    // The card is built whole before any of it reaches the caller's stream.
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + CardStableUID(contact.get_item_id().id());
    std::string notes;
    WriteFields(card, contact, properties, notes, log);
    WriteNote(card, contact, notes, log);
    // The card is closed and written whatever this returns. A photo that could not be fetched
    // therefore leaves a card without PHOTO in the stream, and the code tells the caller about it.
    const int result = WritePhoto(card, contact, log);
    card += "\r\nEND:VCARD\r\n";
    output.write(card.data(), static_cast<std::streamsize>(card.size()));
    return result;
}

void EWSContactToVCFConverter::WriteFields(std::string& card, const ews::contact& contact,
                                           const PropertyIndex& properties, std::string& notes,
                                           const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    namespace cp = ews::contact_property;
    // Escapes and folds the child's text, so its result can go straight into a card line.
    const auto text = [&](const char* name) { return CardTextValue(ChildText(contact, name)); };

    const std::string n = text("Surname") + ";" + text("GivenName") + ";" + text("MiddleName") + ";" +
                          text("DisplayNamePrefix") + ";" + text("Generation");
    // The separators alone are four characters, so only a longer text holds a name part. A contact
    // with just a surname gives "Doe;;;;", which is eight.
    if (n.size() > 4)
        card += "\r\nN;CHARSET=utf-8:" + n;
    if (const std::string fn = text("DisplayName"); !fn.empty())
        card += "\r\nFN;CHARSET=utf-8:" + fn;
    if (const std::string nick = text("Nickname"); !nick.empty())
        card += "\r\nNICKNAME;CHARSET=utf-8:" + nick;

    // The same element is read as a number and as a name. With "1" the second address is
    // preferred; with "Home" the number is -1 and the name decides.
    const int preferred = ParseIndex(ChildText(contact, "PostalAddressIndex"));
    const std::string preferredName = ChildText(contact, "PostalAddressIndex");
    const auto addresses = ReadEntries<ews::physical_address>(contact, "PhysicalAddresses", log);
    for (size_t p = 0; p < addresses.size(); ++p) {
        const auto& address = addresses[p];
        using K = ews::physical_address::key;
        const char* type = address.entry_key == K::home ? "HOME" : address.entry_key == K::business ? "WORK" : "OTHER";
        const char* keyName = address.entry_key == K::home ? "Home" : address.entry_key == K::business ? "Business" : "Other";
        bool found = false;
        // The post office box comes from the extended properties, matched to the kind of address;
        // the other components come from the address entry itself.
        const std::string box = ValueOf(properties,
                                        address.entry_key == K::home       ? cp::home_post_office_box
                                        : address.entry_key == K::business ? cp::business_post_office_box
                                                                           : cp::other_post_office_box,
                                        found);
        // The components are in the fixed order of ADR. The double semicolon after the box leaves
        // the extended address empty; without it the street and all that follows would move one
        // place.
        const std::string value = CardTextValue(box) + ";;" + CardTextValue(address.street) + ";" +
                                  CardTextValue(address.city) + ";" + CardTextValue(address.state) + ";" +
                                  CardTextValue(address.postal_code) + ";" + CardTextValue(address.country_or_region);
        // Six separators and nothing else mean an address without content, which gets no line.
        if (value.size() <= 6)
            continue;
        // The schema names the preferred address (Home, Business, Other); a number counts too.
        const bool isPreferred = static_cast<int>(p) == preferred || preferredName == keyName;
        card += std::string("\r\nADR;CHARSET=utf-8;TYPE=") + type + (isPreferred ? ";TYPE=PREF:" : ":") + value;
    }

    const std::string org = text("CompanyName") + ";" + text("Department");
    // One separator alone means neither part is set. A department without a company still counts
    // and is written as ";Sales", which keeps it in its own place.
    if (org.size() > 1)
        card += "\r\nORG;CHARSET=utf-8:" + org;
    if (const std::string title = text("JobTitle"); !title.empty())
        card += "\r\nTITLE;CHARSET=utf-8:" + title;
    if (const std::string role = text("Profession"); !role.empty())
        card += "\r\nROLE;CHARSET=utf-8:" + role;
    if (const std::string birthday = text("Birthday"); !birthday.empty())
        card += "\r\nBDAY:" + birthday;
    for (const auto& phone : ReadEntries<ews::phone_number>(contact, "PhoneNumbers", log))
        if (const std::string number = CardTextValue(phone.value); !number.empty())
            card += std::string("\r\nTEL;TYPE=") + PhoneType(phone.entry_key) + ";CHARSET=utf-8:" + number;
    if (const std::string url = text("BusinessHomePage"); !url.empty())
        card += "\r\nURL;TYPE=WORK;CHARSET=utf-8:" + url;
    for (const auto& email : ReadEntries<ews::email_address>(contact, "EmailAddresses", log))
        if (const std::string address = CardTextValue(email.value); !address.empty())
            card += "\r\nEMAIL;TYPE=INTERNET;CHARSET=utf-8:" + address;
    std::vector<std::string> categories;
    try {
        categories = contact.get_categories();
    } catch (const std::exception& error) {
        LogLine(log, std::string("[Info] Categories of the contact left out: ") + error.what());
    }
    if (!categories.empty())
        card += "\r\nCATEGORIES;CHARSET=utf-8:" + CardTextList(categories);

    // Address Book item pairs: one group number per written pair.
    int group = 1;
    // Writes a value and its label as two lines tied by one group name: a first spouse Ann gives
    // ITEM1.X-ABRELATEDNAMES:Ann and ITEM1.X-ABLABEL: with the label, and the next pair uses
    // ITEM2. The number must go up after each pair, or a label would belong to two values.
    const auto pair = [&](const char* property, const std::string& value, const char* label) {
        const std::string prefix = "\r\nITEM" + std::to_string(group);
        card += prefix + "." + property + ":" + value + prefix + ".X-ABLABEL:" + label;
        ++group;
    };
    const auto xline = [&](const char* property, const std::string& value) {
        card += std::string("\r\n") + property + ";CHARSET=utf-8:" + value;
    };
    // The flavour decides where the fields below go: 1 writes labelled pairs, 2 and 3 write X-
    // lines, and other values put the field into the notes.
    const bool xFlavour = flavour_ == 2 || flavour_ == 3;

    if (const std::string assistant = text("AssistantName"); !assistant.empty()) {
        if (flavour_ == 1)
            pair("X-ABRELATEDNAMES", assistant, "_$!<Assistant>!$_");
        else if (xFlavour)
            xline("X-ASSISTANT", assistant);
        else
            AddNote(notes, "Assistant: ", assistant);
    }
    if (const std::string anniversary = text("WeddingAnniversary"); !anniversary.empty()) {
        if (flavour_ == 1)
            pair("X-ABDATE", anniversary, "_$!<Anniversary>!$_");
        else if (xFlavour)
            card += "\r\nX-ANNIVERSARY:" + anniversary;
        else
            AddNote(notes, "Anniversary: ", anniversary);
    }
    if (const std::string spouse = text("SpouseName"); !spouse.empty()) {
        if (flavour_ == 1)
            pair("X-ABRELATEDNAMES", spouse, "_$!<Spouse>!$_");
        else if (xFlavour)
            xline("X-SPOUSE", spouse);
        else
            AddNote(notes, "Spouse Name: ", spouse);
    }
    std::vector<std::string> children;
    try {
        children = contact.get_children();
    } catch (const std::exception& error) {
        LogLine(log, std::string("[Info] Children of the contact left out: ") + error.what());
    }
    if (!children.empty()) {
        if (flavour_ == 1) {
            // One pair for each child, so every name gets its own group number.
            for (const auto& child : children)
                pair("X-ABRELATEDNAMES", CardTextValue(child), "_$!<Child>!$_");
        } else if (flavour_ == 2) {
            for (const auto& child : children)
                xline("X-CHILD", CardTextValue(child));
        } else if (flavour_ == 3) {
            std::string joined;
            // Each name is escaped before the joining, so the plain commas only separate: Ann and
            // "Bo, Jr" become Ann,Bo\, Jr and still read as two children.
            for (const auto& child : children)
                joined += (joined.empty() ? "" : ",") + CardTextValue(child);
            xline("X-CHILDREN", joined);
        } else {
            // Every other flavour keeps the children in the notes: nothing of the contact is lost.
            std::string joined;
            for (const auto& child : children)
                joined += (joined.empty() ? "" : ", ") + child;
            AddNote(notes, "Children: ", joined);
        }
    }
    // Read unescaped, because the two uses differ: a card line needs the value escaped here, while
    // the notes are escaped together in WriteNote.
    if (const std::string manager = ChildText(contact, "Manager"); !manager.empty()) {
        if (flavour_ == 1)
            pair("X-ABRELATEDNAMES", CardTextValue(manager), "_$!<Manager>!$_");
        else if (xFlavour)
            xline("X-MANAGER", CardTextValue(manager));
        else
            AddNote(notes, "Manager: ", manager);
    }
    // Instant messaging addresses go into the notes in every flavour.
    for (const auto& im : ReadEntries<ews::im_address>(contact, "ImAddresses", log))
        if (!im.value.empty())
            AddNote(notes, "Instant Messaging Address: ", im.value);

    struct Extended {
        // A reference and not a copy, because ValueOf caches its key under the address of the
        // object it is given.
        const ews::extended_field_uri& uri;
        const char* property;  // null: notes only
        bool inTwo;
        bool inThree;
        const char* label;
    };
    // The two flags say whether flavour 2 and flavour 3 have a line for the field. The account is
    // a line in 2 and a note in 3, the customer id the other way round, and hobbies are a line in
    // both.
    const Extended extended[] = {
        {cp::account, "X-ACCOUNT", true, false, "Account: "},
        {cp::preferred_by_name, "X-PREFERREDBYNAME", false, true, "Preferred By Name: "},
        {cp::initials, nullptr, false, false, "Initials: "},
        {cp::customer_id, "X-CUSTOMERID", false, true, "Customer Id: "},
        {cp::billing_information, "X-BILLINGINFO", false, true, "Billing Info: "},
        {cp::government_id_number, "X-GOVTID", false, true, "Government ID Number: "},
        {cp::organizational_id_number, "X-ORGID", false, true, "Organizational ID Number: "},
        {cp::hobbies, "X-INTERESTS", true, true, "Hobbies: "},
        {cp::location, "X-LOCATION", false, true, "Location: "},
    };
    // Chooses between line and note for one field. Flavours other than 2 and 3 always get the
    // note, and so does a field whose property name is null, such as the initials.
    const auto place = [&](const Extended& field, const std::string& value) {
        const bool asLine = field.property != nullptr &&
                            ((flavour_ == 2 && field.inTwo) || (flavour_ == 3 && field.inThree));
        if (asLine)
            xline(field.property, CardTextValue(value));
        else
            AddNote(notes, field.label, value);
    };
    for (const auto& field : extended) {
        bool found = false;
        const std::string value = ValueOf(properties, field.uri, found);
        if (found)
            place(field, value);
    }
    if (const std::string office = ChildText(contact, "OfficeLocation"); !office.empty()) {
        if (flavour_ == 3)
            xline("X-OFFICELOCATION", CardTextValue(office));
        else
            AddNote(notes, "Office Location: ", office);
    }
    // Shared by the look-ups below; ValueOf sets it anew on each call, so an earlier result does
    // not carry over.
    bool found = false;
    if (const std::string ftp = ValueOf(properties, cp::ftp_site, found); found)
        place({cp::ftp_site, "X-FTPSITE", false, true, "FTP Site: "}, ftp);
    const ews::extended_field_uri* userFields[] = {&cp::user_field_1, &cp::user_field_2, &cp::user_field_3,
                                                   &cp::user_field_4};
    // The index starts at 0 and the labels at 1, so the first entry is written as "User Field 1:
    // ".
    for (int i = 0; i < 4; ++i)
        if (const std::string value = ValueOf(properties, *userFields[i], found); found)
            AddNote(notes, "User Field " + std::to_string(i + 1) + ": ", value);
}

// Joins the body and the gathered notes into a single NOTE. The body comes first, and the heading
// appears only when there are notes, so a contact with just a body keeps its text without
// additions.
void EWSContactToVCFConverter::WriteNote(std::string& card, const ews::contact& contact, const std::string& notes,
                                         const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    std::string body;
    try {
        body = contact.get_body().content();
    } catch (const std::exception& error) {
        LogLine(log, std::string("[Info] Body of the contact left out: ") + error.what());
    }
    if (body.empty() && notes.empty())
        return;
    std::string text = body;
    if (!notes.empty()) {
        if (!text.empty())
            text += "\n";
        // The notes follow the body under their own heading, so a reader can tell them from what
        // the user typed.
        text += "=====================\nAdditional Notes:\n=====================\n";
        std::string plain = notes;
        // AddNote separates with CR LF while the heading uses LF alone; dropping the CRs gives the
        // added part one kind of line break before it is escaped.
        plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
        text += plain;
    }
    card += "\r\nNOTE;CHARSET=utf-8:" + CardTextValue(text);
}

// Takes the first attachment flagged as the contact's photo and ignores later ones. No such
// attachment, or a list that cannot be read, counts as success: the card just has no photo.
int EWSContactToVCFConverter::WritePhoto(std::string& card, const ews::contact& contact,
                                         const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    std::vector<ews::attachment> attachments;
    try {
        attachments = contact.get_attachments();
    } catch (const std::exception& error) {
        LogLine(log, std::string("[Info] Attachments of the contact left out: ") + error.what());
        return DraveneCommon::OperationSuccess;
    }
    for (const auto& attachment : attachments) {
        const rapidxml::ns_node* flag = ews::internal::first_child_named(attachment.xml().root(), "IsContactPhoto");
        if (flag != nullptr && std::string(flag->value()) == "true")
            return WritePhotoAttachment(card, attachment, log);
    }
    return DraveneCommon::OperationSuccess;
}

int EWSContactToVCFConverter::WritePhotoAttachment(std::string& card, const ews::attachment& attachment,
                                                   const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    // The image has to be fetched from the server, so without a runner a flagged photo is reported
    // as failed; contacts without a photo never get here.
    if (!runner_)
        return DraveneCommon::OperationFailed;
    std::string photo;
    const int code = runner_([&](std::shared_ptr<ews::basic_service> service) -> int {
        // The result lives outside the callback, so each run starts by emptying it; a repeated run
        // cannot add to what an earlier one left.
        photo.clear();
        try {
            const ews::attachment fetched = service->get_attachment(attachment.id());
            std::string content = fetched.content();
            // The content may arrive broken into lines. The white space must go before the length
            // is used below and before AppendBase64Lines cuts its own pieces, since a line break
            // left inside a piece would end the property early.
            content.erase(std::remove_if(content.begin(), content.end(),
                                         [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }),
                          content.end());
            // Four base64 characters stand for three bytes, so 8 characters count as 6. Padding is
            // counted too, which can make the estimate up to two bytes high. Checking here spares
            // the decoding of an oversized photo.
            if (content.size() / 4 * 3 > kMaxPhotoInputBytes) {
                LogLine(log, "[Info] Contact photo left out: larger than a photo can be.");
                return DraveneCommon::OperationSuccess;
            }
            std::vector<uint8_t> bytes;
            DraveneStringUtilities::Base64Decode(std::vector<char>(content.begin(), content.end()), bytes);
            // A JPEG starts with FF D8 FF. Such a photo keeps its fetched base64 text and is not
            // encoded again, so it loses no quality.
            const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
            if (!jpeg && !bytes.empty()) {
                // The card says JPEG, so any other image is re-encoded as one.
                std::vector<uint8_t> converted;
                ConvertTIFFToJpeg(bytes, converted);
                // ConvertTIFFToJpeg does not throw on a bad image but leaves its output empty, so
                // emptiness is the sign of failure. The card is then completed without the photo.
                if (converted.empty()) {
                    LogLine(log, "[Info] Contact photo left out: its image could not be read.");
                    return DraveneCommon::OperationSuccess;
                }
                content = DraveneStringUtilities::Base64Encode(converted.data(), converted.size());
            }
            photo = "\r\nPHOTO;ENCODING=B;TYPE=JPEG:";
            AppendBase64Lines(content, photo);
            return DraveneCommon::OperationSuccess;
        } catch (const ews::exchange_error& error) {
            // A passing error is handed back as interrupted, which the runner can tell apart from
            // a lasting failure. This test comes first, before the codes are looked at one by one.
            if (IsTransientExchangeError(error))
                return DraveneCommon::OperationInterrupted;
            // These codes mean the stored photo itself is damaged; they count as success so that
            // the contact is not reported as failed over it.
            if (error.code() == ews::response_code::ErrorCorruptData ||
                (error.code() == ews::response_code::ErrorInternalServerError &&
                 error.inner_code() == ews::response_code::ErrorDataSourceOperation))
                return DraveneCommon::OperationSuccess;
            LogLine(log, "[Error] Unhandled exchange-server-error occurred in EWSContactToVCFConverter::WritePhotoAttachment.");
            return DraveneCommon::OperationFailed;
        }
    });
    // On success without a usable photo the string is still empty and nothing is added. With any
    // other code the card stays as it was.
    if (code == DraveneCommon::OperationSuccess)
        card += photo;
    return code;
}

}  // namespace DraveneMIMEEngineCommon
