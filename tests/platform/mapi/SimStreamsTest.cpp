// Streams of the in-memory MAPI: OpenProperty for reading, creating and modifying, embedded
// messages through PR_ATTACH_DATA_OBJ, and the compressed-RTF wrapper.
#include "tests/platform/mapi/SimTestSupport.h"

#include "tests/mapisim/SimJson.h"

namespace mapisimtest {
namespace {

using SimStreams = SimTest;

// Reads from the current position to the end. The three-byte buffer forces several calls and a
// short one: 17 bytes take five full reads, one of two bytes and one of zero, which marks the end
// with S_OK.
std::string ReadAll(IStream* stream)
{
    std::string all;
    char buffer[3];
    for (;;) {
        // Reset on each turn, so a Read that fails without touching the count ends the loop
        // instead of appending old bytes.
        ULONG read = 0;
        EXPECT_EQ(stream->Read(buffer, sizeof(buffer), &read), S_OK);
        if (read == 0)
            return all;
        all.append(buffer, read);
    }
}

// Returns the result instead of asserting it, so that tests can also expect failures. The MAPI
// flags decide about access: with MAPI_MODIFY the stream can be written although STGM_READ is
// passed each time. A stream already held by the Ref is released first.
HRESULT Open(IMAPIProp* object, ULONG tag, ULONG flags, Ref<IStream>& stream)
{
    return object->OpenProperty(tag, &IID_IStream, STGM_READ, flags, reinterpret_cast<IUnknown**>(stream.out()));
}

TEST_F(SimStreams, CreateTruncatesAndStoresOnCommit)
{
    Ref<IMessage> message(NewMessage());
    // The old value is longer than the new one on purpose: without truncation, writing "new" over
    // it would leave "new contents".
    ASSERT_EQ(SetProps(message.get(), {Binary(PR_RTF_COMPRESSED, "old contents")}), S_OK);
    {
        Ref<IStream> stream;
        ASSERT_EQ(Open(message.get(), PR_RTF_COMPRESSED, MAPI_CREATE | MAPI_MODIFY, stream), S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write("new", 3, &written), S_OK);
        EXPECT_EQ(written, 3u);
        auto before = GetProps(message.get(), TagArray {PR_RTF_COMPRESSED});
        EXPECT_EQ(Bytes((*before)[0].Value.bin), "old contents") << "nothing is stored before Commit";
        ASSERT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
    }
    auto after = GetProps(message.get(), TagArray {PR_RTF_COMPRESSED});
    EXPECT_EQ(Bytes((*after)[0].Value.bin), "new");

    // A stream released without Commit stores nothing.
    {
        Ref<IStream> stream;
        // The body has not been set on this message, so a value found afterwards could only have
        // come from the uncommitted stream.
        ASSERT_EQ(Open(message.get(), PR_BODY_W, MAPI_CREATE | MAPI_MODIFY, stream), S_OK);
        ASSERT_EQ(stream->Write(u"x", 2, nullptr), S_OK);
    }
    auto body = GetProps(message.get(), TagArray {PR_BODY_W});
    EXPECT_EQ(body->hr, MAPI_W_ERRORS_RETURNED);

    // Unicode text written as UTF-16LE bytes is stored as the text.
    {
        Ref<IStream> stream;
        ASSERT_EQ(Open(message.get(), PR_BODY_W, MAPI_CREATE | MAPI_MODIFY, stream), S_OK);
        // Write counts bytes, not characters: two UTF-16 units are 4 bytes. No terminator is
        // written, yet GetProps must return a terminated string.
        ASSERT_EQ(stream->Write(u"hi", 4, nullptr), S_OK);
        ASSERT_EQ(stream->Commit(0), S_OK);
    }
    auto text = GetProps(message.get(), TagArray {PR_BODY_W});
    EXPECT_EQ(std::u16string((*text)[0].Value.lpszW), u"hi");
}

TEST_F(SimStreams, ReadingStreamsSeekAndMissingPropertiesAreNotFound)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Binary(PR_HTML, "<html>body</html>")}), S_OK);
    Ref<IStream> stream;
    ASSERT_EQ(Open(message.get(), PR_HTML, 0, stream), S_OK);
    EXPECT_EQ(ReadAll(stream.get()), "<html>body</html>");
    // Starts at a value that Seek must overwrite, so that the 0 below is known to come from the
    // call.
    uint64_t position = 99;
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(ReadAll(stream.get()), "<html>body</html>");
    // Five bytes back from the end of 17 is position 12, which leaves "html>".
    ASSERT_EQ(stream->Seek(-5, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(ReadAll(stream.get()), "html>");
    EXPECT_NE(stream->Seek(-1, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Write("x", 1, nullptr), MAPI_E_NO_ACCESS) << "opened for reading";

    Ref<IStream> missing;
    EXPECT_EQ(Open(message.get(), PR_BODY_W, 0, missing), MAPI_E_NOT_FOUND);
    // MAPI_MODIFY alone asks for write access to an existing property; creating a missing one
    // takes MAPI_CREATE as well.
    EXPECT_EQ(Open(message.get(), PR_BODY_W, MAPI_MODIFY, missing), MAPI_E_NOT_FOUND);
    EXPECT_EQ(missing.get(), nullptr);
}

// Changes move up one level per save: the inner message's save hands them to the attachment, and
// the attachment's save hands them to the outer message. Both are needed, in that order.
TEST_F(SimStreams, EmbeddedMessageIsSavedByItsOwnSaveThenTheAttachments)
{
    Ref<IMessage> message(NewMessage());
    {
        Ref<IAttach> attachment;
        ULONG number = 0;
        ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, attachment.out()), S_OK);
        ASSERT_EQ(SetProps(attachment.get(), {Long(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG)}), S_OK);
        Ref<IMessage> inner;
        ASSERT_EQ(attachment->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                           reinterpret_cast<IUnknown**>(inner.out())),
                  S_OK);
        ASSERT_EQ(SetProps(inner.get(), {Unicode(PR_SUBJECT_W, u"inner")}), S_OK);
        AddRecipient(inner.get(), u"Zed", MAPI_TO);
        // Saving only the attachment does not take the child's unsaved changes.
        ASSERT_EQ(attachment->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
        {
            // A second handle shows what the message holds for this attachment, not the pending
            // state of the first handle.
            Ref<IAttach> reopened;
            ASSERT_EQ(message->OpenAttach(number, nullptr, 0, reopened.out()), S_OK);
            Ref<IMessage> stale;
            EXPECT_EQ(reopened->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0,
                                             reinterpret_cast<IUnknown**>(stale.out())),
                      MAPI_E_NOT_FOUND);
        }
        // The inner message goes first. In the reverse order the attachment would again be saved
        // without the child's contents, as just shown.
        ASSERT_EQ(inner->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
        ASSERT_EQ(attachment->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    }
    Ref<IAttach> attachment;
    // The block above has released its handles, so this reads what was stored. The first
    // attachment of a message has number 0.
    ASSERT_EQ(message->OpenAttach(0, nullptr, 0, attachment.out()), S_OK);
    Ref<IMessage> inner;
    ASSERT_EQ(attachment->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, reinterpret_cast<IUnknown**>(inner.out())),
              S_OK);
    // The computed To list shows that the recipients of the inner message were kept along with its
    // properties.
    auto read = GetProps(inner.get(), TagArray {PR_SUBJECT_W, PR_DISPLAY_TO_W});
    ASSERT_EQ(read->hr, S_OK);
    EXPECT_EQ(std::u16string((*read)[0].Value.lpszW), u"inner");
    EXPECT_EQ(std::u16string((*read)[1].Value.lpszW), u"Zed");
}

