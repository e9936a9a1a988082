// The EWS XML parser beside pugixml's in-place parse on the same buffers: 50 MB of
// SyncFolderItems and GetItem answers whose items carry base64 MimeContent, the bulk of what a
// mailbox backup reads. Goal: at most 1.2 times pugixml's time.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ews/xml/NsDocument.h"

namespace {

// A lower bound: MakeAnswers stops after the answer that reaches it, so the real total is a little
// higher. TotalSize gives the exact figure.
constexpr size_t kTotalBytes = 50u * 1024 * 1024;

// size counts the letters without the line breaks. A break follows every 76th letter, so 152
// letters give two breaks and 156 bytes, the last break standing at the very end.
std::string Base64Block(std::mt19937& random, size_t size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(size + size / 76);
    for (size_t i = 0; i < size; ++i) {
        text += alphabet[random() % 64];
        if (i % 76 == 75)
            text += "\r\n";
    }
    return text;
}

// Content of 20,000 to 79,999 letters outweighs the other elements by far, so most of the parse is
// long text. The &amp; in the subject adds an entity to translate.
std::string Item(std::mt19937& random, int n)
{
    const std::string id = "AAMkAGI2TG93AAA" + std::to_string(n) + "=";
    return "<t:Message><t:MimeContent CharacterSet=\"UTF-8\">" + Base64Block(random, 20000 + random() % 60000) +
           "</t:MimeContent><t:ItemId Id=\"" + id + "\" ChangeKey=\"CQAAABYAAAD\"/><t:ParentFolderId Id=\"AAMkInbox\"/>"
           "<t:ItemClass>IPM.Note</t:ItemClass><t:Subject>Quarterly report &amp; figures " + std::to_string(n) +
           "</t:Subject><t:Sensitivity>Normal</t:Sensitivity><t:DateTimeReceived>2026-12-01T10:00:00Z</t:DateTimeReceived>"
           "<t:Size>" + std::to_string(50000 + n) + "</t:Size><t:Importance>Normal</t:Importance><t:IsRead>true</t:IsRead>"
           "<t:From><t:Mailbox><t:Name>Sender</t:Name><t:EmailAddress>sender@example.com</t:EmailAddress>"
           "<t:RoutingType>SMTP</t:RoutingType></t:Mailbox></t:From></t:Message>";
}

// Answers of about 1 MB each, alternating the two shapes.
std::vector<std::string> MakeAnswers()
{
    std::mt19937 random(42);
    std::vector<std::string> answers;
    size_t total = 0;
    int n = 0;
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<s:Header><h:ServerVersionInfo MajorVersion=\"15\" MinorVersion=\"0\" Version=\"V2_23\" "
                             "xmlns:h=\"http://schemas.microsoft.com/exchange/services/2006/types\"/></s:Header><s:Body>";
    // Declared once on the response element, so the m: and t: prefixes of all the items below it
    // resolve through an ancestor.
    const std::string ns = " xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
                           "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"";
    while (total < kTotalBytes) {
        std::string answer = head;
        // Even positions become SyncFolderItems answers and odd ones GetItem answers, starting
        // with a sync.
        const bool sync = answers.size() % 2 == 0;
        answer += sync ? "<m:SyncFolderItemsResponse" + ns + "><m:ResponseMessages><m:SyncFolderItemsResponseMessage "
                         "ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode><m:SyncState>H4sIAAAAAAAEAO29B2"
                         "</m:SyncState><m:IncludesLastItemInRange>false</m:IncludesLastItemInRange><m:Changes>"
                       : "<m:GetItemResponse" + ns + "><m:ResponseMessages>";
        // The size is checked before each item, so an answer passes 1 MiB by up to one item plus
        // the closing tags. n runs on across answers, which keeps the item ids unique.
        while (answer.size() < 1024 * 1024) {
            if (sync)
                answer += "<t:Create>" + Item(random, n++) + "</t:Create>";
            else
                answer += "<m:GetItemResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
                          "<m:Items>" + Item(random, n++) + "</m:Items></m:GetItemResponseMessage>";
        }
        answer += sync ? "</m:Changes></m:SyncFolderItemsResponseMessage></m:ResponseMessages></m:SyncFolderItemsResponse>"
                       : "</m:ResponseMessages></m:GetItemResponse>";
        answer += "</s:Body></s:Envelope>";
        total += answer.size();
        answers.push_back(std::move(answer));
    }
    return answers;
}

const std::vector<std::string>& Answers()
{
    // Generated once, on first use, and then shared, so both parsers get the same bytes.
    static const std::vector<std::string> answers = MakeAnswers();
    return answers;
}

size_t TotalSize()
{
    size_t total = 0;
    for (const auto& answer : Answers())
        total += answer.size();
    return total;
}

// Both parsers work in place, so each parse starts from a fresh copy of the answer.
template <typename ParseOne>
void ParseAnswers(benchmark::State& state, ParseOne parse)
{
    // Fetched before the loop, so generating the answers is not timed.
    const auto& answers = Answers();
    // Kept outside the loop to reuse its memory: once it has held the largest answer, later copies
    // need no allocation.
    std::vector<char> buffer;
    for (auto _ : state) {
        for (const auto& answer : answers) {
            // The copy is inside the timed loop and costs both parsers the same, which pulls the
            // ratio of their times slightly towards 1.
            buffer.assign(answer.begin(), answer.end());
            // The EWS parser gets no length and stops at this zero. The size passed on below
            // leaves it out.
            buffer.push_back('\0');
            parse(buffer.data(), answer.size());
        }
    }
    // Every iteration parses all the answers, so the bytes processed are the iterations times the
    // total size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalSize()));
}

void BM_EwsParser(benchmark::State& state)
{
    // The document is created and destroyed within each call, so its allocation and release count
    // as parse time, as they do on the pugixml side.
    ParseAnswers(state, [](char* text, size_t) {
        auto document = std::make_unique<rapidxml::ns_document>();
        document->parse(text, rapidxml::parse_mode::whole_document);
        benchmark::DoNotOptimize(document->first_node());
    });
}
BENCHMARK(BM_EwsParser)->Unit(benchmark::kMillisecond);

void BM_PugixmlInPlace(benchmark::State& state)
{
    ParseAnswers(state, [](char* text, size_t size) {
        pugi::xml_document document;
        // The parsed tree points into the buffer, so the document must be gone before the next
        // answer overwrites it. Being local to this call, it is.
        const auto result = document.load_buffer_inplace(text, size);
        benchmark::DoNotOptimize(result.status);
        benchmark::DoNotOptimize(document.first_child());
    });
}
BENCHMARK(BM_PugixmlInPlace)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // Both names are looked up as strings and must follow the benchmark functions when those are
    // renamed.
    VelmoorBench::PrintTimeGoal(t, "BM_EwsParser", "BM_PugixmlInPlace", 1.2);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
