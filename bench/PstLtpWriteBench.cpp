// Writing messages' property contexts and a contents table through the engine beside the PST
// test builder writing the same content in bulk as the floor: 10,000 property bags of 40
// properties each (longs, texts and binaries) and a 10,000-row contents table, committed. Goal:
// within 3 times the floor's time. Each side runs in a child process, so the peak resident memory
// reported is its own.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include "bench/BenchCommands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/HostPath.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/ltp/Table.h"
#include "pst/ndb/DbContext.h"
#include "pst/ndb/Node.h"
#include "tests/pstbuilder/LtpWriter.h"
#include "tests/pstbuilder/NdbFileBuilder.h"

namespace {

using namespace VelmoorTest::PstBuilder;

// Two routes produce the same messages and table rows from MessageProps and kColumns.
// BuilderWrites composes the whole file in memory through StartingFile and writes it once, while
// EngineWrites starts from a file with an empty table and adds bags and rows through the database.
// InChild forks for each route and brings its peak memory back through a pipe. Node numbers,
// column tags and cell values are spelled out on both sides and must be changed together.
constexpr size_t kBags = 10000;
constexpr size_t kPropsPerBag = 40;
constexpr size_t kRows = 10000;
// Message nodes follow in steps of 32, which leaves the low five bits at 4: 0x200004, 0x200024 and
// so on.
constexpr uint32_t kFirstMessage = 0x200004;
constexpr uint32_t kTableNode = 0x8022E;
const Variant kVariant = Variant::Unicode;

// Lays out the value with its lowest byte first: Little(0x1234, 4) gives 34 12 00 00. The width
// must not exceed 8, since a shift by 64 bits or more is undefined.
Bytes Little(uint64_t value, size_t width)
{
    Bytes bytes(width);
    for (size_t i = 0; i < width; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    return bytes;
}

std::filesystem::path WorkFile(const char* what)
{
    return std::filesystem::temp_directory_path() /
           ("velmoor-bench-pstltp-" + std::string(what) + "-" + std::to_string(getpid()));
}

// The properties of message i: 20 longs, 10 texts, 10 binaries.
std::vector<PropValue> MessageProps(size_t i)
{
    std::vector<PropValue> props;
    // The ids run from 0x3000 to 0x3027 without repeats. The binaries are 78 to 87 bytes long,
    // filled with the low byte of i.
    for (size_t k = 0; k < kPropsPerBag; ++k) {
        const uint16_t id = uint16_t(0x3000 + k);
        if (k < 20)
            props.push_back(LongProp(id, uint32_t(i * 40 + k)));
        else if (k < 30)
            props.push_back(StringProp(id, "Subject line number " + std::to_string(i) + " of the benchmark", kVariant));
        else
            props.push_back(BinaryProp(id, Bytes(48 + k, uint8_t(i))));
    }
    return props;
}

// Each tag holds the property id in its upper 16 bits and the type in the lower 16. The cells of
// each row in StartingFile are listed in this column order.
const std::vector<TableColumn> kColumns = {{0x0E070003}, {0x0E080003}, {0x0037001F}, {0x0E060040}};

// A store node and an empty contents table, the starting file of both sides.
Bytes StartingFile(bool withContent)
{
    NdbOptions options;
    options.variant = kVariant;
    options.crypt = Crypt::None;
    NdbFileBuilder builder(options);
    Node store;
    store.nid = 0x21;
    store.data = Bytes(100, 1);
    builder.AddNode(store);
    std::vector<TableRow> rows;
    // Without content the table is still built, but from an empty row list, so the engine has a
    // table to open.
    if (withContent) {
        for (size_t i = 0; i < kBags; ++i) {
            Node message;
            message.nid = uint32_t(kFirstMessage + 32 * i);
            NodeContent content = BuildPropertyContext(MessageProps(i), NdbFormat::For(kVariant));
            message.blocks = std::move(content.pages);
            message.subnodes = std::move(content.subnodes);
            builder.AddNode(std::move(message));
        }
        for (size_t r = 0; r < kRows; ++r) {
            TableRow row;
            row.rowId = uint32_t(kFirstMessage + 32 * r);
            // The widths follow the column types: four bytes for the two longs, eight for the
            // 0x0040 column.
            row.cells = {{true, Little(r, 4)}, {true, Little(r * 3, 4)}, {true, Utf16FromUtf8("Row " + std::to_string(r))}, {true, Little(r, 8)}};
            rows.push_back(std::move(row));
        }
    }
    Node table;
    table.nid = kTableNode;
    NodeContent content = BuildTableContext(kColumns, rows, NdbFormat::For(kVariant));
    table.blocks = std::move(content.pages);
    table.subnodes = std::move(content.subnodes);
    builder.AddNode(std::move(table));
    return builder.Build();
}

void EngineWrites()
{
    const auto path = WriteBytes(WorkFile("engine"), StartingFile(false));
    {
        const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path.string()), false);
        for (size_t i = 0; i < kBags; ++i) {
            pstsdk::property_bag bag(pstsdk::node(db->create_node(uint32_t(kFirstMessage + 32 * i))));
            for (const PropValue& p : MessageProps(i)) {
                // Id and type are joined into one tag: id 0x3000 with type 0x0003 becomes
                // 0x30000003.
                const uint32_t tag = uint32_t(p.id) << 16 | p.type;
                // The long is put back together from its little-endian bytes. The top byte is
                // widened to unsigned first, so shifting a value of 0x80 or more doesn't overflow
                // a signed int.
                if (p.type == 0x0003)
                    bag.write_fixed_prop(tag, uint32_t(p.value[0] | p.value[1] << 8 | p.value[2] << 16 | uint32_t(p.value[3]) << 24));
                else
                    bag.write_raw_prop(tag, p.value);
            }
            bag.save();
            // Commits along the way happen only when the database reports too many pending blocks,
            // which bounds what it holds in memory. The commit after the table is saved takes the
            // rest.
            if (db->pending_blocks_over_limit())
                db->commit(false);
        }
        auto table = pstsdk::open_table(pstsdk::node(db->open_node(kTableNode)));
        for (size_t r = 0; r < kRows; ++r) {
            // The row id is the node number of the message with the same index, as in
            // StartingFile.
            const uint64_t row = table->add_row(uint32_t(kFirstMessage + 32 * r));
            table->set_cell_value(row, 0x0E070003, r);
            table->set_cell_value(row, 0x0E080003, r * 3);
            table->write_prop(row, 0x0037001F, Utf16FromUtf8("Row " + std::to_string(r)));
            table->set_cell_value(row, 0x0E060040, r);
        }
        // The table is saved before the final commit so that its changes are part of it.
        table->save();
        db->commit(true);
    }
    // Removed after the scope has closed the database.
    std::filesystem::remove(path);
}