TEST_F(SimStreams, CompressedRtfIsUnwrapped)
{
    const std::string rtf = "{\\rtf1 hello}";
    // Writes a number low byte first. The RTF is 13 bytes long, so the first size is 12 + 13 = 25,
    // counting what follows that field: the raw size, the type, the CRC and the text. The second
    // size is 13, the text alone.
    auto le32 = [](uint32_t v) {
        return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    // The uncompressed form: sizes, the "MELA" type, no CRC, then the RTF itself.
    const std::string stored = le32(uint32_t(12 + rtf.size())) + le32(uint32_t(rtf.size())) + "MELA" + le32(0) + rtf;
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Binary(PR_RTF_COMPRESSED, stored)}), S_OK);
    Ref<IStream> compressed;
    ASSERT_EQ(Open(message.get(), PR_RTF_COMPRESSED, 0, compressed), S_OK);
    Ref<IStream> plain;
    ASSERT_EQ(DVPlatform::Mapi().WrapCompressedRTFStream(compressed.get(), 0, plain.out()), S_OK);
    EXPECT_EQ(ReadAll(plain.get()), rtf);

    Ref<IStream> garbage;
    // At 26 bytes this is longer than the 16-byte header, so it is refused for its contents and
    // not for being too short.
    ASSERT_EQ(SetProps(message.get(), {Binary(PR_RTF_COMPRESSED, "not rtf at all, not at all")}), S_OK);
    ASSERT_EQ(Open(message.get(), PR_RTF_COMPRESSED, 0, garbage), S_OK);
    Ref<IStream> none;
    EXPECT_TRUE(FAILED(DVPlatform::Mapi().WrapCompressedRTFStream(garbage.get(), 0, none.out())));
    // A failed wrap must leave the out pointer null, or Ref would release something it does not
    // own.
    EXPECT_EQ(none.get(), nullptr);
}

}  // namespace
}  // namespace mapisimtest
