/*
 * Checks Mork reading at two levels. The factory tests work on the raw interfaces: recognising the
 * header, creating environments, and opening a store step by step through a thumb. The wrapper
 * tests write the same kind of text to temporary files and read it through MorkDB and its typed
 * tables, covering failures, cell conversion, lifetimes and a file that another process holds
 * open.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkFactory.h"
#include "sources/thunderbird/mork/TBMorkTables.h"
#include "tests/sources/thunderbird/mork/MorkLoadSupport.h"

using namespace MorkTest;

namespace {

// Numbers are stored as hex text, so 1004 must read as 0x1004. The first row has no onlineName or
// hierDelim cell, which lets the test see what absent cells return.
const std::string kFolderCache =
    kHeader +
    "< <(a=c)> // (f=iso-8859-1)\n"
    "  (B8=ns:msg:db:row:scope:folders:all)(B9=ns:msg:db:table:kind:folders)\n"
    "  (BA=key)(BB=folderName)(BC=onlineName)(BD=hierDelim)(BE=flags)(BF=totalMsgs)>\n"
    "<(C0=mailbox://nobody@Local%20Folders/Inbox)(C1=Inbox)(C2=INBOX)(C3=2F)(C4=1004)\n"
    "  (C5=imap://u@h/Sent)(C6=Sent)(C7=1a)>\n"
    "{1:^B8 {(k^B9:c)(s=9)}\n"
    "  [1(^BA^C0)(^BB^C1)(^BE^C4)]\n"
    "  [2(^BA^C5)(^BB^C6)(^BC^C6)(^BD^C3)(^BE^C7)]}\n";

// The subject tests two escapes: $29 is the byte for a closing parenthesis, which would otherwise
// end the value, and a backslash before a line end joins the lines, giving "Hello ) world". The
// value zz is deliberately not hex, and 123456789 has nine hex digits, one more than 32 bits can
// hold. Only the second row has a msgOffset cell.
const std::string kSummary =
    kHeader +
    "< <(a=c)> (80=ns:msg:db:row:scope:msgs:all)(81=ns:msg:db:table:kind:msgs)(82=subject)(83=sender)\n"
    "  (84=message-id)(85=date)(86=size)(87=flags)(88=msgOffset)(89=storeToken)(8A=offlineMsgSize)>\n"
    "<(90=Hello $29 \\\nworld)(91=a@b.c)(92=id1@x)(93=5f5e1000)(94=1a2b)(95=zz)(96=123456789)(97=0)>\n"
    "{1:^80 {(k^81:c)(s=9)}\n"
    "  [1(^82^90)(^83^91)(^84^92)(^85^93)(^86^94)(^87^95)(^89^97)]\n"
    "  [2(^82^91)(^88^96)(^86^96)(^8A^94)]}\n";

std::u16string PathOf(const std::filesystem::path& inPath)
{
    return inPath.u16string();
}

TEST(MorkFactoryTest, HeaderIsMorkOnlyForTheWholeHeaderLine)
{
    // The 33 bytes stop before the line end, so Exactly33 shows that no line end is required.
    // Version15 and Text are longer than 33 bytes and so must be refused for their content, not
    // their length.
    const std::string header33 = kHeader.substr(0, 33);
    struct Case {
        const char* name;
        std::string bytes;
        bool isMork;
    };
    const Case cases[] = {
        {"Empty", "", false},
        {"First32Bytes", header33.substr(0, 32), false},
        {"Exactly33", header33, true},
        {"HeaderAndMore", header33 + "anything at all", true},
        {"Version15", "// <!-- <mdb:mork:z v=\"1.5\"/> -->\n", false},
        {"Text", "just some text that is long enough to be read", false},
    };
    Loader loader;
    for (const Case& c : cases) {
        nsIMdbFile* file = loader.OpenFile(c.bytes, c.name);
        ASSERT_NE(file, nullptr) << c.name;
        // 7 counts as true, so a call that left its answer unwritten would fail the cases that are
        // not Mork.
        mdb_bool asPort = 7, asStore = 7;
        loader.factory->CanOpenAsPort(loader.env, file, &asPort, nullptr);
        EXPECT_EQ(asPort != 0, c.isMork) << c.name;
        loader.factory->CanOpenAsStore(loader.env, file, &asStore, &asPort, nullptr);
        EXPECT_EQ(asStore, asPort) << c.name;
        EXPECT_EQ(asStore != 0, c.isMork) << c.name;
        file->Release();
    }
}

TEST(MorkFactoryTest, EnvironmentsOwnTheHeapTheyMade)
{
    // The reference added next is the test's own and is given back by the last Release. The
    // factory must outlast the environments it makes here.
    nsIMdbFactory* factory = CreateFactory();
    factory->AddRef();
    CountingHeap heap;
    nsIMdbEnv* env = nullptr;
    // An environment given a heap only borrows it, so the flag is 0 and releasing the environment
    // must leave no block live in that heap. Given null, it makes a heap of its own and the flag
    // is 1.
    ASSERT_EQ(factory->CreateEnvironment(&heap, &env), 0u);
    EXPECT_EQ(static_cast<morkEnv*>(env)->mEnv_OwnsHeap, 0);
    env->Release();
    EXPECT_TRUE(heap.live.empty()) << "the environment's block goes back to the given heap";
    ASSERT_EQ(factory->CreateEnvironment(nullptr, &env), 0u);
    EXPECT_EQ(static_cast<morkEnv*>(env)->mEnv_OwnsHeap, 1);
    env->Release();
    EXPECT_EQ(factory->CreateEnvironment(nullptr, nullptr), morkResult_kInvalidArg);

    // A closed factory makes no environments.
    static_cast<morkFactory*>(factory)->CloseNode(&static_cast<morkFactory*>(factory)->mFactory_Env);
    // A non-null start value shows that the refused call clears the output itself. The factory is
    // closed but not yet freed, so it can still be called and answers with an error.
    env = reinterpret_cast<nsIMdbEnv*>(1);
    EXPECT_EQ(factory->CreateEnvironment(nullptr, &env), 0x800401F8u);
    EXPECT_EQ(env, nullptr);
    factory->Release();
}

TEST(MorkFactoryTest, ThumbsStepCancelAndRefuse)
{
    Loader loader;
    nsIMdbFile* file = loader.OpenFile(kSummary);
    const mdbOpenPolicy policy;
    nsIMdbThumb* thumb = nullptr;

    // A missing policy is refused with an error and no thumb. The port call that follows gets a
    // policy and still hands out no thumb.
    loader.factory->OpenStoreFromFile(loader.env, nullptr, file, nullptr, &thumb);
    EXPECT_EQ(thumb, nullptr);
    EXPECT_TRUE(loader.HasError("nil pointer"));
    loader.factory->OpenPortFromFile(loader.env, nullptr, file, &policy, &thumb);
    EXPECT_EQ(thumb, nullptr);

    // Cancelled after one step: done and broken, and no store to take.
    loader.factory->OpenStoreFromFile(loader.env, nullptr, file, &policy, &thumb);
    ASSERT_NE(thumb, nullptr);
    mdb_count total = 0, current = 0;
    mdb_bool done = 0, broken = 0;
    // The first step already reports the full text size as the total, before the parse is known to
    // be complete.
    thumb->DoStep(loader.env, &total, &current, &done, &broken);
    EXPECT_EQ(total, kSummary.size());
    thumb->CancelThumb(loader.env);
    thumb->GetProgress(loader.env, nullptr, nullptr, &done, &broken);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(broken, 1);
    // The non-null start value proves that StoreFromThumb writes null for a broken thumb and does
    // not just leave the output alone.
    nsIMdbStore* store = reinterpret_cast<nsIMdbStore*>(1);
    loader.factory->StoreFromThumb(loader.env, thumb, &store);
    EXPECT_EQ(store, nullptr);
    thumb->Release();

    // Driven to the end, further steps change nothing.
    loader.factory->OpenStoreFromFile(loader.env, nullptr, file, &policy, &thumb);
    for (int i = 0; i < 100 && !done; ++i)
        thumb->DoStep(loader.env, &total, &current, &done, &broken);
    // The flag still holds the 1 reported for the cancelled thumb, and the loop below would not
    // take a step without this reset.
    done = 0;
    // The limit of 100 steps turns a thumb that never finishes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 100 && !done; ++i)
        thumb->DoStep(loader.env, &total, &current, &done, &broken);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(current, kSummary.size());
    mdb_count again = 0;
    // Both flags start opposite to the expected answer, so the extra step has to write them. It
    // must also accept null for the total.
    mdb_bool doneAgain = 0, brokenAgain = 1;
    thumb->DoStep(loader.env, nullptr, &again, &doneAgain, &brokenAgain);
    EXPECT_EQ(again, current);
    EXPECT_EQ(doneAgain, 1);
    EXPECT_EQ(brokenAgain, 0);
    thumb->Release();
    file->Release();
}

TEST(MorkWrapperTest, OpenFailuresThrowOneText)
{
    VelmoorTest::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Short and Version15 fail at the header. The other two have a good header and fail in the
    // body; 30000 unclosed brackets have to end in the same exception and not in a stack overflow.
    const Case cases[] = {
        {"Short", kHeader.substr(0, 32)},
        {"Version15", "// <!-- <mdb:mork:z v=\"1.5\"/> -->\n"},
        {"BrokenParse", kHeader + "{1:^80 [1(^82=x)]}"},
        {"NestedTooDeep", kHeader + "{1:^80 {(k^81:c)} " + std::string(30000, '[')},
    };
    for (const Case& c : cases) {
        const auto path = dir.WriteFile(c.name, c.bytes);
        try {
            // The constructor does the opening, so the next line is reached only if a bad file was
            // accepted. An exception of another type passes the handler below and fails the test.
            TBMork::MorkDB db(PathOf(path));
            ADD_FAILURE() << c.name << " opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Failed to initialize MorkDB") << c.name;
        }
    }
    EXPECT_THROW(TBMork::MorkDB(PathOf(dir / "missing.msf")), std::runtime_error);
}

TEST(MorkWrapperTest, FolderCacheRowsReadTheirCells)
{
    VelmoorTest::TempDir dir;
    TBMork::MorkDB db(PathOf(dir.WriteFile("panacea.dat", kFolderCache)));
    TBMork::FolderTable folders(db);
    ASSERT_TRUE(folders.HasTable());
    EXPECT_EQ(folders.RowCount(), 2u);
    const auto& rows = folders.GetRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->GetKey(), "mailbox://nobody@Local%20Folders/Inbox");
    EXPECT_EQ(rows[0]->GetFolderName(), "Inbox");
    // Absent cells read as an empty string and as 0, so these getters do not tell an absent cell
    // from an empty or zero one.
    EXPECT_EQ(rows[0]->GetOnlineName(), "");
    EXPECT_EQ(rows[0]->GetHierDelim(), 0u);
    EXPECT_EQ(rows[0]->GetFlags(), 0x1004u);
    EXPECT_EQ(rows[1]->GetOnlineName(), "Sent");
    EXPECT_EQ(rows[1]->GetHierDelim(), 0x2Fu);
    EXPECT_EQ(rows[1]->GetFlags(), 0x1Au);
    // A second call returns the same vector, so the reference taken above stays good and the rows
    // are not built again.
    EXPECT_EQ(&folders.GetRows(), &rows);

    // A summary has no folder table, a folder cache no message table.
    TBMork::MessageHdrTable messages(db);
    EXPECT_FALSE(messages.HasTable());
    // A file with nothing but the header opens without an exception; it is an empty database, not
    // a broken one.
    TBMork::MorkDB empty(PathOf(dir.WriteFile("empty.msf", kHeader)));
    EXPECT_FALSE(TBMork::FolderTable(empty).HasTable());
}

TEST(MorkWrapperTest, MessageRowsReadHexAndStringCells)
{
    VelmoorTest::TempDir dir;
    TBMork::MorkDB db(PathOf(dir.WriteFile("Inbox.msf", kSummary)));
    TBMork::MessageHdrTable table(db);
    ASSERT_TRUE(table.HasTable());
    const auto& rows = table.GetRows();
    ASSERT_EQ(rows.size(), 2u);
    const auto& first = *rows[0];
    EXPECT_EQ(first.GetSubject(), "Hello ) world");
    EXPECT_EQ(first.GetSender(), "a@b.c");
    EXPECT_EQ(first.GetMessageId(), "id1@x");
    EXPECT_EQ(first.GetDate(), 0x5F5E1000u);
    EXPECT_EQ(first.GetMessageKey(), 1u);
    EXPECT_EQ(first.GetMsgOffset(), 1u) << "no msgOffset cell: the row id";
    // The store token stays text, unlike the offsets and sizes, which are parsed from hex.
    EXPECT_EQ(first.GetStoreToken(), "0");
    EXPECT_EQ(rows[1]->GetMsgOffset(), 0x123456789u);
    EXPECT_EQ(rows[1]->GetOfflineMsgSize(), 0x1A2Bu);

    const mork_column size = db.TokenForName("size");
    const mork_column flags = db.TokenForName("flags");
    const mork_column absent = db.TokenForName("recipients");
    struct Case {
        const TBMork::MessageHdrTable::Row* row;
        mork_column column;
        uint32_t value32;
        uint64_t value64;
        bool found;
    };
    // The 32-bit reader keeps the first eight digits of an overlong number: 123456789 gives
    // 0x12345678, not the low bits 0x23456789. The value zz gives 0 but counts as found, so the
    // flag tells whether the cell exists, not whether its text was a number.
    for (const Case& c : {Case{&first, size, 0x1A2B, 0x1A2B, true}, Case{&first, flags, 0, 0, true},
                          Case{rows[1].get(), size, 0x12345678, 0x123456789, true},
                          Case{&first, absent, 0, 0, false}}) {
        // Each flag starts as the opposite of the expected result, so a reader that never sets it
        // fails.
        bool found32 = !c.found, found64 = !c.found;
        EXPECT_EQ(c.row->GetHexCell32(c.column, &found32), c.value32);
        EXPECT_EQ(c.row->GetHexCell64(c.column, &found64), c.value64);
        EXPECT_EQ(found32, c.found);
        EXPECT_EQ(found64, c.found);
    }
}

TEST(MorkWrapperTest, TablesOutliveTheDatabaseHandle)
{
    VelmoorTest::TempDir dir;
    std::unique_ptr<TBMork::MessageHdrTable> table;
    {
        TBMork::MorkDB db(PathOf(dir.WriteFile("Inbox.msf", kSummary)));
        table = std::make_unique<TBMork::MessageHdrTable>(db);
    }
    ASSERT_TRUE(table->HasTable());
    ASSERT_EQ(table->GetRows().size(), 2u);
    // The copy shares ownership of the row. A reference into the vector would dangle once the
    // table is reset, which is the case tested here: the row alone must keep the data behind its
    // cells alive.
    auto row = table->GetRows()[1];
    table.reset();
    EXPECT_EQ(row->GetSubject(), "a@b.c");
}

// The mail client keeps its summaries open for writing while the backup reads them.
TEST(MorkWrapperTest, OpensAFileAnotherProcessHoldsForWriting)
{
    VelmoorTest::TempDir dir;
    const auto path = dir.WriteFile("Inbox.msf", kSummary);
    // The pipe is made before the fork so that both processes share it. The parent's read waits
    // for the child's byte, which guarantees that the file is already held when MorkDB opens it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FILE* held = std::fopen(path.c_str(), "r+b");
        const char byte = held ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1)
            _exit(2);
        // Keeps the file open until the parent's signal ends the process. The child leaves through
        // _exit so that it never returns into its copy of the test runner or flushes output
        // buffers inherited from the parent.
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    {
        TBMork::MorkDB db(PathOf(path));
        TBMork::MessageHdrTable table(db);
        EXPECT_EQ(table.GetRows().size(), 2u);
    }
    // The signal has to come before the wait, since the child would otherwise stay paused and the
    // wait would not return. Waiting also collects the child before the temporary directory goes
    // out of scope.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
