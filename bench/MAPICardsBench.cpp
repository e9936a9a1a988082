// Outlook contacts and appointments backed up as vCard and iCalendar from the in-memory MAPI of
// the tests: 10,000 of each, made from the provider's fixtures with their texts varied per item,
// written by the MAPI card and calendar writers. The provider's own cost of handing out the same
// properties, tables and streams is measured apart, so that the writers' share can be told from
// the provider's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converters/calendar/MAPIToICSConverter.h"
#include "converters/contacts/MAPIToVCFConverter.h"
#include "core/log/GlobalLog.h"
#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimProvider.h"

namespace {

using namespace DraveneMIMEEngineCommon;

constexpr int kItems = 10000;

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
    const size_t at = json.find("\"" + subject + "\"");
    if (at != std::string::npos)
        json.insert(at + 1 + subject.size(), " " + std::to_string(n));
    return json;
}

struct Corpus {
    mapisim::Provider provider;
    std::shared_ptr<mapisim::Store> store = provider.CreateStore();
    std::vector<IMessage*> contacts;
    std::vector<IMessage*> appointments;

    Corpus()
    {
        const std::string contact = Fixture("contact.json");
        const std::string recurring = Fixture("appointment-recurring.json");
        const std::string allDay = Fixture("appointment-all-day.json");
        std::string error;
        for (int n = 0; n < kItems; ++n) {
            if (IMessage* m = mapisim::LoadMessage(store, Varied(contact, "Ann Example", n), error))
                contacts.push_back(m);
            const bool series = n % 2 == 0;
            if (IMessage* m = mapisim::LoadMessage(
                    store, series ? Varied(recurring, "Daily stand-up", n) : Varied(allDay, "Company holiday", n), error))
                appointments.push_back(m);
        }
        if (contacts.size() != kItems || appointments.size() != kItems)
            std::fprintf(stderr, "items did not load: %s\n", error.c_str());
    }
    ~Corpus()
    {
        for (IMessage* m : contacts)
            m->Release();
        for (IMessage* m : appointments)
            m->Release();
    }
};

Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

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

// What the provider alone costs: every property, both tables and the body read once per item.
void BM_ProviderOnly(benchmark::State& state)
{
    Run(state, "provider", [](Corpus& corpus) {
        size_t count = 0;
        for (const auto* list : {&corpus.contacts, &corpus.appointments})
            for (IMessage* message : *list) {
                ULONG n = 0;
                SPropValue* values = nullptr;
                if (SUCCEEDED(message->GetProps(nullptr, MAPI_UNICODE, &n, &values)))
                    DVPlatform::Mapi().MAPIFreeBuffer(values);
                count += n;
                for (bool attachments : {true, false}) {
                    IMAPITable* table = nullptr;
                    if (FAILED(attachments ? message->GetAttachmentTable(MAPI_UNICODE, &table)
                                           : message->GetRecipientTable(MAPI_UNICODE, &table)) ||
                        !table)
                        continue;
                    SRowSet* rows = nullptr;
                    if (SUCCEEDED(table->QueryRows(1000, 0, &rows)) && rows)
                        DVPlatform::Mapi().FreeProws(rows);
                    table->Release();
                }
            }
        return count;
    });
}

BENCHMARK(BM_MAPIContactsToVCF)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MAPIAppointmentsToICS)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProviderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    return 0;
}
