// The GMime stream class over data streams: bounds, seeking, end of data, copying and parsing.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text/CodePageRegistry.h"
#include "streams/ContainerData.h"
#include "streams/GMimeEncodeFilter.h"
#include "streams/GMimeStreamBridge.h"
#include "streams/StringEncodingFilter.h"
#include "tests/streams/StreamTestHelpers.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::Bytes;

namespace {

struct StreamRef {
    explicit StreamRef(GMimeStream* s) : stream(s) {}
    ~StreamRef()
    {
        if (stream != nullptr)
            g_object_unref(stream);
    }
    StreamRef(const StreamRef&) = delete;
    StreamRef& operator=(const StreamRef&) = delete;
    GMimeStream* stream;
};

std::string MemBytes(GMimeStream* mem)
{
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

}  // namespace

TEST(GMimeStreamBridge, NullObjectGivesNoStream)
{
    EXPECT_EQ(CreateGMimeStreamOnData(nullptr), nullptr);
}

TEST(GMimeStreamBridge, SubstreamReadsExactlyItsWindow)
{
    const Bytes bytes = VelmoorTest::PatternBytes(100);
    StreamRef base(CreateGMimeStreamOnData(std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(bytes))));
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(base.stream), "GMimeStreamDVData");
    EXPECT_EQ(g_mime_stream_length(base.stream), 100);

    StreamRef sub(g_mime_stream_substream(base.stream, 10, 20));
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(sub.stream), "GMimeStreamDVData");
    EXPECT_EQ(g_mime_stream_length(sub.stream), 10);
    char buffer[64];
    EXPECT_FALSE(g_mime_stream_eos(sub.stream));
    ASSERT_EQ(g_mime_stream_read(sub.stream, buffer, sizeof buffer), 10);
    EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(bytes.begin() + 10, bytes.begin() + 20));
    EXPECT_TRUE(g_mime_stream_eos(sub.stream));
    EXPECT_EQ(g_mime_stream_read(sub.stream, buffer, sizeof buffer), -1);

    // Seeking below the start bound or past the end bound fails and keeps the position.
    EXPECT_EQ(g_mime_stream_seek(sub.stream, 5, GMIME_STREAM_SEEK_SET), -1);
    EXPECT_EQ(g_mime_stream_seek(sub.stream, 21, GMIME_STREAM_SEEK_SET), -1);
    EXPECT_EQ(g_mime_stream_tell(sub.stream), 20);
    EXPECT_EQ(g_mime_stream_seek(sub.stream, -4, GMIME_STREAM_SEEK_END), 16);
    ASSERT_EQ(g_mime_stream_read(sub.stream, buffer, sizeof buffer), 4);
    EXPECT_EQ(static_cast<uint8_t>(buffer[0]), bytes[16]);

    // The two streams share the object but keep their own positions.
    ASSERT_EQ(g_mime_stream_read(base.stream, buffer, 3), 3);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(bytes.begin(), bytes.begin() + 3));
    EXPECT_EQ(g_mime_stream_reset(sub.stream), 0);
    EXPECT_EQ(g_mime_stream_tell(sub.stream), 10);
}

