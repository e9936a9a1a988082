// Outlook contacts and appointments backed up as vCard and iCalendar from the in-memory MAPI of
// the tests: 10,000 of each, made from the provider's fixtures with their texts varied per item,
// written by the MAPI card and calendar writers. The provider's own cost of handing out the same
// properties, tables and streams is measured apart, so that the writers' share can be told from
// the provider's. Side by side, 10,000 contacts and appointments of a builder PST go through the
// PST card and calendar writers, and the same items, migrated into the provider as a restore
// into Outlook does it, through the MAPI writers: the goal is the MAPI path within 1.5 times the
// PST path.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converters/calendar/MAPIToICSConverter.h"
#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "converters/contacts/MAPIToVCFConverter.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "core/log/GlobalLog.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/MAPIMigration.h"
#include "pst/messaging/Message.h"
#include "tests/converters/recurrence/PublishedRecurrenceBlobs.h"
#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimProvider.h"
#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/pst/PstTestFiles.h"

namespace {

using namespace DraveneMIMEEngineCommon;

// Sets the size of both corpora and is the count their constructors check against. Even indexes
// become recurring series and odd ones single appointments, so an even value keeps the halves
// equal: 5,000 of each here.
constexpr int kItems = 10000;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error here, so a wrong fixture directory goes unreported at this point.
std::string Fixture(const char* name)
{
    std::ifstream file(std::string(VELMOOR_MAPI_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The fixture with its subject made unique, so that no two items are the same text.
std::string Varied(std::string json, const std::string& subject, int n)
{
    // The quotes are part of the search, so only a whole JSON string equal to the subject matches,
    // and only its first occurrence is changed. The insertion point is the closing quote: with n =
    // 7, "Ann Example" becomes "Ann Example 7".
    const size_t at = json.find("\"" + subject + "\"");
    // Without a match the text goes back unchanged, so a subject edited in a fixture must be
    // edited in the Corpus constructor too, or its items all become the same.
    if (at != std::string::npos)
        json.insert(at + 1 + subject.size(), " " + std::to_string(n));
    return json;
}

// Loads the fixture items once and holds them for all the runs. The provider is declared before
// the store because the store's initializer calls it, and members are initialized in the order of
// declaration.
struct Corpus {
    mapisim::Provider provider;
    std::shared_ptr<mapisim::Store> store = provider.CreateStore();
    // Each pointer in the two lists owns one reference, given back in the destructor. Nulls are
    // never added, so the benchmarks use the entries without checking them.
    std::vector<IMessage*> contacts;
    std::vector<IMessage*> appointments;

    Corpus()
    {
        const std::string contact = Fixture("contact.json");
        const std::string recurring = Fixture("appointment-recurring.json");
        const std::string allDay = Fixture("appointment-all-day.json");
        // One string serves all the loads, so the message printed below shows what they left in
        // it, not one error per item.
        std::string error;
        for (int n = 0; n < kItems; ++n) {
            if (IMessage* m = mapisim::LoadMessage(store, Varied(contact, "Ann Example", n), error))
                contacts.push_back(m);
            // Recurring and all-day appointments alternate, so the calendar run always measures
            // the same mix of both.
            const bool series = n % 2 == 0;
            if (IMessage* m = mapisim::LoadMessage(
                    store, series ? Varied(recurring, "Daily stand-up", n) : Varied(allDay, "Company holiday", n), error))
                appointments.push_back(m);
        }
        // A shortfall is printed but does not stop the run. Times taken after this message stand
        // for fewer items than kItems.
        if (contacts.size() != kItems || appointments.size() != kItems)
            std::fprintf(stderr, "items did not load: %s\n", error.c_str());
    }
    // The body of a destructor runs before the members are destroyed, so the messages are released
    // while their store and provider still exist.
    ~Corpus()
    {
        for (IMessage* m : contacts)
            m->Release();
        for (IMessage* m : appointments)
            m->Release();
    }
};

// Built on the first call and shared from then on. Run calls it ahead of its timed loop, which
// keeps the loading out of the measured seconds.
Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

namespace pb = VelmoorTest::PstBuilder;

// Turns Unix seconds into the 100-nanosecond ticks since 1601 that FILETIME counts; 11644473600 is
// the number of seconds from 1601 to 1970. Zero gives 116444736000000000. Times before 1601 would
// wrap round in the unsigned result.
uint64_t FileTime(int64_t unix)
{
    return uint64_t(unix + 11644473600LL) * 10000000ull;
}

// The same contacts and appointments in a PST and, migrated, in the provider.
struct PSTCorpus {
    // Declared first and so destroyed last: the messages and the open PST are let go before the
    // directory that holds the file.
    VelmoorTest::TempDir dir;
    std::shared_ptr<pstsdk::pst> file;
    std::vector<std::shared_ptr<pstsdk::message>> contacts;
    std::vector<std::shared_ptr<pstsdk::message>> appointments;
    // Borrows the provider of the other corpus instead of making a second one, and builds that
    // corpus first if no benchmark has asked for it yet. Only the store below belongs to this
    // struct.
    mapisim::Provider& provider = TheCorpus().provider;
    std::shared_ptr<mapisim::Store> store = provider.CreateStore();
    std::vector<IMessage*> mapiContacts;
    std::vector<IMessage*> mapiAppointments;

    // Works in four steps: describe the items, write them as a PST, reopen that file and collect
    // its messages, then migrate each message into the provider. Both paths thereby start from the
    // same stored properties.
    PSTCorpus()
    {
        const pb::Bytes address = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        const pb::Bytes appointment = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        const pb::Bytes common = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        pb::StoreOptions options;
        // The string properties below are encoded with the same variant, so the two have to be
        // changed together.
        options.ndb.variant = pb::Variant::Unicode;
        // The builder's own names take 0x8000 and 0x8001; these follow from 0x8002.
        options.namedProps = {
            {address, false, 0x8083, ""},      // 0x8002 e-mail 1 address
            {address, false, 0x8082, ""},      // 0x8003 e-mail 1 type
            {address, false, 0x8045, ""},      // 0x8004 work street
            {address, false, 0x8022, ""},      // 0x8005 postal-address id
            {appointment, false, 0x820D, ""},  // 0x8006 start
            {appointment, false, 0x820E, ""},  // 0x8007 end
            {appointment, false, 0x8208, ""},  // 0x8008 location
            {appointment, false, 0x8216, ""},  // 0x8009 recurrence
            {appointment, false, 0x8234, ""},  // 0x800A zone description
            {common, false, 0x8503, ""},       // 0x800B reminder set
        };
        const pb::Bytes blob = VelmoorTest::FromHex(VelmoorTest::kWeeklyWithExceptionBlob);
        // The walk further down finds the folders again by these names. Renaming one here alone
        // would leave its message list empty.
        pb::FolderSpec contactFolder{"Contacts", {}, {}};
        contactFolder.containerClass = "IPF.Contact";
        pb::FolderSpec calendarFolder{"Calendar", {}, {}};
        calendarFolder.containerClass = "IPF.Appointment";
        for (int k = 0; k < kItems; ++k) {
            const std::string n = std::to_string(k);
            pb::MessageSpec contact;
            contact.messageClass = "IPM.Contact";
            // The two escaped bytes are the UTF-8 form of ë, which puts non-ASCII text through
            // both paths. The space after them matters: a hex digit there would be read as part of
            // the escape.
            contact.subject = "Zo\xC3\xAB Example " + n;
            contact.body = "Met at the fair; call back about order " + n + ".\r\n";
            // The ids from 0x8002 up follow the order of namedProps, so an entry inserted in the
            // middle of that list shifts the later ids used here. The semicolon in the company
            // name makes the card writers deal with a character that vCard uses as a separator.
            // The time is 23:00 UTC on 16 May 1980, which is midnight of the 17th at UTC+1.
            contact.extraProps = {
                pb::StringProp(0x3A11, "Example " + n, pb::Variant::Unicode),
                pb::StringProp(0x3A06, "Zo\xC3\xAB", pb::Variant::Unicode),
                pb::StringProp(0x3A16, "Acme; Sons", pb::Variant::Unicode),
                pb::StringProp(0x3A08, "+31 20 555 " + n, pb::Variant::Unicode),
                pb::StringProp(0x8002, "zoe" + n + "@example.org", pb::Variant::Unicode),
                pb::StringProp(0x8003, "SMTP", pb::Variant::Unicode),
                pb::StringProp(0x8004, "Dam " + n, pb::Variant::Unicode),
                pb::LongProp(0x8005, 1),
                pb::TimeProp(0x3A42, FileTime(327369600 - 3600)),
            };
            contactFolder.messages.push_back(std::move(contact));
            pb::MessageSpec event;
            event.messageClass = "IPM.Appointment";
            event.subject = "Weekly " + n;
            event.body = "Agenda " + n + ", as always.\r\n";
            // The series all start at 08:00 UTC on 26 March 2007 and share one recurrence blob.
            // The single appointments are spread an hour apart from 09:00 UTC on 1 January 2024,
            // so k = 3 starts at 12:00 that day.
            const int64_t start = k % 2 == 0 ? 1174896000 : 1704099600 + int64_t(k) * 3600;
            event.extraProps = {
                pb::TimeProp(0x8006, FileTime(start)),
                pb::TimeProp(0x8007, FileTime(start + 1800)),
                pb::StringProp(0x8008, "Room " + std::to_string(k % 40), pb::Variant::Unicode),
                pb::StringProp(0x800A, "W. Europe Standard Time", pb::Variant::Unicode),
                pb::BoolProp(0x800B, true),
            };
            // Must use the same test as the start time above, so that the blob goes only to items
            // with the series' start.
            if (k % 2 == 0)
                event.extraProps.push_back(pb::BinaryProp(0x8009, blob));
            calendarFolder.messages.push_back(std::move(event));
        }
        const auto path = pb::WriteBytes(dir / "cards.pst", pb::BuildStore(options, {contactFolder, calendarFolder}));
        file = std::make_shared<pstsdk::pst>(VelmoorTest::SystemPath(path));
        // An explicit stack walks the folder tree, so the two folders are found at whatever depth
        // the builder puts them.
        std::vector<std::shared_ptr<pstsdk::folder>> stack = {file->open_root_folder()};
        while (!stack.empty()) {
            auto f = stack.back();
            stack.pop_back();
            const std::u16string name = f->get_name();
            if (name == u"Contacts" || name == u"Calendar")
                for (auto it = f->message_begin(); it != f->message_end(); ++it)
                    (name == u"Contacts" ? contacts : appointments).push_back(*it);
            // A folder listed under itself is passed over; pushing it again would keep the walk
            // from ever ending.
            for (auto it = f->subfolder_begin(); it != f->subfolder_end(); ++it)
                if ((*it)->get_id() != f->get_id())
                    stack.push_back(*it);
        }
        // The lists are paired by address, so the originals are read and filled, not copies.
        // Contacts and appointments go through the same migration into one store.
        for (auto [from, to] : {std::pair {&contacts, &mapiContacts}, std::pair {&appointments, &mapiAppointments}})
            for (const auto& message : *from) {
                // The new message comes with a reference that this loop owns. On success it passes
                // to the list and is released by the destructor; on failure it is released at
                // once.
                IMessage* target = store->CreateMessage(store);
                if (MigratePSTMessageToMAPI(*message, *file, target) == 0)
                    to->push_back(target);
                else
                    target->Release();
            }
        if (contacts.size() != size_t(kItems) || mapiContacts.size() != size_t(kItems) ||
            appointments.size() != size_t(kItems) || mapiAppointments.size() != size_t(kItems))
            std::fprintf(stderr, "PST items did not load or migrate\n");
    }
    ~PSTCorpus()
    {
        for (IMessage* m : mapiContacts)
            m->Release();
        for (IMessage* m : mapiAppointments)
            m->Release();
    }
};

// Building this corpus completes the other one first, and statics are destroyed in reverse order
// of completion, so the borrowed provider outlives the messages and the store kept here.
PSTCorpus& ThePSTCorpus()
{
    static PSTCorpus corpus;
    return corpus;
}

// Mean seconds per iteration under each run's short name, filled by Run and RunSame and read by
// main after the benchmarks. A name that never ran reads as zero.
std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

// Keeps its own clock beside the library's because the summary in main needs the mean time as a
// number. The body returns its output size, and the value of the last iteration is the one
// reported.
template <typename Body>
void Run(benchmark::State& state, const char* name, Body body)
{
    Corpus& corpus = TheCorpus();
    size_t bytes = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes = body(corpus);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Seconds()[name] = total / double(state.iterations());
    state.counters["items"] = double(kItems);
    state.counters["out_MB"] = double(bytes) / (1 << 20);
}

void BM_MAPIContactsToVCF(benchmark::State& state)
{
    Run(state, "vcf", [](Corpus& corpus) {
        size_t bytes = 0;
        const std::string uid = "0000000012345678";
        for (IMessage* message : corpus.contacts) {
            // A converter and a stream are made for each message, so their setup is part of the
            // measured time, as is the copy of the text that str() makes.
            MAPIToVCFConverter converter(0);
            std::ostringstream out;
            converter.Convert(out, message, &uid);
            bytes += out.str().size();
        }
        return bytes;
    });
}

void BM_MAPIAppointmentsToICS(benchmark::State& state)
{
    Run(state, "ics", [](Corpus& corpus) {
        size_t bytes = 0;
        for (IMessage* message : corpus.appointments) {
            MAPIToICSConverter converter(0);
            std::ostringstream out;
            converter.Convert(out, nullptr, message);
            bytes += out.str().size();
        }
        return bytes;
    });
}

// What the provider alone costs: every property and both tables read once per item.
size_t ReadFromProvider(const std::vector<IMessage*>& contacts, const std::vector<IMessage*>& appointments)
{
    size_t count = 0;
    // Iterates over pointers to the two vectors, because an initializer list of the vectors
    // themselves would copy them inside the timed region.
    for (const auto* list : {&contacts, &appointments})
        for (IMessage* message : *list) {
            ULONG n = 0;
            SPropValue* values = nullptr;
            // Success includes MAPI's warning that some properties could not be read; the array is
            // returned then as well and has to be freed.
            if (SUCCEEDED(message->GetProps(nullptr, MAPI_UNICODE, &n, &values)))
                DVPlatform::Mapi().MAPIFreeBuffer(values);
            count += n;
            for (bool attachments : {true, false}) {
                IMAPITable* table = nullptr;
                if (FAILED(attachments ? message->GetAttachmentTable(MAPI_UNICODE, &table)
                                       : message->GetRecipientTable(MAPI_UNICODE, &table)) ||
                    !table)
                    continue;
                // One call asks for up to 1,000 rows, with no loop for more. The row set is a
                // separate allocation that releasing the table does not free.
                SRowSet* rows = nullptr;
                if (SUCCEEDED(table->QueryRows(1000, 0, &rows)) && rows)
                    DVPlatform::Mapi().FreeProws(rows);
                table->Release();
            }
        }
    return count;
}

// Reads both kinds of item, so its time stands against the sum of the vCard and iCalendar runs,
// not against either alone.
void BM_ProviderOnly(benchmark::State& state)
{
    Run(state, "provider", [](Corpus& corpus) { return ReadFromProvider(corpus.contacts, corpus.appointments); });
}

// The PST path and the MAPI path over the same items.
template <typename Body>
void RunSame(benchmark::State& state, const char* name, Body body)
{
    // Fetched before the loop, so that building, writing and migrating the PST stay out of the
    // timing.
    PSTCorpus& corpus = ThePSTCorpus();
    size_t bytes = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes = body(corpus);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Seconds()[name] = total / double(state.iterations());
    state.counters["items"] = double(2 * kItems);
    state.counters["out_MB"] = double(bytes) / (1 << 20);
}

void BM_PSTContactsAndAppointments(benchmark::State& state)
{
    RunSame(state, "pst", [](PSTCorpus& corpus) {
        size_t bytes = 0;
        // Two converters serve all 20,000 items of an iteration. Ids of named properties differ
        // from one PST to another, so they are resolved against this file before the first
        // Convert.
        PSTContactToVCFConverter cards(true, 1252);
        cards.ResolveNamedProperties(*corpus.file);
        PSTAppointmentToICSConverter events(true, 1252);
        events.ResolveNamedProperties(*corpus.file);
        for (const auto& message : corpus.contacts) {
            std::ostringstream out;
            cards.Convert(out, *message);
            bytes += out.str().size();
        }
        for (const auto& message : corpus.appointments) {
            std::ostringstream out;
            events.Convert(out, *message);
            bytes += out.str().size();
        }
        return bytes;
    });
}

void BM_MAPIContactsAndAppointmentsOfThePST(benchmark::State& state)
{
    RunSame(state, "mapi-same", [](PSTCorpus& corpus) {
        size_t bytes = 0;
        const std::string uid = "0000000012345678";
        for (IMessage* message : corpus.mapiContacts) {
            // Unlike the PST path, this one makes a converter per item, so the ratio printed at
            // the end includes 20,000 constructions against two.
            MAPIToVCFConverter converter(0);
            std::ostringstream out;
            converter.Convert(out, message, &uid);
            bytes += out.str().size();
        }
        for (IMessage* message : corpus.mapiAppointments) {
            MAPIToICSConverter converter(0);
            std::ostringstream out;
            converter.Convert(out, nullptr, message);
            bytes += out.str().size();
        }
        return bytes;
    });
}

// Reads the migrated items without writing them. Main subtracts this time from that of the MAPI
// path.
void BM_ProviderOnlyOfThePST(benchmark::State& state)
{
    RunSame(state, "provider-same",
            [](PSTCorpus& corpus) { return ReadFromProvider(corpus.mapiContacts, corpus.mapiAppointments); });
}

// The iteration count is fixed, so the library does not repeat these long runs to settle on one of
// its own.
BENCHMARK(BM_MAPIContactsToVCF)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MAPIAppointmentsToICS)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProviderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PSTContactsAndAppointments)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MAPIContactsAndAppointmentsOfThePST)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProviderOnlyOfThePST)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    DraveneCommon::LogLevel = 1000;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = Seconds();
    std::printf("contacts to vCard %.3f s, appointments to iCalendar %.3f s, provider alone %.3f s (%d of each)\n",
                s["vcf"], s["ics"], s["provider"], kItems);
    // Zero means the PST run was filtered out on the command line; the test keeps the ratio from
    // dividing by zero. With 2.0 s for the PST path and 2.8 s for MAPI the ratio is 1.40, and the
    // goal is met.
    if (s["pst"] > 0)
        std::printf("the same %d contacts and %d appointments: PST path %.3f s, MAPI path %.3f s, ratio %.2f (goal 1.5 "
                    "or less: %s)\n",
                    kItems, kItems, s["pst"], s["mapi-same"], s["mapi-same"] / s["pst"],
                    s["mapi-same"] <= 1.5 * s["pst"] ? "met" : "missed");
    // Only the provider's time is taken off, and only from the MAPI side: with 0.6 s for the
    // provider, 2.8 s against 2.0 s becomes 1.10.
    if (s["pst"] > 0)
        std::printf("the provider alone on them %.3f s; without it the MAPI path is %.2f of the PST path\n",
                    s["provider-same"], (s["mapi-same"] - s["provider-same"]) / s["pst"]);
    return 0;
}
