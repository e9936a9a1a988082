/*
 * Runs the stdio-backed file, the buffered stream over it and the in-memory spool against real
 * files in a temporary directory. Streams borrow the file they are given, so the tests release the
 * streams first and the file last. Failures are read in two places: the out-parameters of the
 * call, and the error recorded in the environment, which has to be cleared before the next check.
 * Tests that end with an empty heap.live also prove that the references were balanced.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sources/thunderbird/mork/MorkStdioFile.h"
#include "sources/thunderbird/mork/MorkStream.h"
#include "tests/sources/thunderbird/mork/MorkTestSupport.h"
#include "tests/support/TempDir.h"

using namespace MorkTest;

namespace {

class MorkFileTest : public ::testing::Test, public EnvFixture {
protected:
    VelmoorTest::TempDir dir;

    // Hands the caller one interface reference, to be given back with Release. A failed open can
    // still return an object, so callers test FileActive and not just the pointer.
    morkStdioFile* Open(const std::filesystem::path& inPath, bool inFrozen)
    {
        morkStdioFile* file = morkStdioFile::OpenOldStdioFile(ev(), &heap, inPath.c_str(), inFrozen);
        if (file)
            file->AddRef();
        return file;
    }
    morkStream* NewStream(morkFile* ioContent, mork_size inBufSize, bool inFrozen)
    {
        morkStream* stream = MorkNewNode<morkStream>(ev(), &heap, static_cast<nsIMdbFile*>(ioContent), inBufSize, inFrozen);
        stream->AddRef();
        return stream;
    }
};

TEST_F(MorkFileTest, FrozenFilesRefuseWritesAndRewrites)
{
    const auto path = dir.WriteFile("a.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    morkStdioFile* file = Open(path, true);
    ASSERT_TRUE(file->FileActive());
    EXPECT_TRUE(file->FileFrozen());
    nsIMdbEnv* mev = env.AsMdbEnv();
    // Starts at 99 so that the 0 checked below must have been stored by Write.
    mdb_size count = 99;
    file->Write(mev, "x", 1, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(LastErrorIs("file frozen"));
    // Cleared so that the next "file frozen" can only come from ReopenForRewrite.
    env.ClearErrors();

    // A junk non-null value, never dereferenced, shows that a refused reopen sets the
    // out-parameter to null.
    nsIMdbFile* reopened = reinterpret_cast<nsIMdbFile*>(1);
    EXPECT_EQ(file->ReopenForRewrite(mev, &heap, &reopened), 0u);
    EXPECT_EQ(reopened, nullptr);
    EXPECT_TRUE(LastErrorIs("file frozen"));
    // The refusal added neither a use nor a reference, so a single Release is enough.
    EXPECT_EQ(file->mNode_Uses, 1);
    EXPECT_EQ(file->mObject_InterfaceRefs, 1u);
    file->Release();
    EXPECT_EQ(VelmoorTest::ReadFile(path), "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(MorkFileTest, AWritableFileIsReopenedEmptyAsTheSameObject)
{
    const auto path = dir.WriteFile("b.msf", "old content");
    morkStdioFile* file = Open(path, false);
    nsIMdbEnv* mev = env.AsMdbEnv();
    nsIMdbFile* reopened = nullptr;
    file->ReopenForRewrite(mev, &heap, &reopened);
    ASSERT_EQ(reopened, static_cast<nsIMdbFile*>(file));
    EXPECT_EQ(file->mNode_Uses, 2);
    EXPECT_EQ(file->mObject_InterfaceRefs, 2u);
    EXPECT_FALSE(file->FileFrozen());
    // The old 11 bytes are gone as soon as the reopen returns, before anything is written.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    mdb_size count = 0;
    file->Write(mev, "new", 3, &count);
    EXPECT_EQ(count, 3u);
    // ReadFile opens the path separately and would miss bytes still held in the stdio buffer.
    file->Flush(mev);
    EXPECT_EQ(VelmoorTest::ReadFile(path), "new");
    // The reopen added a use as well as a reference; both are given back, besides the reference
    // taken by Open.
    file->CutUse(ev());
    reopened->Release();
    file->Release();
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(MorkFileTest, OpeningAMissingOrHugeFileFails)
{
    morkStdioFile* missing = Open(dir / "missing.msf", true);
    // A missing file yields an inactive object plus an error, not null, and that object still has
    // to be released.
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->FileActive());
    ASSERT_EQ(hook.errors.size(), 1u);
    EXPECT_EQ(hook.errors[0], "No such file or directory");
    missing->Release();
    env.ClearErrors();
    hook.Clear();

    // A sparse file of 4 GiB: positions of 32 bits would wrap inside it.
    const auto huge = dir / "huge.msf";
    { std::FILE* f = std::fopen(huge.c_str(), "wb"); std::fclose(f); }
    // One byte more than 0xFFFFFFFF, the largest length that 32 bits can hold.
    std::filesystem::resize_file(huge, 0x100000000ull);
    morkStdioFile* file = Open(huge, true);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->FileActive());
    EXPECT_TRUE(LastErrorIs("file too large"));
    file->Release();

    env.ClearErrors();
    // The largest length that is accepted, which GetEndPosition must report without truncation.
    std::filesystem::resize_file(huge, 0xFFFFFFFFull);
    file = Open(huge, true);
    EXPECT_TRUE(file->FileActive());
    mork_u4 length = 0;
    file->GetEndPosition(env.AsMdbEnv(), &length);
    EXPECT_EQ(length, 0xFFFFFFFFu);
    file->Release();
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkFileTest, SeeksReadsAndStreamsItDoesNotOwn)
{
    const auto path = dir.WriteFile("c.dat", "0123456789");
    morkStdioFile* file = Open(path, true);
    nsIMdbEnv* mev = env.AsMdbEnv();
    char buffer[8];
    mdb_size count = 9;
    mork_u4 pos = 0;
    file->Seek(mev, 4, &pos);
    mork_u4 length = 0;
    // Asking for the length must not move the position: the read below still starts at offset 4.
    file->GetEndPosition(mev, &length);
    EXPECT_EQ(length, 10u);
    file->Read(mev, buffer, 3, &count);
    EXPECT_EQ(std::string(buffer, count), "456");
    // Seeking past the end of the 10 bytes is allowed on a file; the read then gives 0 bytes and
    // no error. A stream, tested further down, refuses such a seek.
    file->Seek(mev, 50, &pos);
    EXPECT_EQ(pos, 50u);
    file->Read(mev, buffer, 3, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(env.Good());

    void* found = nullptr;
    // A successful query adds a reference, hence the two Release calls.
    EXPECT_EQ(file->QueryInterface(kIMdbFactoryIID, &found), 0u);
    EXPECT_EQ(found, static_cast<void*>(static_cast<nsIMdbFile*>(file)));
    file->Release();
    file->Release();

    std::FILE* stream = std::fopen(path.c_str(), "rb");
    auto* over = MorkNewNode<morkStdioFile>(ev(), &heap, &heap, stream, "c.dat", true);
    over->AddRef();
    over->Release();
    // The wrapper was given a FILE it did not open, so its release leaves the handle open and
    // still at the first byte.
    EXPECT_EQ(std::fgetc(stream), '0');
    std::fclose(stream);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(MorkFileTest, StreamBuffersAreClampedAndReadStreamsEndCleanly)
{
    const auto empty = dir.WriteFile("empty", "");
    morkStdioFile* file = Open(empty, true);
    // Sizes are held between 512 and 32768: 100 is raised, 100000 is lowered and 8192 passes
    // unchanged.
    for (auto [asked, got] : {std::pair<mork_size, mork_size>{100, 512}, {100000, 32768}, {8192, 8192}}) {
        morkStream* stream = NewStream(file, asked, true);
        EXPECT_EQ(stream->mStream_BufSize, got);
        stream->Release();
    }
    morkStream* stream = NewStream(file, 8192, true);
    // Reaching the end is a normal result, flagged in mStream_HitEof, and raises no error.
    EXPECT_EQ(stream->Getc(ev()), morkStream_kEof);
    EXPECT_TRUE(stream->mStream_HitEof);
    EXPECT_TRUE(env.Good());
    stream->Release();
    file->Release();

    const auto path = dir.WriteFile("d", "abcdef");
    file = Open(path, true);
    stream = NewStream(file, 512, true);
    nsIMdbEnv* mev = env.AsMdbEnv();
    EXPECT_EQ(stream->Getc(ev()), 'a');
    stream->Ungetc('a');
    EXPECT_EQ(stream->Getc(ev()), 'a');
    // Pushing back the end marker or a zero does nothing; otherwise the next Getc would not give
    // 'b'.
    stream->Ungetc(morkStream_kEof);
    stream->Ungetc(0);
    EXPECT_EQ(stream->Getc(ev()), 'b');

    mork_u4 pos = 0;
    // Position 6 equals the length of "abcdef" and is valid, though it marks the end; 7 is the
    // first position refused.
    stream->Seek(mev, 6, &pos);
    EXPECT_TRUE(stream->mStream_HitEof);
    EXPECT_EQ(stream->Getc(ev()), morkStream_kEof);
    stream->Seek(mev, 7, &pos);
    EXPECT_TRUE(LastErrorIs("stream pos beyond eof"));
    env.ClearErrors();

    mdb_size count = 5;
    stream->Write(mev, "z", 1, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(LastErrorIs("file frozen"));
    env.ClearErrors();

    // Seeking back makes the stream readable again after it has hit the end. Offset 1 gives "bc",
    // and asking for 8 more gives just the 3 bytes left.
    stream->Seek(mev, 1, &pos);
    char buffer[8];
    stream->Read(mev, buffer, 2, &count);
    EXPECT_EQ(std::string(buffer, count), "bc");
    stream->Read(mev, buffer, 8, &count);
    EXPECT_EQ(std::string(buffer, count), "def");
    stream->Release();
    file->Release();
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(MorkFileTest, WriteStreamsSpillInOrder)
{
    const auto path = dir / "out";
    morkStdioFile* file = morkStdioFile::CreateNewStdioFile(ev(), &heap, path.c_str());
    file->AddRef();
    morkStream* stream = NewStream(file, 512, false);
    nsIMdbEnv* mev = env.AsMdbEnv();
    std::string expected;
    // 1500 bytes are nearly three times the 512-byte buffer, so it must spill during the loop.
    for (int i = 0; i < 1500; ++i) {
        stream->Putc(ev(), 'a' + i % 26);
        expected += static_cast<char>('a' + i % 26);
    }
    // Larger than the whole buffer, and it must still land behind the letters that are waiting
    // there.
    const std::string large(2000, 'L');
    mdb_size count = 0;
    stream->Write(mev, large.data(), static_cast<mdb_size>(large.size()), &count);
    expected += large;
    // Writes a line break and 4 spaces but returns the depth, 4, not the 5 bytes written.
    EXPECT_EQ(stream->PutIndent(ev(), 4), 4u);
    expected += "\n    ";
    EXPECT_EQ(stream->PutStringThenLineBreak(ev(), "end"), 4u);
    expected += "end\n";
    // Taken before the flush, so buffered bytes count too: 1500 + 2000 + 5 + 4 = 3509.
    EXPECT_EQ(stream->Length(ev()), expected.size());
    stream->Flush(mev);
    EXPECT_TRUE(env.Good());
    EXPECT_EQ(VelmoorTest::ReadFile(path), expected);

    // Shares the file with the write stream, which is why the flush comes first, and reads from
    // the start of the file.
    morkStream* reader = NewStream(file, 512, true);
    std::string read;
    for (int c = reader->Getc(ev()); c != morkStream_kEof; c = reader->Getc(ev()))
        read += static_cast<char>(c);
    EXPECT_EQ(read, expected);
    reader->Release();
    stream->Release();
    file->Release();
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(MorkFileTest, SpoolsGrowTheirCoil)
{
    morkCoil coil;
    coil.InitCoil(ev(), &heap);
    morkSpool spool(ev(), &coil);
    // Attaching a spool is enough to give the empty coil its first 64 bytes.
    EXPECT_EQ(coil.mBlob_Size, 64u);
    for (int i = 0; i < 64; ++i)
        spool.Putc(ev(), 'x');
    EXPECT_EQ(coil.mBlob_Size, 64u);
    // The first 64 bytes fit exactly; the 65th forces the growth.
    spool.Putc(ev(), 'y');
    EXPECT_EQ(coil.mBlob_Size, 149u);
    // The coil's fill is brought up to date here, so sync before reading mBuf_Fill.
    spool.SyncFill(ev());
    EXPECT_EQ(coil.mBuf_Fill, 65u);

    // Past 2 KiB the coil keeps growing by half, so long values cost linear time.
    for (int i = 0; i < 100000; ++i)
        spool.Putc(ev(), static_cast<mork_u1>(i));
    spool.SyncFill(ev());
    EXPECT_EQ(coil.mBuf_Fill, 100065u);
    EXPECT_LT(coil.mBlob_Size, 200000u);
    EXPECT_EQ(static_cast<mork_u1*>(coil.mBuf_Body)[65], 0);
    // The byte written for i = 300 is 300 mod 256 = 44; finding it at its place shows that later
    // growth kept earlier bytes.
    EXPECT_EQ(static_cast<mork_u1*>(coil.mBuf_Body)[65 + 300], static_cast<mork_u1>(300));

    // Writing after a seek to 0 starts the content over: the fill becomes 1, not 100065.
    EXPECT_TRUE(spool.SeekSpool(ev(), 0));
    spool.Putc(ev(), 'q');
    spool.SyncFill(ev());
    EXPECT_EQ(coil.mBuf_Fill, 1u);
    EXPECT_TRUE(env.Good());
    coil.CloseCoil(ev());
}

}  // namespace
