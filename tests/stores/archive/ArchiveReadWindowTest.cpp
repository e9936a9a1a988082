// The read window of archives that are only read: while held, every seek and read answers exactly
// as the file stream beneath would, at window edges, across them, at and past the end of the file
// and for reads larger than the window; without the archive's request it serves nothing from
// memory, so a file that may still be written is always read as it is now.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "streams/FileData.h"
#include "streams/LockedData.h"
#include "stores/archive/ArchiveReadWindow.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

namespace {

using ArchivedStorage::ArchiveReadWindow;
using DraveneMIMEEngineCommon::DVFileDataShared;
using DraveneMIMEEngineCommon::DVSeekBegin;
using DraveneMIMEEngineCommon::DVSeekCurrent;
using DraveneMIMEEngineCommon::DVSeekEnd;
using DraveneMIMEEngineCommon::LockDataStream;
using VelmoorTest::SystemPath;

constexpr uint64_t kReadWindowBytes = ArchiveReadWindow::kWindowBytes;

struct WindowStep {
    int64_t offset;
    int origin;
    uint64_t count;
};

std::string WindowFileBytes(size_t size)
{
    std::string bytes(size, '\0');
    std::mt19937 random(11);
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// The same steps on the window and on a plain stream of the same file: same positions, same bytes.
void ExpectWindowSameAsFile(const std::filesystem::path& file, const std::vector<WindowStep>& steps)
{
    auto window = std::make_shared<ArchiveReadWindow>(std::make_shared<DVFileDataShared>(SystemPath(file)));
    auto plain = std::make_shared<DVFileDataShared>(SystemPath(file));
    auto windowed = LockDataStream(window);
    auto reference = LockDataStream(plain);
    window->HoldOpen_UnLocked();
    window->UseWindow_UnLocked();
    std::vector<uint8_t> got;
    std::vector<uint8_t> expected;
    for (size_t n = 0; n < steps.size(); ++n) {
        const WindowStep& step = steps[n];
        SCOPED_TRACE("step " + std::to_string(n) + " offset " + std::to_string(step.offset) + " origin " +
                     std::to_string(step.origin) + " count " + std::to_string(step.count));
        ASSERT_EQ(window->Seek_UnLocked(step.offset, step.origin), plain->Seek_UnLocked(step.offset, step.origin));
        got.assign(step.count, 0xEE);
        expected.assign(step.count, 0xEE);
        ASSERT_EQ(window->Read_UnLocked(got.data(), step.count), plain->Read_UnLocked(expected.data(), step.count));
        ASSERT_EQ(got, expected);
    }
    // Once the hold ends, the stream beneath goes on from where the window stood.
    window->ReleaseHold_UnLocked();
    got.assign(40, 0);
    expected.assign(40, 0);
    EXPECT_EQ(window->Read_UnLocked(got.data(), 40), plain->Read_UnLocked(expected.data(), 40));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(window->Seek_UnLocked(0, DVSeekCurrent), plain->Seek_UnLocked(0, DVSeekCurrent));
}

TEST(ArchiveReadWindow, EverySeekAndReadAnswersAsTheFile)
{
    VelmoorTest::TempDir dir;
    const uint64_t size = 3 * kReadWindowBytes + 12345;
    const auto file = dir.WriteFile("archive.orv", WindowFileBytes(size));
    const int64_t last = static_cast<int64_t>(size);
    const std::vector<WindowStep> edges = {
        {0, DVSeekBegin, 8},                              // a prefix, then the rest of its block
        {0, DVSeekCurrent, 32},
        {static_cast<int64_t>(kReadWindowBytes) - 4, DVSeekBegin, 8},  // across a window's end
        {-200, DVSeekCurrent, 40},                        // back inside the window
        {-24, DVSeekEnd, 24},                             // the trailer
        {-10, DVSeekEnd, 64},                             // short at the end
        {0, DVSeekEnd, 8},                                // at the end
        {100, DVSeekEnd, 8},                              // past the end
        {-5, DVSeekBegin, 8},                             // before the start
        {INT64_MAX, DVSeekBegin, 8},
        {INT64_MAX, DVSeekCurrent, 8},                    // no overflow
        {1000, DVSeekBegin, kReadWindowBytes / 2},                 // large: past the window
        {0, DVSeekCurrent, kReadWindowBytes / 2 - 1},              // largest through the window
        {7, DVSeekBegin, 2 * kReadWindowBytes + 3},
        {last - static_cast<int64_t>(kReadWindowBytes), DVSeekBegin, 2 * kReadWindowBytes},  // large, short at the end
        {3, DVSeekBegin, size + 10},                      // the whole file and more
    };
    ExpectWindowSameAsFile(file, edges);

    // Chain-like walks: forward and backward hops of block sizes, with content reads between.
    std::vector<WindowStep> walk;
    std::mt19937_64 random(3);
    const uint64_t sizes[] = {8, 32, 40, 56, 1000, 17000, 70000, kReadWindowBytes / 2 + 1};
    for (int n = 0; n < 3000; ++n) {
        const uint64_t count = sizes[random() % std::size(sizes)];
        switch (random() % 3) {
        case 0: walk.push_back({static_cast<int64_t>(random() % (size + 64)), DVSeekBegin, count}); break;
        case 1: walk.push_back({-static_cast<int64_t>(random() % 80000), DVSeekCurrent, count}); break;
        default: walk.push_back({static_cast<int64_t>(random() % 5000), DVSeekCurrent, count}); break;
        }
    }
    ExpectWindowSameAsFile(file, walk);
}

TEST(ArchiveReadWindow, AFileNotMarkedForTheWindowIsReadAsItIsNow)
{
    // A current archive may be appended to by another stream: its reads never come from memory,
    // held or not; the marked one keeps what it read for as long as it is held.
    VelmoorTest::TempDir dir;
    const auto file = dir.WriteFile("archive.orv", std::string(4096, 'a'));
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        auto window = std::make_shared<ArchiveReadWindow>(std::make_shared<DVFileDataShared>(SystemPath(file)));
        auto writer = std::make_shared<DVFileDataShared>(SystemPath(file));
        auto reading = LockDataStream(window);
        window->HoldOpen_UnLocked();
        if (marked)
            window->UseWindow_UnLocked();
        char byte = 0;
        ASSERT_EQ(window->Read_UnLocked(&byte, 1), 1u);
        EXPECT_EQ(byte, 'a');
        {
            auto writing = LockDataStream(writer);
            writer->Seek_UnLocked(100, DVSeekBegin);
            ASSERT_EQ(writer->Write_UnLocked("b", 1), 1u);
        }
        window->Seek_UnLocked(100, DVSeekBegin);
        ASSERT_EQ(window->Read_UnLocked(&byte, 1), 1u);
        EXPECT_EQ(byte, marked ? 'a' : 'b');
        window->ReleaseHold_UnLocked();
        // Without a hold even the marked one reads the file.
        window->Seek_UnLocked(100, DVSeekBegin);
        ASSERT_EQ(window->Read_UnLocked(&byte, 1), 1u);
        EXPECT_EQ(byte, 'b');
        auto writing = LockDataStream(writer);
        writer->Seek_UnLocked(100, DVSeekBegin);
        ASSERT_EQ(writer->Write_UnLocked("a", 1), 1u);
    }
}

}  // namespace
