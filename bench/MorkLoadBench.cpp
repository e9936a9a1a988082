// Opening a large summary file: 50,000 message headers written as the mail client writes them
// (values in dicts, rows of references, about 16 MB), loaded through the database wrapper and
// read through nine accessors of every row. Goal: under a second, and a heap of under four
// times the file while it is open (the "heap_per_file_byte" counter). Then the summary of a
// 50,000-message mbox, read the same way beside Python's mailbox module reading the mbox itself:
// a summary must cost at least five times less than a rescan ("python_over_summary" >= 5).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sources/thunderbird/mork/TBMorkTables.h"
#include "tests/sources/thunderbird/TBTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Sets the number of rows generated, the size of the mbox and the count that both benchmarks check
// after loading, so a change here keeps them in step.
constexpr int kMessages = 50000;

std::string Hex(unsigned long long inValue)
{
    // A 64-bit value prints as at most 16 hex digits, so 24 bytes always hold it with its
    // terminator. Digits are uppercase without prefix or padding: 255 gives "FF" and 0 gives "0".
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", inValue);
    return buffer;
}

// Writes the summary once per process and returns its path and size.
const std::filesystem::path& SummaryPath()
{
    // The static's initializer writes the file on the first call, and the benchmark makes that
    // call before its loop, so generating the text is never timed. The name is fixed, so each
    // process overwrites the file of the one before.
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "velmoor-bench-50k.msf";
        std::string text = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";
        // The (a=c) part makes this a dict of column names. Columns 82 to 8E must stay in the
        // order of the 13 entries of `values` below, because a cell's column is computed from its
        // position there.
        text += "< <(a=c)> // (f=iso-8859-1)\n  (80=ns:msg:db:row:scope:msgs:all)(81=ns:msg:db:table:kind:msgs)"
                "(82=subject)(83=sender)(84=message-id)(85=references)(86=date)(87=size)(88=flags)"
                "(89=storeToken)(8A=offlineMsgSize)(8B=numLines)(8C=recipients)(8D=msgThreadId)(8E=priority)>\n";
        // The table is collected apart from the dicts and appended after them, so every alias is
        // defined before a row refers to it.
        std::string rows = "{1:^80 {(k^81:c)(s=9)}\n";
        // Each value gets its own alias, even when its text repeats. Message 1 takes 100 to 10C
        // (13 values) and message 2 starts at 10D, all above the ids 80 to 8E used for names.
        unsigned long long nextId = 0x100;
        unsigned long long offset = 0;
        for (int m = 1; m <= kMessages; ++m) {
            const std::string subject = "Re: [list-" + std::to_string(m % 37) + "] a subject line of message " +
                                        std::to_string(m) + " with some more words in it";
            const std::string sender = "Sender " + std::to_string(m % 500) + " <sender" + std::to_string(m % 500) +
                                       "@example.org>";
            const std::string id = "message." + std::to_string(m) + ".abcdef0123456789@mail.example.org";
            const std::string refs = "<message." + std::to_string(m - 1) + ".abcdef0123456789@mail.example.org> " +
                                     "<message." + std::to_string(m / 2) + ".abcdef0123456789@mail.example.org>";
            const std::string recipients = "list-" + std::to_string(m % 37) + "@lists.example.org";
            // Sizes run from 2000 to 10999 in a fixed pattern, so every run writes the same file:
            // message 1 gets 2037, and message 250 gets 2000 + 9250 % 9000 = 2250.
            const unsigned long long size = 2000 + (m * 37) % 9000;
            // Numbers are stored as hex text, as Mork summaries keep them; dates are seconds since
            // 1970, one minute apart. Values are written without escaping, so none may contain a
            // closing parenthesis, a backslash or a dollar sign, which Mork treats specially.
            const std::string values[] = {subject, sender, id, refs, Hex(1600000000ULL + m * 60ULL), Hex(size),
                                          Hex(m % 3 ? 1 : 0), Hex(offset), Hex(size), Hex(40 + m % 100),
                                          recipients, Hex(m / 3 + 1), "3"};
            text += "<";
            std::string row = "[" + Hex(m);
            for (size_t c = 0; c < std::size(values); ++c) {
                const std::string alias = Hex(nextId++);
                text += "(" + alias + "=" + values[c] + ")";
                // Refers to column and value by id instead of repeating text. The row of message 1
                // begins [1(^82^100)(^83^101), where 82 is the subject column and 100 the alias
                // just defined.
                row += "(^" + Hex(0x82 + c) + "^" + alias + ")";
            }
            text += ">\n";
            rows += "  " + row + "]\n";
            // Offsets grow by more than the size, so each message has a distinct store token:
            // message 1 has 0 and message 2 has 2037 + 60 = 2097.
            offset += size + 60;
        }
        text += rows + "}\n";
        if (FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        return file;
    }();
    return path;
}

