// Outlook mail backed up as RFC 822, side by side in one run with the PST writer: the 8,000
// messages of the PST benchmarks' builder file (20 folders of 400, with recipients, attachments
// and long bodies) are migrated once into the in-memory MAPI of the tests, then written as RFC 822
// from MAPI and, for comparison, straight from the PST file. Goal: MAPI to RFC 822 within 1.5 x
// the PST writer's time. The in-memory MAPI's own cost of handing out properties, tables and
// streams is measured apart, so that the converter's share can be told from the provider's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converters/mail/MAPIToMimeConverter.h"
#include "converters/mail/PSTMessageToMIMEConverter.h"
#include "pst/messaging/MAPIMigration.h"
#include "tests/converters/ConverterTestStore.h"
#include "tests/mapisim/SimProvider.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

struct Corpus {
    mapisim::Provider provider;
    std::shared_ptr<mapisim::Store> store = provider.CreateStore();
    std::unique_ptr<ConverterTestStore> pst;
    std::vector<IMessage*> mapi;

    Corpus()
    {
        std::vector<PstBuilder::MessageSpec> specs;
        for (auto& folder : PstBuilder::GenerateFolders(20, 400))
            for (auto& message : folder.messages)
                specs.push_back(std::move(message));
        PstBuilder::StoreOptions options;
        options.ndb.variant = PstBuilder::Variant::Unicode;
        pst = std::make_unique<ConverterTestStore>(specs, options);
        for (const auto& message : pst->messages) {
            IMessage* target = store->CreateMessage(store);
            if (MigratePSTMessageToMAPI(*message, *pst->file, target) != 0 || FAILED(target->SaveChanges(KEEP_OPEN_READWRITE)))
                std::fprintf(stderr, "a message did not migrate\n");
            mapi.push_back(target);
        }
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
    state.counters["messages"] = double(corpus.mapi.size());
    state.counters["out_MB"] = double(bytes) / (1 << 20);
}

void BM_PSTToMIME(benchmark::State& state)
{
    Run(state, "pst", [](Corpus& corpus) {
        size_t bytes = 0;
        for (const auto& message : corpus.pst->messages) {
            PSTMessageToMIMEConverter converter(false, false, true, 1252);
            std::ostringstream out;
            converter.Convert(out, message, nullptr, nullptr);
            bytes += out.str().size();
        }
        return bytes;
    });
}

void BM_MAPIToMIME(benchmark::State& state)
{
    Run(state, "mapi", [](Corpus& corpus) {
        size_t bytes = 0;
        for (IMessage* message : corpus.mapi) {
            MAPIToMimeConverter converter(false, false);
            std::ostringstream out;
            converter.Convert(out, message, nullptr, nullptr);
            bytes += out.str().size();
        }
        return bytes;
    });
}

// What the provider alone costs: every property, the two tables and the body streams read once.
void BM_ProviderOnly(benchmark::State& state)
{
    Run(state, "provider", [](Corpus& corpus) {
        size_t count = 0;
        for (IMessage* message : corpus.mapi) {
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
            IStream* stream = nullptr;
            if (SUCCEEDED(message->OpenProperty(PR_BODY_W, &IID_IStream, 0, 0, reinterpret_cast<IUnknown**>(&stream))) &&
                stream) {
                char block[65536];
                ULONG got = 0;
                while (SUCCEEDED(stream->Read(block, sizeof block, &got)) && got > 0)
                    count += got;
                stream->Release();
            }
        }
        return count;
    });
}

BENCHMARK(BM_PSTToMIME)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MAPIToMIME)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProviderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = Seconds();
    if (s.count("pst") && s.count("mapi") && s["pst"] > 0) {
        const double ratio = s["mapi"] / s["pst"];
        std::printf("MAPI to RFC 822: %.2f x the PST writer (goal 1.5 x or less: %s); provider alone %.3f s\n", ratio,
                    ratio <= 1.5 ? "met" : "missed", s.count("provider") ? s["provider"] : 0.0);
    }
    for (IMessage* message : TheCorpus().mapi)
        message->Release();
    return 0;
}
