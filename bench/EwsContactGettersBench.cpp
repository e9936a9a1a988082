// Every contact getter over 10,000 contact fragments beside a pugixml walk that makes the same
// lookups on the same XML and builds the same values. Both sides start from parsed documents and
// search the whole item again for each getter, as the getters do (no cache). Goal: at most 1.5
// times pugixml's time.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ews/Items.h"
#include "ews/xml/NsDocument.h"

namespace {

// Sets both how many texts ContactTexts generates and how many items each benchmark reports per
// iteration, so the contacts-per-second figures stay right when it changes.
constexpr int kContacts = 10000;

// Builds one contact whose names, addresses and numbers vary with n. The generator is drawn from
// once per contact, for the street number (0 to 998), so the order of the calls decides which
// contact gets which street.
std::string ContactXml(std::mt19937& random, int n)
{
    const std::string i = std::to_string(n);
    std::string xml = "<t:Contact xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\">"
                      "<t:ItemId Id=\"AAMkContact" + i + "=\" ChangeKey=\"EQAAABYAAAD\"/>"
                      "<t:ParentFolderId Id=\"AAMkContacts=\"/><t:ItemClass>IPM.Contact</t:ItemClass>"
                      "<t:Subject>Person " + i + "</t:Subject><t:Sensitivity>Normal</t:Sensitivity>"
                      "<t:Body BodyType=\"Text\" IsTruncated=\"false\">Met at the conference, table " + i + ".</t:Body>"
                      "<t:Categories><t:String>Customers</t:String><t:String>Region " + std::to_string(n % 7) + "</t:String></t:Categories>"
                      "<t:DateTimeCreated>2026-01-02T03:04:05Z</t:DateTimeCreated><t:Size>4321</t:Size>";
    static const char* const hexIds[] = {"14848", "34101", "14922", "14924", "14855", "14915", "14942"};
    // Takes four neighbouring ids out of seven, starting at n % 7 and wrapping round. For n = 5
    // the indexes are 5, 6, 0, 1, giving 14915, 14942, 14848 and 34101. Four steps in a ring of
    // seven never repeat an id within a contact.
    for (int p = 0; p < 4; ++p) {
        // The field URI comes first and its Value directly after it. ReadPugiContact reads the two
        // by position, so this order has to stay.
        xml += "<t:ExtendedProperty><t:ExtendedFieldURI PropertySetId=\"00020328-0000-0000-c000-000000000046\" PropertyId=\"";
        xml += hexIds[(n + p) % 7];
        xml += "\" PropertyType=\"String\"/><t:Value>value " + std::to_string(p) + " of " + i + "</t:Value></t:ExtendedProperty>";
    }
    // MiddleName and Nickname occur twice, as the contact's own elements and again inside
    // CompleteName. The contact's own ones must come first: a search by name in document order
    // would otherwise return the nested one, for example "Nick" instead of "Nick5".
    xml += "<t:FileAs>Surname" + i + ", Given</t:FileAs><t:DisplayName>Given Surname" + i + "</t:DisplayName>"
           "<t:GivenName>Given</t:GivenName><t:Initials>G.S.</t:Initials><t:MiddleName>Middle</t:MiddleName>"
           "<t:Nickname>Nick" + i + "</t:Nickname><t:CompleteName><t:Title>Dr</t:Title><t:FirstName>Given</t:FirstName>"
           "<t:MiddleName>Middle</t:MiddleName><t:LastName>Surname" + i + "</t:LastName><t:Suffix>Jr</t:Suffix>"
           "<t:Initials>G.S.</t:Initials><t:FullName>Dr Given Middle Surname" + i + " Jr</t:FullName>"
           "<t:Nickname>Nick</t:Nickname></t:CompleteName><t:CompanyName>Example Ltd</t:CompanyName>"
           "<t:EmailAddresses><t:Entry Key=\"EmailAddress1\">given" + i + "@example.com</t:Entry>"
           "<t:Entry Key=\"EmailAddress2\">g.s" + i + "@example.org</t:Entry></t:EmailAddresses>"
           "<t:PhysicalAddresses><t:Entry Key=\"Business\"><t:Street>" + std::to_string(random() % 999) +
           " Main Street</t:Street><t:City>Springfield</t:City><t:State>IL</t:State><t:CountryOrRegion>USA"
           "</t:CountryOrRegion><t:PostalCode>62701</t:PostalCode></t:Entry><t:Entry Key=\"Home\"><t:Street>1 Elm"
           "</t:Street><t:City>Shelbyville</t:City></t:Entry></t:PhysicalAddresses>"
           "<t:PhoneNumbers><t:Entry Key=\"BusinessPhone\">+1 555 0100 " + i + "</t:Entry><t:Entry Key=\"MobilePhone\">"
           "+1 555 0199</t:Entry><t:Entry Key=\"HomePhone\"/></t:PhoneNumbers>"
           "<t:Children><t:String>Kid</t:String></t:Children><t:ImAddresses><t:Entry Key=\"ImAddress1\">im" + i +
           "@example.com</t:Entry></t:ImAddresses><t:JobTitle>Engineer</t:JobTitle>"
           "<t:PostalAddressIndex>Business</t:PostalAddressIndex><t:Surname>Surname" + i + "</t:Surname>"
           "</t:Contact>";
    return xml;
}

const std::vector<std::string>& ContactTexts()
{
    // Built on the first call and kept until the program ends. Both benchmarks call this before
    // their timed loops, so they read identical XML and generating it costs neither of them
    // measured time.
    static const std::vector<std::string> texts = [] {
        // The fixed seed makes each run generate the same texts, because the standard defines the
        // sequence mt19937 produces.
        std::mt19937 random(7);
        std::vector<std::string> out;
        for (int n = 0; n < kContacts; ++n)
            out.push_back(ContactXml(random, n));
        return out;
    }();
    return texts;
}

// What the converter does with one contact: every getter once.
size_t ReadContact(const ews::contact& c)
{
    // Adding up the sizes uses every result, so no call can be dropped as dead work.
    // ReadPugiContact adds the sizes of the same sixteen values, and a getter added here needs its
    // counterpart there.
    size_t sum = 0;
    sum += c.get_body().content().size();
    sum += c.get_categories().size();
    sum += c.get_extended_properties().size();
    sum += c.get_children().size();
    sum += c.get_complete_name().full_name.size();
    sum += c.get_display_name().size();
    sum += c.get_display_name_prefix().size();
    sum += c.get_given_name().size();
    sum += c.get_middle_name().size();
    sum += c.get_nickname().size();
    sum += c.get_surname().size();
    sum += c.get_postal_address_index().size();
    sum += c.get_email_addresses().size();
    sum += c.get_im_addresses().size();
    sum += c.get_phone_numbers().size();
    sum += c.get_physical_addresses().size();
    return sum;
}

void BM_EwsContactGetters(benchmark::State& state)
{
    std::vector<ews::contact> contacts;
    for (const std::string& text : ContactTexts()) {
        // The parser gets a plain pointer without a length, so the text needs a terminating zero.
        // It also wants writable memory, while the shared texts are const and are still needed by
        // the other benchmark.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        rapidxml::ns_document document;
        document.parse(buffer.data(), rapidxml::parse_mode::whole_document);
        contacts.emplace_back(*document.first_node());
    }
    // One iteration reads all the contacts. Copying and parsing are finished by now, so only the
    // getters are timed.
    for (auto _ : state) {
        size_t sum = 0;
        for (const ews::contact& c : contacts)
            sum += ReadContact(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
// The function's name is also the benchmark's name, which PrintGoals looks up as a string. Rename
// both together.
BENCHMARK(BM_EwsContactGetters)->Unit(benchmark::kMillisecond);

// --- the same lookups over pugixml ------------------------------------------------------------

// Element names are compared after the "t:" prefix these answers use.
bool Named(const pugi::xml_node& node, const char* localName)
{
    const char* name = node.name();
    // The prefix test must come before name + 2 is read: a name shorter than two characters fails
    // it, so the pointer never passes the end of the string. "t:Body" matches "Body"; "Body"
    // without the prefix does not.
    return node.type() == pugi::node_element && std::strncmp(name, "t:", 2) == 0 && std::strcmp(name + 2, localName) == 0;
}

// Descendants before their element, document order: the search the getters use.
pugi::xml_node Find(const pugi::xml_node& start, const char* localName)
{
    // Each child's subtree is searched before the child itself is compared, so of two nested
    // elements with the same name the inner one is returned. The start node itself is never
    // compared.
    for (pugi::xml_node child = start.first_child(); child; child = child.next_sibling()) {
        if (pugi::xml_node found = Find(child, localName))
            return found;
        if (Named(child, localName))
            return child;
    }
    // An empty node tests false, and pugixml answers calls on it with empty strings and empty
    // ranges. Callers can therefore go on without checking whether anything was found.
    return {};
}

// Drops whatever prefix there is: "t:Street" gives "Street", and a name without a colon comes back
// whole.
std::string LocalName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon == nullptr ? name : colon + 1;
}

// Returns the text directly inside the first match, or an empty string when the element is missing
// or has no text of its own.
std::string Text(const pugi::xml_node& node, const char* localName)
{
    const pugi::xml_node found = Find(node, localName);
    return found ? found.child_value() : "";
}

// One string per child of the named element, with empty children kept as empty strings. A missing
// element gives an empty vector; Categories gives two strings for each generated contact.
std::vector<std::string> Texts(const pugi::xml_node& node, const char* localName)
{
    std::vector<std::string> out;
    for (pugi::xml_node child : Find(node, localName).children())
        out.emplace_back(child.child_value());
    return out;
}

// Turns each child into a record whose key is the position of its Key attribute in keys, cast to
// the record's enum. The order of the array therefore decides the enum value: "MobilePhone" is at
// index 11 of phoneKeys and becomes key 11.
template <typename Record, size_t N>
std::vector<Record> Entries(const pugi::xml_node& node, const char* localName, const char* const (&keys)[N])
{
    std::vector<Record> out;
    for (pugi::xml_node child : Find(node, localName).children()) {
        const char* key = child.attribute("Key").value();
        size_t k = 0;
        // An unknown or missing Key runs to the end and leaves k at N, one past the last listed
        // key. The entry is still added.
        while (k < N && std::strcmp(keys[k], key) != 0)
            ++k;
        // An entry without text still makes a record, so the empty HomePhone counts and each
        // generated contact has three phone numbers.
        out.push_back({static_cast<typename Record::key>(k), child.child_value()});
    }
    return out;
}

size_t ReadPugiContact(const pugi::xml_document& document)
{
    static const char* const emailKeys[] = {"EmailAddress1", "EmailAddress2", "EmailAddress3"};
    static const char* const imKeys[] = {"ImAddress1", "ImAddress2", "ImAddress3"};
    static const char* const phoneKeys[] = {
        "AssistantPhone", "BusinessFax", "BusinessPhone", "BusinessPhone2", "Callback", "CarPhone", "CompanyMainPhone",
        "HomeFax", "HomePhone", "HomePhone2", "Isdn", "MobilePhone", "OtherFax", "OtherTelephone", "Pager",
        "PrimaryPhone", "RadioPhone", "Telex", "TtyTddPhone"};
    size_t sum = 0;
    {
        const pugi::xml_node body = Find(document, "Body");
        const std::string type = body.attribute("BodyType").value();
        // Only the exact text "HTML" selects html; any other type, or none, is taken as plain
        // text. Likewise only "true" marks the body as truncated.
        const ews::body value(body.child_value(), type == "HTML" ? ews::body_type::html : ews::body_type::plain_text,
                              std::strcmp(body.attribute("IsTruncated").value(), "true") == 0);
        sum += value.content().size();
    }
    sum += Texts(document, "Categories").size();
    {
        std::vector<ews::extended_property> properties;
        // Searches for the first property only, then walks its siblings to the end of the contact.
        // Other elements are skipped rather than ending the loop, so properties that don't stand
        // together are collected too.
        for (pugi::xml_node node = Find(document, "ExtendedProperty"); node; node = node.next_sibling()) {
            if (!Named(node, "ExtendedProperty"))
                continue;
            const pugi::xml_node uri = node.first_child();
            std::vector<std::string> values;
            values.emplace_back(uri.next_sibling().child_value());
            properties.emplace_back(ews::extended_field_uri(uri.attribute("PropertySetId").value(),
                                                            uri.attribute("PropertyId").value(),
                                                            uri.attribute("PropertyType").value()),
                                    std::move(values));
        }
        sum += properties.size();
    }
    sum += Texts(document, "Children").size();
    {
        ews::complete_name name;
        // members and names are parallel: the text of names[i] goes into *members[i]. Change both
        // arrays and the 8 in the loop below together. Parts without an element stay empty.
        std::string* const members[] = {&name.title, &name.first_name, &name.middle_name, &name.last_name,
                                        &name.suffix, &name.initials, &name.full_name, &name.nickname};
        static const char* const names[] = {"Title", "FirstName", "MiddleName", "LastName", "Suffix", "Initials", "FullName", "Nickname"};
        for (pugi::xml_node child : Find(document, "CompleteName").children()) {
            const std::string local = LocalName(child);
            for (size_t i = 0; i < 8; ++i) {
                if (local == names[i]) {
                    *members[i] = child.child_value();
                    break;
                }
            }
        }
        sum += name.full_name.size();
    }
    // ContactXml writes no DisplayNamePrefix, so that lookup visits the whole document and adds 0:
    // the cost of a miss is measured as well.
    for (const char* name : {"DisplayName", "DisplayNamePrefix", "GivenName", "MiddleName", "Nickname", "Surname", "PostalAddressIndex"})
        sum += Text(document, name).size();
    sum += Entries<ews::email_address>(document, "EmailAddresses", emailKeys).size();
    sum += Entries<ews::im_address>(document, "ImAddresses", imKeys).size();
    sum += Entries<ews::phone_number>(document, "PhoneNumbers", phoneKeys).size();
    {
        static const char* const postalKeys[] = {"Home", "Business", "Other"};
        std::vector<ews::physical_address> addresses;
        for (pugi::xml_node entry : Find(document, "PhysicalAddresses").children()) {
            ews::physical_address address;
            // Takes the first attribute whatever its name, unlike Entries, which asks for Key.
            // "Business" gives k = 1, and an unknown key ends at 3.
            const char* key = entry.first_attribute().value();
            int k = 0;
            while (k < 3 && std::strcmp(postalKeys[k], key) != 0)
                ++k;
            address.entry_key = static_cast<ews::physical_address::key>(k);
            // These pointers refer to this pass's address, so the array has to be rebuilt for each
            // entry. The Home entry has only a street and a city; its other three fields stay
            // empty.
            std::string* const members[] = {&address.street, &address.city, &address.state, &address.country_or_region,
                                            &address.postal_code};
            static const char* const names[] = {"Street", "City", "State", "CountryOrRegion", "PostalCode"};
            for (pugi::xml_node child : entry.children()) {
                const std::string local = LocalName(child);
                for (size_t i = 0; i < 5; ++i) {
                    if (local == names[i]) {
                        *members[i] = child.child_value();
                        break;
                    }
                }
            }
            addresses.push_back(std::move(address));
        }
        sum += addresses.size();
    }
    return sum;
}

void BM_PugixmlContactLookups(benchmark::State& state)
{
    // Each document is allocated on its own, so it stays where it is while the vector grows.
    std::vector<std::unique_ptr<pugi::xml_document>> documents;
    for (const std::string& text : ContactTexts()) {
        documents.push_back(std::make_unique<pugi::xml_document>());
        // load_string parses a private copy, so the shared texts stay unchanged.
        documents.back()->load_string(text.c_str());
    }
    for (auto _ : state) {
        size_t sum = 0;
        for (const auto& document : documents)
            sum += ReadPugiContact(*document);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_PugixmlContactLookups)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The names must match the registered benchmarks exactly. The first is the one measured
    // against the goal, the second the yardstick.
    VelmoorBench::PrintTimeGoal(t, "BM_EwsContactGetters", "BM_PugixmlContactLookups", 1.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
