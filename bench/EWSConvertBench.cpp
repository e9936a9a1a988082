// 5,000 contacts and 5,000 calendar items (a third of them recurring series), parsed beforehand,
// converted to vCard and iCalendar, beside a reading of the same parsed items with the getters
// alone, the floor any conversion starts from. The request runner answers at once. Goal: the
// conversion in at most twice the time of the reading.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sstream>
#include <string>
#include <vector>

#include "converters/calendar/EWSAppointmentToICSConverter.h"
#include "converters/contacts/EWSContactToVCFConverter.h"
#include "ews/Calendar.h"
#include "ews/Items.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/NsDocument.h"

namespace {

// Both kinds share this count, so one benchmark pass handles 10,000 items.
constexpr int kItems = 5000;
// Each generated item is parsed as a document of its own, so its root element has to declare the t
// prefix itself; without that the namespace-aware parse would meet an unbound prefix.
constexpr const char* kTypes = "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"";

// The number goes into the id, names, phone and body to make the contacts differ, while the
// category repeats every seven contacts: n = 9 gives "Region 2", the same as n = 2.
std::string ContactXml(int n)
{
    const std::string i = std::to_string(n);
    return std::string("<t:Contact ") + kTypes + "><t:ItemId Id=\"AAMkContact" + i + "=\" ChangeKey=\"EQAAABYAAAD\"/>"
           "<t:Subject>Person " + i + "</t:Subject><t:Body BodyType=\"Text\">Met at the conference, table " + i +
           ".</t:Body><t:Categories><t:String>Customers</t:String><t:String>Region " + std::to_string(n % 7) +
           "</t:String></t:Categories><t:ExtendedProperty><t:ExtendedFieldURI PropertyTag=\"0x3a5e\" "
           "PropertyType=\"String\"/><t:Value>PO " + i + "</t:Value></t:ExtendedProperty>"
           "<t:DisplayName>Given Surname" + i + "</t:DisplayName><t:GivenName>Given</t:GivenName>"
           "<t:CompanyName>Example Ltd</t:CompanyName><t:EmailAddresses><t:Entry Key=\"EmailAddress1\">given" + i +
           "@example.com</t:Entry></t:EmailAddresses><t:PhysicalAddresses><t:Entry Key=\"Home\"><t:Street>1 Elm"
           "</t:Street><t:City>Shelbyville</t:City></t:Entry></t:PhysicalAddresses><t:PhoneNumbers>"
           "<t:Entry Key=\"BusinessPhone\">+1 555 0100 " + i + "</t:Entry><t:Entry Key=\"MobilePhone\">+1 555 0199"
           "</t:Entry></t:PhoneNumbers><t:AssistantName>Pat</t:AssistantName><t:JobTitle>Engineer</t:JobTitle>"
           "<t:Surname>Surname" + i + "</t:Surname></t:Contact>";
}

// The day is one digit after a fixed zero, so 1 + n % 9 keeps it within 1 to 9: n = 8 gives
// 2026-03-09 and n = 9 starts over at 2026-03-01. A longer cycle would produce dates such as
// 2026-03-010.
std::string EventXml(int n)
{
    const std::string i = std::to_string(n);
    std::string xml = std::string("<t:CalendarItem ") + kTypes + "><t:ItemId Id=\"AAMkEvent" + i +
                      "=\" ChangeKey=\"DwAAABYAAAD\"/><t:Subject>Meeting " + i + "</t:Subject>"
                      "<t:Body BodyType=\"Text\">Agenda for meeting " + i + "</t:Body>"
                      "<t:DateTimeCreated>2026-01-02T03:04:05Z</t:DateTimeCreated>"
                      "<t:Start>2026-03-0" + std::to_string(1 + n % 9) + "T09:00:00Z</t:Start>"
                      "<t:End>2026-03-0" + std::to_string(1 + n % 9) + "T10:00:00Z</t:End>"
                      "<t:LegacyFreeBusyStatus>Busy</t:LegacyFreeBusyStatus><t:Location>Room " + i + "</t:Location>"
                      "<t:Organizer><t:Mailbox><t:Name>Boss</t:Name><t:EmailAddress>boss@example.com</t:EmailAddress>"
                      "</t:Mailbox></t:Organizer><t:RequiredAttendees><t:Attendee><t:Mailbox><t:Name>Ann</t:Name>"
                      "<t:EmailAddress>ann@example.com</t:EmailAddress></t:Mailbox><t:ResponseType>Accept"
                      "</t:ResponseType></t:Attendee></t:RequiredAttendees>";
    // True for n = 0, 3, up to 4998, which makes 1,667 series. The deleted occurrence of 4 March
    // 2026 is a Wednesday, so it falls on the weekly pattern that starts on Monday 2 March and
    // gives the converter a real exception to write.
    if (n % 3 == 0)
        xml += "<t:CalendarItemType>RecurringMaster</t:CalendarItemType><t:Recurrence><t:WeeklyRecurrence>"
               "<t:Interval>1</t:Interval><t:DaysOfWeek>Monday Wednesday</t:DaysOfWeek></t:WeeklyRecurrence>"
               "<t:NumberedRecurrence><t:StartDate>2026-03-02</t:StartDate><t:NumberOfOccurrences>10"
               "</t:NumberOfOccurrences></t:NumberedRecurrence></t:Recurrence><t:DeletedOccurrences>"
               "<t:DeletedOccurrence><t:Start>2026-03-04T09:00:00Z</t:Start></t:DeletedOccurrence></t:DeletedOccurrences>";
    xml += "<t:TimeZone>(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna</t:TimeZone>"
           "<t:UID>uid-" + i + "</t:UID></t:CalendarItem>";
    return xml;
}

struct Texts {
    std::vector<std::string> contacts;
    std::vector<std::string> events;
};

// The texts are generated on the first call and kept until the program ends, so both benchmarks
// parse exactly the same input.
const Texts& ItemTexts()
{
    static const Texts texts = [] {
        Texts t;
        for (int n = 0; n < kItems; ++n) {
            t.contacts.push_back(ContactXml(n));
            t.events.push_back(EventXml(n));
        }
        return t;
    }();
    return texts;
}

// The item type can't be deduced from the arguments, so callers name it. The parser needs a
// writable, zero-terminated buffer, hence the copy of each text. Buffer and document both end with
// each pass of the loop, so an Item must own whatever it keeps of the node it is built from.
template <typename Item>
std::vector<Item> ParseAll(const std::vector<std::string>& texts)
{
    std::vector<Item> items;
    for (const std::string& text : texts) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        rapidxml::ns_document document;
        document.parse(buffer.data(), rapidxml::parse_mode::whole_document);
        items.emplace_back(*document.first_node());
    }
    return items;
}