void BuilderWrites()
{
    // Building the content and writing the file both count towards the floor.
    const auto path = WriteBytes(WorkFile("builder"), StartingFile(true));
    std::filesystem::remove(path);
}

// Runs the work in a child and returns the child's peak resident memory in KiB.
int64_t InChild(void (*work)())
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The child inherits the parent's state at the fork, does the work and reports its own
        // peak, so the other route's memory use doesn't show in it.
        work();
        const int64_t peak = VelmoorBench::PeakRSSKilobytes();
        (void)!::write(fds[1], &peak, sizeof(peak));
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its write end by now, so a child that dies early yields end of file
    // instead of a read that waits forever. The result is then -1.
    int64_t peak = -1;
    if (::read(fds[0], &peak, sizeof(peak)) != ssize_t(sizeof(peak)))
        peak = -1;
    ::close(fds[0]);
    // Waiting collects the finished child; its exit status isn't looked at.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return peak;
}

void BM_BuilderFloor(benchmark::State& state)
{
    int64_t peak = 0;
    for (auto _ : state)
        peak = InChild(BuilderWrites);
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
}

void BM_EngineBagsAndTable(benchmark::State& state)
{
    int64_t peak = 0;
    for (auto _ : state)
        peak = InChild(EngineWrites);
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
}

// The work is done in a child process, which the parent's CPU time doesn't include, so elapsed
// time is what counts.
BENCHMARK(BM_BuilderFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EngineBagsAndTable)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The engine is compared with the builder at a limit of 3, and both names must match the
    // functions above.
    VelmoorBench::PrintTimeGoal(t, "BM_EngineBagsAndTable", "BM_BuilderFloor", 3);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