TEST(GMimeStreamBridge, ReadingAtTheEndOfAKnownSize)
{
    StreamRef stream(CreateGMimeStreamOnData(std::make_shared<DVStringData>(std::make_shared<std::string>("abc"))));
    char buffer[8];
    EXPECT_EQ(g_mime_stream_read(stream.stream, buffer, sizeof buffer), 3);
    EXPECT_TRUE(g_mime_stream_eos(stream.stream));
    EXPECT_EQ(g_mime_stream_read(stream.stream, buffer, sizeof buffer), -1);
    EXPECT_EQ(g_mime_stream_seek(stream.stream, -1, GMIME_STREAM_SEEK_END), 2);
    EXPECT_FALSE(g_mime_stream_eos(stream.stream));
    EXPECT_EQ(g_mime_stream_read(stream.stream, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'c');
}

TEST(GMimeStreamBridge, StreamsOfUnknownSizeCopyToTheEnd)
{
    // A filter reports size 0 (not known) and cannot seek.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "caf\xE9 ";
    auto filter = std::make_shared<DVStringEncodingFilter>(
        VelmoorTest::MemorySource(Bytes(text.begin(), text.end())), DraveneStringUtilities::EncodingForCodePage(1252),
        DraveneStringUtilities::EncodingForCodePage(65001));
    StreamRef source(CreateGMimeStreamOnData(filter));
    EXPECT_FALSE(g_mime_stream_eos(source.stream));
    EXPECT_EQ(g_mime_stream_length(source.stream), -1);
    EXPECT_EQ(g_mime_stream_seek(source.stream, 0, GMIME_STREAM_SEEK_SET), -1);

    StreamRef sink(g_mime_stream_mem_new());
    EXPECT_EQ(g_mime_stream_write_to_stream(source.stream, sink.stream), 3000 * 6);
    EXPECT_TRUE(g_mime_stream_eos(source.stream));
    std::string expected;
    for (int i = 0; i < 3000; ++i)
        expected += "caf\xC3\xA9 ";
    EXPECT_EQ(MemBytes(sink.stream), expected);
}

TEST(GMimeStreamBridge, FilterSizesAreNotTakenAsTheEnd)
{
    // The encoder announces an upper bound; the copy must end at the real end, and succeed.
    const Bytes source = VelmoorTest::PatternBytes(5000);
    auto encoder = std::make_shared<GMimeEncodeFilter>(VelmoorTest::MemorySource(source), 0, true);
    const Bytes expected =
        VelmoorTest::ReadAllInPieces(std::make_shared<GMimeEncodeFilter>(VelmoorTest::MemorySource(source), 0, true), 4096);
    StreamRef stream(CreateGMimeStreamOnData(encoder));
    EXPECT_EQ(g_mime_stream_length(stream.stream), -1);
    StreamRef sink(g_mime_stream_mem_new());
    EXPECT_EQ(g_mime_stream_write_to_stream(stream.stream, sink.stream), static_cast<gint64>(expected.size()));
    EXPECT_EQ(MemBytes(sink.stream), std::string(expected.begin(), expected.end()));

    // A filter that announces less than it delivers (a declared size) is copied whole as well.
    auto decoder = std::make_shared<GMimeEncodeFilter>(
        std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(expected)), 0, false);
    struct Understated : DVDataFilter {
        using DVDataFilter::DVDataFilter;
        uint64_t GetSize_UnLocked() override { return 10; }
    };
    StreamRef understated(CreateGMimeStreamOnData(std::make_shared<Understated>(decoder)));
    StreamRef decoded(g_mime_stream_mem_new());
    EXPECT_EQ(g_mime_stream_write_to_stream(understated.stream, decoded.stream), 5000);
    EXPECT_EQ(MemBytes(decoded.stream), std::string(source.begin(), source.end()));
}

TEST(GMimeStreamBridge, FirstStreamsOnManyThreadsShareOneClass)
{
    std::vector<std::thread> threads;
    std::vector<GType> types(8);
    for (size_t i = 0; i < types.size(); ++i) {
        threads.emplace_back([&types, i] {
            StreamRef stream(CreateGMimeStreamOnData(VelmoorTest::MemorySource(Bytes(3, 'x'))));
            types[i] = G_OBJECT_TYPE(stream.stream);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (GType type : types)
        EXPECT_EQ(type, g_type_from_name("GMimeStreamDVData"));
}

TEST(GMimeStreamBridge, WritesGoIntoTheObject)
{
    auto target = std::make_shared<std::string>();
    StreamRef sink(CreateGMimeStreamOnData(std::make_shared<DVStringData>(target)));
    std::string text(10000, 'x');
    StreamRef source(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    EXPECT_EQ(g_mime_stream_write_to_stream(source.stream, sink.stream), 10000);
    EXPECT_EQ(g_mime_stream_flush(sink.stream), 0);
    EXPECT_EQ(*target, text);

    // An object that only reads refuses writes.
    auto filter = std::make_shared<DVStringEncodingFilter>(VelmoorTest::MemorySource(Bytes(4, 'a')),
                                                           DraveneStringUtilities::EncodingForCodePage(1252),
                                                           DraveneStringUtilities::EncodingForCodePage(65001));
    StreamRef readOnly(CreateGMimeStreamOnData(filter));
    EXPECT_EQ(g_mime_stream_write(readOnly.stream, "abc", 3), -1);
}

TEST(GMimeStreamBridge, GMimeParsesAMessageOverTheBridge)
{
    const std::string message =
        "From: A <a@example.com>\r\nSubject: hi\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nfirst body\r\n--b\r\nContent-Type: text/plain\r\n\r\nsecond\r\n--b--\r\n";
    StreamRef stream(CreateGMimeStreamOnData(std::make_shared<DVStringData>(std::make_shared<std::string>(message))));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream.stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    ASSERT_NE(parsed, nullptr);
    EXPECT_STREQ(g_mime_message_get_subject(parsed), "hi");
    auto* multipart = GMIME_MULTIPART(g_mime_message_get_mime_part(parsed));
    ASSERT_EQ(g_mime_multipart_get_count(multipart), 2);
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(g_mime_multipart_get_part(multipart, 1)));
    GMimeStream* contentStream = g_mime_data_wrapper_get_stream(content);
    // The parser keeps substreams of our stream rather than copies.
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(contentStream), "GMimeStreamDVData");
    StreamRef sink(g_mime_stream_mem_new());
    g_mime_stream_reset(contentStream);
    g_mime_stream_write_to_stream(contentStream, sink.stream);
    EXPECT_EQ(MemBytes(sink.stream), "second");
    g_object_unref(parsed);
}