size_t HeapInUse()
{
#ifdef __GLIBC__
    // Large blocks are mapped on their own and appear only in hblkhd, not in uordblks, so both are
    // needed to see a buffer as big as the file.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    // Without glibc there is no figure, and the heap counter comes out as 0.
    return 0;
#endif
}

void BM_MorkOpenAndReadSummary(benchmark::State& state)
{
    const auto& path = SummaryPath();
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    double heapRatio = 0;
    for (auto _ : state) {
        // Taken before the database exists, so the later difference covers the database, the table
        // and whatever reading the rows leaves allocated.
        const size_t before = HeapInUse();
        TBMork::MorkDB db(path.u16string());
        TBMork::MessageHdrTable table(db);
        size_t total = 0;
        // The sum mixes lengths and numbers and means nothing in itself; it makes the result
        // depend on all nine accessors so that the reads cannot be dropped.
        for (const auto& row : table.GetRows())
            total += row->GetSubject().size() + row->GetSender().size() + row->GetMessageId().size() +
                     row->GetDate() + row->GetSize() + row->GetFlags() + row->GetMsgOffset() +
                     row->GetStoreToken().size() + row->GetMessageKey();
        // Must run while `db` and `table` are alive, or their memory would already be gone. Growth
        // of 48 MB for a 16 MB file gives 3. Each iteration overwrites the ratio, so the counter
        // reports the last one.
        heapRatio = static_cast<double>(HeapInUse() - before) / fileBytes;
        // A load that lost rows would look fast, so a wrong count turns the run into an error.
        if (table.GetRows().size() != kMessages)
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(total);
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["heap_per_file_byte"] = heapRatio;
}
BENCHMARK(BM_MorkOpenAndReadSummary)->Unit(benchmark::kMillisecond)->Iterations(3);

// An mbox of 50,000 messages and its summary, written once per process, with Python's time.
struct MboxBesideSummary {
    VelmoorTest::TempDir dir;
    std::filesystem::path summary;
    double pythonSeconds = 0;

    MboxBesideSummary()
    {
        const auto mbox = dir / "Inbox";
        summary = dir / "Inbox.msf";
        // The inner call runs first: the mbox is written, and what WriteMbox returns feeds the
        // summary, so both describe the same messages. Python is timed once afterwards, when the
        // mbox is complete.
        TBTest::WriteBytes(summary, TBTest::MorkSummary(TBTest::WriteMbox(mbox, kMessages, TBTest::MboxOptions{})));
        pythonSeconds = TBTest::PythonMailboxSeconds(mbox);
    }
};

void BM_MorkSummaryAgainstPythonMailbox(benchmark::State& state)
{
    // Writing the mbox and timing Python happen here, once per process and ahead of the loop, so
    // neither adds to the summary's time.
    static MboxBesideSummary folder;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TBMork::MorkDB db(folder.summary.u16string());
        TBMork::MessageHdrTable table(db);
        size_t total = 0;
        for (const auto& row : table.GetRows())
            total += row->GetSubject().size() + row->GetSender().size() + row->GetMessageId().size() +
                     row->GetDate() + row->GetSize() + row->GetFlags() + row->GetMsgOffset() +
                     row->GetStoreToken().size() + row->GetMessageKey();
        // This clock stops before the row check and before `table` and `db` are destroyed, so the
        // ratio to Python covers opening and reading only, while the library's own time includes
        // the teardown.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (table.GetRows().size() != kMessages)
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(total);
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(folder.summary)) / 1e6;
    state.counters["python_seconds"] = folder.pythonSeconds;
    // Turns the total into a mean per iteration, comparable with Python's single pass: 2 s for
    // Python against a mean of 0.25 s gives 8.
    seconds /= static_cast<double>(state.iterations());
    state.counters["python_over_summary"] = seconds > 0 ? folder.pythonSeconds / seconds : 0;
}
BENCHMARK(BM_MorkSummaryAgainstPythonMailbox)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // Goals are looked up by text, so these names must match the registered functions and the
    // counter keys above. The first two limits are ceilings; the last is a floor, hence the extra
    // argument.
    VelmoorBench::PrintSecondsGoal(t, "BM_MorkOpenAndReadSummary", 1);
    VelmoorBench::PrintCounterGoal(t, "BM_MorkOpenAndReadSummary", "heap_per_file_byte", 4);
    VelmoorBench::PrintCounterGoal(t, "BM_MorkSummaryAgainstPythonMailbox", "python_over_summary", 5, true);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
