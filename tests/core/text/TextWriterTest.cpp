#include "core/text/TextWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/GuardedPage.h"

using namespace DraveneStringUtilities;

// Pieces of every length from none to past 32, at every place before the end of a page whose next
// page cannot be read (an empty one at its very end included), appended after texts of every
// length near the writer's first room: each goes in whole and alone, and no read reaches the next
// page.
TEST(TextWriter, AppendsPiecesUpToAPageEndAndNoFurther)
{
    const VelmoorTest::GuardedPage page;
    ASSERT_NE(page.Bytes(), nullptr);
    char* bytes = page.Bytes();
    for (size_t k = 0; k < page.Size(); ++k)
        bytes[k] = static_cast<char>('a' + k % 26);
    for (const size_t before : {size_t {0}, size_t {5}, size_t {990}, size_t {1000}, size_t {1023}}) {
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t back = length; back <= 80; ++back) {
                const char* piece = page.End() - back;
                TextWriter writer;
                const std::string lead(before, '-');
                writer.Append(lead);
                writer.Append(piece, length);
                writer.PushBack('|');
                ASSERT_EQ(writer.Text(), lead + std::string(piece, length) + "|") << before << " " << length << " "
                                                                                  << back;
            }
        }
    }
}

// Every way of writing, in a long random sequence that grows the text well past the first room
// and past the size of buffer a thread keeps: the text is what a string given the same writes
// holds.
TEST(TextWriter, WritesAsAStringGivenTheSameWrites)
{
    std::string source;
    for (int k = 0; k < 300; ++k)
        source += static_cast<char>(' ' + k % 90);
    uint32_t state = 99;
    const auto next = [&state](uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    for (int round = 0; round < 3; ++round) {
        TextWriter writer;
        std::string expected;
        while (expected.size() < 150000) {
            switch (next(7)) {
            case 0: {
                // Short pieces from inside a longer text: only the piece's own bytes go in.
                const size_t at = next(200), length = next(40);
                writer.Append(source.data() + at, length);
                expected.append(source, at, length);
                break;
            }
            case 1: {
                const size_t at = next(50), length = 40 + next(250);
                writer.Append(std::string_view(source).substr(at, length));
                expected.append(source, at, length);
                break;
            }
            case 2: {
                const char c = static_cast<char>('A' + next(26));
                writer.PushBack(c);
                expected.push_back(c);
                break;
            }
            case 3: {
                const size_t count = next(40);
                writer.Append(count, '#');
                expected.append(count, '#');
                break;
            }
            case 4: {
                // Own text from before growths the copy may need.
                const size_t length = std::min<size_t>(expected.size(), next(3000));
                const size_t at = expected.size() - length - next(static_cast<uint32_t>(expected.size() - length + 1));
                writer.AppendOwn(at, length);
                expected.append(expected, at, length);
                break;
            }
            case 5: {
                const size_t size = next(20);
                char* to = writer.Extend(size);
                for (size_t k = 0; k < size; ++k)
                    to[k] = static_cast<char>('0' + k % 10);
                for (size_t k = 0; k < size; ++k)
                    expected.push_back(static_cast<char>('0' + k % 10));
                break;
            }
            default: {
                const size_t back = std::min<size_t>(expected.size(), next(30));
                writer.Resize(expected.size() - back);
                expected.resize(expected.size() - back);
                break;
            }
            }
            ASSERT_EQ(writer.Size(), expected.size());
        }
        EXPECT_EQ(writer.Text(), expected) << round;
    }
}

// A writer that starts after another ended, on the buffer it gave back, starts empty; writers
// that nest write apart; a string writer's text goes in where it was called.
TEST(TextWriter, StartsEmptyAndNestedWritersWriteApart)
{
    {
        TextWriter first;
        first.Append(std::string(5000, 'x'));
    }
    TextWriter outer;
    EXPECT_EQ(outer.Size(), 0u);
    outer.Append("BEGIN:");
    {
        TextWriter inner;
        inner.Append("inner");
        outer.Append("outer");
        EXPECT_EQ(inner.Text(), "inner");
    }
    outer.AppendWritten([](std::string& text) {
        EXPECT_TRUE(text.empty());
        text += ";written";
    });
    outer.PushBack('.');
    EXPECT_EQ(outer.Text(), "BEGIN:outer;written.");
}