// What reading the items takes with the landed getters: each field the converters use, once.
size_t ReadContact(const ews::contact& c)
{
    // The sum has no meaning of its own. It ties the result to each getter call, so that the
    // compiler can't drop a read whose value would otherwise go unused.
    size_t sum = c.get_body().content().size() + c.get_categories().size() + c.get_extended_properties().size();
    sum += c.get_children().size() + c.get_display_name().size() + c.get_given_name().size() + c.get_surname().size();
    sum += c.get_middle_name().size() + c.get_nickname().size() + c.get_display_name_prefix().size();
    sum += c.get_postal_address_index().size() + c.get_email_addresses().size() + c.get_im_addresses().size();
    sum += c.get_phone_numbers().size() + c.get_physical_addresses().size() + c.get_attachments().size();
    // These fields are looked up by element name. ContactXml writes only CompanyName, JobTitle and
    // AssistantName of them, so the other nine lookups measure a search that finds nothing, a cost
    // the conversion meets as well.
    for (const char* name : {"Generation", "CompanyName", "Department", "JobTitle", "Profession", "Birthday",
                             "BusinessHomePage", "AssistantName", "WeddingAnniversary", "SpouseName", "Manager",
                             "OfficeLocation"})
        sum += ews::internal::get_child_value(c.xml(), name).size();
    return sum;
}

// Works like ReadContact, with enum values cast to numbers so that they can join the sum. Of the
// three attendee lists only RequiredAttendees occurs in the generated events.
size_t ReadEvent(const ews::calendar_item& e)
{
    size_t sum = e.get_body().content().size() + e.get_categories().size() + e.get_attachments().size();
    sum += static_cast<size_t>(e.get_calendar_item_type()) + static_cast<size_t>(e.get_legacy_free_busy_status());
    sum += static_cast<size_t>(e.get_importance()) + e.get_start_time_zone_id().size() + e.get_end_time_zone_id().size();
    for (const char* list : {"RequiredAttendees", "OptionalAttendees", "Resources"})
        sum += e.get_attendees(list).size();
    sum += e.get_deleted_occurrences().size() + e.get_modified_occurrences().size();
    for (const char* name : {"UID", "Subject", "DateTimeCreated", "DateTimeStamp", "LastModifiedTime", "Start", "End",
                             "TimeZone", "IsAllDayEvent", "AppointmentSequenceNumber", "Location", "ReminderIsSet",
                             "ReminderMinutesBeforeStart", "IsResponseRequested"})
        sum += ews::internal::get_child_value(e.xml(), name).size();
    return sum;
}

// Parsing happens before the loop and stays out of the measured time. BM_ConvertItems prepares its
// items the same way, so the two times differ only by what is done with the parsed items.
void BM_ReadItemsWithGetters(benchmark::State& state)
{
    const auto contacts = ParseAll<ews::contact>(ItemTexts().contacts);
    const auto events = ParseAll<ews::calendar_item>(ItemTexts().events);
    for (auto _ : state) {
        size_t sum = 0;
        for (int n = 0; n < kItems; ++n)
            sum += ReadContact(contacts[n]) + ReadEvent(events[n]);
        // Without this use the sum would be dead and the whole inner loop could be optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItems * 2);
}
BENCHMARK(BM_ReadItemsWithGetters)->Unit(benchmark::kMillisecond);

// The converters are constructed anew for each item, so their construction counts as part of the
// conversion time that is held against the reading.
void BM_ConvertItems(benchmark::State& state)
{
    const auto contacts = ParseAll<ews::contact>(ItemTexts().contacts);
    const auto events = ParseAll<ews::calendar_item>(ItemTexts().events);
    // Stands in for the service: it sends nothing and returns 0 for whatever request a converter
    // makes, so no network time enters the measurement.
    const DraveneMIMEEngineCommon::EWSServiceRunner runner = [](const DraveneMIMEEngineCommon::EWSServiceRequest&) {
        return 0;
    };
    std::ostringstream out;
    for (auto _ : state) {
        for (int n = 0; n < kItems; ++n) {
            // Emptying the stream before each pair keeps it from growing to the size of all 10,000
            // outputs. At the end of a pass it holds just the last contact and the last event, and
            // tellp() below reports their joint length.
            out.str(std::string());
            DraveneMIMEEngineCommon::EWSContactToVCFConverter(1, runner).Convert(out, contacts[n], nullptr, nullptr);
            DraveneMIMEEngineCommon::EWSAppointmentToICSConverter(runner).Convert(out, events[n], nullptr, nullptr);
        }
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * kItems * 2);
}
BENCHMARK(BM_ConvertItems)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The two names must stay equal to the benchmark function names, since the times are looked up by
// them. The last argument is the factor allowed between the two times.
void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_ConvertItems", "BM_ReadItemsWithGetters", 2);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
