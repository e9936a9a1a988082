/*
 * Builds mail records on disk in two binary layouts, numbered 0 and 1, converts them and checks
 * the RFC text that results. A MailRecord describes a message; WriteMail turns it into a property
 * table plus content files for the attachments and reads the record back. ConvertMailRecord
 * converts that record twice, straight through the converter and again through the email asset,
 * and returns both texts. The converters are registered before the asset is used and reset
 * afterwards. The tests search the first text directly, with its CR line ends, and hand the EML
 * form to Python as an independent parser.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "converters/olk/OLKConvertersRegistration.h"
#include "converters/olk/OLKMessageToRFCConverter.h"
#include "core/time/MailDates.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/converters/mail/ParsedEmail.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace olkbuild;

namespace {

// The name goes into the message's attachment list, while the entity, MIME headers included, goes
// into a content file of its own. The two may disagree on the name, which lets a test tell which
// one reached the output.
struct MailAttachment {
    std::u16string name;
    std::string contentId;
    std::string entity;
    // False leaves the attachment listed in the message but writes no content file, so the
    // reference leads nowhere.
    bool writeFile = true;
};

// An unset optional or an empty list leaves its property out of the stored table; an optional
// holding an empty string is still stored. When both bodies are set, html wins and plain is
// ignored.
struct MailRecord {
    std::optional<std::u16string> subject;
    std::optional<std::string> messageId;
    std::vector<ManifestAddress> from, sender, to, cc, bcc;
    std::optional<std::u16string> plain, html;
    std::optional<int64_t> sent, delivered;
    std::vector<MailAttachment> attachments;
};

// Gives attachment i sixteen bytes that differ from its neighbour's in each position: i = 0 starts
// 0x30, 0x33 and ends 0x5D, i = 1 starts 0x31, 0x34. The id serves as the reference in the message
// table and as the key of the content file's path, so both must come from the same i.
std::array<uint8_t, 16> MailAttachmentId(size_t i)
{
    std::array<uint8_t, 16> id{};
    for (size_t k = 0; k < id.size(); ++k)
        id[k] = static_cast<uint8_t>(0x30 + i + 3 * k);
    return id;
}

// Layout 1 holds a double counted from 2001-01-01 and layout 0 an unsigned 64-bit count from
// 1904-01-01, both in seconds. The Unix time 1700000000 becomes 721692800.0 and 3782844800. Unix
// time 0 becomes -978307200.0 and 2082844800, so it is stored as a value and not as a zero.
Bytes MailRecordTime(int v, int64_t t)
{
    return v == 1 ? Double(static_cast<double>(t - 978307200LL)) : U64(0, static_cast<uint64_t>(t + 2082844800LL));
}

Bytes MailAddressList(int v, const std::vector<ManifestAddress>& list)
{
    std::vector<Bytes> entries;
    for (const auto& a : list)
        entries.push_back(AddressEntry(v, a.address, a.name));
    return RecipientList(v, entries);
}

// Writes the record (and its attachment files) into the data folder `root`.
template <int V>
std::shared_ptr<olkintp::OLKMessage<V>> WriteMail(const std::filesystem::path& root, const MailRecord& mail)
{
    constexpr int v = V;
    Table t;
    // Id is given the property's 32-bit id for layout 1 and its 16-bit id for layout 0, so one
    // line serves both layouts.
    t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, 300)});
    if (mail.subject)
        t.entries.push_back({Id(v, 0x1F000001, 0x1F01), Wide(v, *mail.subject)});
    if (mail.messageId)
        t.entries.push_back({Id(v, 0x1E000002, 0x1E02), Narrow(*mail.messageId)});
    // The five address lists share one encoding and differ in the property id. An empty list
    // writes no property at all, rather than a list of zero entries.
    const std::pair<uint32_t, const std::vector<ManifestAddress>*> lists[] = {
        {Id(v, 0x0D000003, 0x0D03), &mail.from}, {Id(v, 0x0D000006, 0x0D06), &mail.sender},
        {Id(v, 0x0D00001E, 0x0D1E), &mail.to},   {Id(v, 0x0D00001F, 0x0D1F), &mail.cc},
        {Id(v, 0x0D000020, 0x0D20), &mail.bcc}};
    for (const auto& [id, list] : lists)
        if (!list->empty())
            t.entries.push_back({id, MailAddressList(v, *list)});
    // Both kinds of body go under the same property id, so just one can be stored; the extra
    // one-byte property set to 1 marks the text as HTML.
    if (mail.html) {
        t.entries.push_back({Id(v, 0x1F00001E, 0x1F1E), Wide(v, *mail.html)});
        t.entries.push_back({Id(v, 0x0B00001F, 0x0B1F), U8(1)});
    } else if (mail.plain) {
        t.entries.push_back({Id(v, 0x1F00001E, 0x1F1E), Wide(v, *mail.plain)});
    }
    if (mail.sent)
        t.entries.push_back({Id(v, 0x4D000001, 0x0701), MailRecordTime(v, *mail.sent)});
    if (mail.delivered)
        t.entries.push_back({Id(v, 0x4D000002, 0x0702), MailRecordTime(v, *mail.delivered)});
    if (v == 0)
        t.entries.push_back({0x0307, U32(0, 0xFFFFFFFFu)});
    std::vector<Bytes> records;
    for (size_t i = 0; i < mail.attachments.size(); ++i) {
        const MailAttachment& a = mail.attachments[i];
        Table at;
        at.idsInUpperHalf = v == 0;
        at.entries.push_back({Id(v, 0x1F000134, 0x1F01), Wide(v, a.name)});
        if (!a.contentId.empty())
            at.entries.push_back({Id(v, 0x1E000140, 0x1E03), Narrow(a.contentId)});
        const uint32_t number = static_cast<uint32_t>(5000 + i);
        const std::array<uint8_t, 16> id = MailAttachmentId(i);
        // This value ties the list entry to its content file. Layout 1 stores four leading bytes
        // and the 16-byte id, 20 bytes together; layout 0 stores a 32-bit number, 5000 for the
        // first attachment and 5001 for the second.
        at.entries.push_back({Id(v, 0x1400012C, 0x0305),
                              v == 1 ? Concat({U32(1, 0xCAFEF00Du), Bytes(id.begin(), id.end())}) : U32(0, number)});
        records.push_back(BuildTable(v, at));
        if (!a.writeFile)
            continue;
        // The type of the key, 16-byte id or number, picks the overload. Taking the path from the
        // program's own function keeps the test free of a second copy of that naming rule.
        const std::u16string relative = v == 1
            ? olkintp::OLKContentRelativePath(olkintp::OLKContentKind::Attachment, id)
            : olkintp::OLKContentRelativePath(olkintp::OLKContentKind::Attachment, number);
        WriteFile((root / DVPlatform::ToHostPath(relative)).string(), RecordFile(v, 0x4D534174, Narrow(a.entity), id, number));
    }
    if (!records.empty())
        t.entries.push_back({Id(v, 0x0D000021, 0x0D21), RecordList(v, records)});
    const std::filesystem::path path = root / "Messages" / (V == 1 ? "m.olk15Message" : "m.olk14Message");
    WriteFile(path.string(), RecordFile(v, kMessage, BuildTable(v, t)));
    // The result is null when the factory gives no record or one of another type or layout,
    // because the cast then fails.
    return std::dynamic_pointer_cast<olkintp::OLKMessage<V>>(olkintp::CreateOLKRecord(OLKTest::SystemPath(path)));
}

// The defaults read as failure: when the record cannot be read back, ok stays false and emlResult
// stays -1, which matches neither the 0 nor the 2 that the tests expect.
template <int V>
struct Written {
    bool ok = false;
    std::string text;  // the writer's own text, lines ending in CR
    int emlResult = -1;
    std::string eml;   // the asset's EML form
};

// The result holds copies of the texts and nothing that refers to the temporary folder, so it can
// be used after this function's locals are gone.
template <int V>
Written<V> ConvertMailRecord(const MailRecord& mail, uint32_t startingNumber = 41)
{
    VelmoorTest::TempDir dir;
    const std::filesystem::path root = dir.Path() / "Data";
    std::filesystem::create_directories(root);
    auto message = WriteMail<V>(root, mail);
    EXPECT_TRUE(message);
    Written<V> out;
    // EXPECT_TRUE notes the failure but lets the function go on, so a null message needs its own
    // way out before it is dereferenced.
    if (!message)
        return out;
    auto store = std::make_shared<olkintp::OLKStore>(OLKTest::SystemPath(root), 7);
    OLKMessageToRFCConverter<V> converter(startingNumber);
    std::ostringstream text;
    out.ok = converter.Convert(*message, *store, text);
    out.text = text.str();
    RegisterOLKConverters();
    OLKEmailAsset<V> asset(message, store);
    auto target = std::make_shared<DVByteVectorData>();
    out.emlResult = asset.ConvertToEML(target, nullptr, nullptr);
    out.eml = OLKTest::ReadAll(target);
    ResetOLKConverterSeams();
    return out;
}

// Counts matches that do not overlap, as the search resumes behind each hit: "aa" is found twice
// in "aaaa". The text looked for must not be empty, because the search moves on by its length.
size_t CountIn(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The headers say a.txt, while the records that use this entity call the attachment x.txt,
// there.txt or gone.txt. Finding a.txt in the output therefore points to the stored entity and not
// to a header made from the record.
const std::string kMailEntityA = "Content-Type: text/plain; name=\"a.txt\"\r\nContent-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nYWFh\r\n";

// A content id makes the part inline and adds a Content-ID in angle brackets; without one it is an
// attachment. The base64 text goes in as given, so longer data must bring its own line breaks.
std::string MailEntity(const std::string& name, const std::string& contentId, const std::string& base64)
{
    std::string e = "Content-Type: image/png; name=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n";
    if (!contentId.empty())
        e += "Content-ID: <" + contentId + ">\r\nContent-Disposition: inline; filename=\"" + name + "\"\r\n";
    else
        e += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    return e + "\r\n" + base64 + "\r\n";
}

template <typename T>
class OLKMessageToRFC : public ::testing::Test {};

using Layouts = ::testing::Types<std::integral_constant<int, 0>, std::integral_constant<int, 1>>;
// The layout number travels as a type, so the test bodies can use it as a template argument; each
// typed test runs once per layout.
TYPED_TEST_SUITE(OLKMessageToRFC, Layouts);

}  // namespace

// The single-part forms: no body at all, and a plain body whose line breaks are escaped; the
// headers that are always there.
TYPED_TEST(OLKMessageToRFC, SinglePartBodiesAndFixedHeaders)
{
    constexpr int V = TypeParam::value;
    MailRecord empty;
    const Written<V> none = ConvertMailRecord<V>(empty);
    ASSERT_TRUE(none.ok);
    // The three CRs at the end close the last header line, form the blank line behind the headers
    // and end the empty body line.
    const std::string tail = "Content-Type: text/plain;charset=\"utf-8\"\rContent-Transfer-Encoding: quoted-printable\r\r\r";
    EXPECT_EQ(none.text.substr(none.text.size() - tail.size()), tail) << none.text;
    EXPECT_NE(none.text.find("X-Priority: 3\r"), std::string::npos);
    EXPECT_NE(none.text.find("MIME-Version: 1.0\rContent-Type: text/plain"), std::string::npos);

    MailRecord plain;
    plain.subject = u"Plain";
    plain.plain = u"line one\r\nline two";
    const Written<V> p = ConvertMailRecord<V>(plain);
    // The CR LF inside the body becomes =0D=0A on one physical line, so a later rewrite of the
    // text's line ends cannot touch it.
    EXPECT_NE(p.text.find("\r\rline one=0D=0Aline two\r"), std::string::npos) << p.text;
    EXPECT_EQ(p.emlResult, 0);
    VelmoorTest::TempDir dir;
    const VelmoorTest::Parsed parsed = VelmoorTest::ParseWithPython(dir, p.eml);
    EXPECT_TRUE(parsed.defects.empty()) << p.eml;
    ASSERT_EQ(parsed.parts.size(), 1u);
    EXPECT_EQ(VelmoorTest::Normal(parsed.parts[0].text), "line one\nline two");
}

// A record without a Message-ID gets one of the program's own domain, the same on every run and
// different for another record; stored ids are kept as they are.
TYPED_TEST(OLKMessageToRFC, GeneratedMessageIdIsStable)
{
    constexpr int V = TypeParam::value;
    MailRecord a;
    a.subject = u"first";
    MailRecord b;
    b.subject = u"second";
    // Cuts out the value between the 12 characters of the header name and the next CR: with the
    // header at 100 and the CR at 140 it takes 28 characters from 112. A text without the header
    // gives an empty string.
    const auto idOf = [](const std::string& text) {
        const size_t at = text.find("Message-ID: ");
        return at == std::string::npos ? std::string() : text.substr(at + 12, text.find('\r', at) - at - 12);
    };
    const std::string first = idOf(ConvertMailRecord<V>(a, 1).text);
    // The starting numbers 1 and 99 differ, so an id that depended on the running number would
    // fail here.
    EXPECT_EQ(first, idOf(ConvertMailRecord<V>(a, 99).text));
    // This also catches a missing header, since two empty strings would be equal.
    EXPECT_NE(first, idOf(ConvertMailRecord<V>(b, 1).text));
    EXPECT_EQ(first.front(), '<');
    EXPECT_NE(first.find("@converted.velmoor.invalid>"), std::string::npos) << first;
    a.messageId = "kept@example.org";
    // The stored id has no angle brackets; the output must have them.
    EXPECT_EQ(idOf(ConvertMailRecord<V>(a).text), "<kept@example.org>");
}

// Date lines: only for a sent date the record really holds; Delivery-Date and Received take the
// delivery date when there is one.
TYPED_TEST(OLKMessageToRFC, DateLines)
{
    constexpr int V = TypeParam::value;
    // A stored 0 counts as no date. As the sent date it suppresses the date lines even when a
    // delivery date exists; as the delivery date it makes the lines fall back to the sent one.
    // dateLines is 3 for Date, Delivery-Date and Received together, or 0.
    struct Case {
        std::optional<int64_t> sent, delivered;
        int dateLines;
        bool deliveryDiffers;
    } cases[] = {
        {std::nullopt, std::nullopt, 0, false},
        {std::nullopt, 1700000000, 0, false},
        {0, 1700000000, 0, false},
        {1700000000, std::nullopt, 3, false},
        {1700000000, 0, 3, false},
        {1700000000, 1700003600, 3, true},
    };
    for (const Case& c : cases) {
        MailRecord mail;
        mail.sent = c.sent;
        mail.delivered = c.delivered;
        const std::string text = ConvertMailRecord<V>(mail).text;
        // "Date: " also counts the Delivery-Date line.
        const int lines = int(CountIn(text, "Date: ") + CountIn(text, "Received:"));
        EXPECT_EQ(lines, c.dateLines) << text;
        EXPECT_EQ(text.find("1970"), std::string::npos) << text;
        // The sent date may be unset in these cases, so it must not be dereferenced below.
        if (c.dateLines == 0)
            continue;
        // The expected text comes from the program's own formatter, so this checks which time
        // stands on which line and not the date format itself.
        const std::string date = Utilities::FormatRFC2822Date(*c.sent, nullptr);
        const std::string delivery = c.deliveryDiffers ? Utilities::FormatRFC2822Date(*c.delivered, nullptr) : date;
        EXPECT_NE(text.find("Date: " + date + "\r"), std::string::npos) << text;
        EXPECT_NE(text.find("Delivery-Date: " + delivery + "\r"), std::string::npos) << text;
        EXPECT_NE(text.find("Received: (Synthesized by Dravene MIME Converter Same as Date. Ignore in case of "
                            "forensic analysis.); " + delivery + "\r"),
                  std::string::npos)
            << text;
    }
}

// Addresses and subjects never go out raw: a CR LF in a name or subject cannot start a header, a
// quote in a name is escaped, an address without name is shown as itself, a name without
// address stays as an empty group; two recipients fold onto two lines.
TYPED_TEST(OLKMessageToRFC, HeaderValuesAreQuotedOrEncoded)
{
    constexpr int V = TypeParam::value;
    MailRecord mail;
    mail.subject = u"Hi\r\nBcc: victim@example.org";
    mail.from = {{"ann@example.org", u"Ann \"the\" Boss"}};
    mail.sender = {{"sec@example.org", u"Secretary\r\nX-Injected: 1"}};
    mail.to = {{"bob@example.org", u"Bob"}, {"cy@example.org", u"Cy \u00e9"}};
    mail.cc = {{"dee@example.org", u""}, {"", u"Only A Name"}};
    mail.plain = u"x";
    const Written<V> w = ConvertMailRecord<V>(mail);
    const std::string& text = w.text;
    EXPECT_NE(text.find("From: \"Ann \\\"the\\\" Boss\" <ann@example.org>\r"), std::string::npos) << text;
    // The second name holds a non-ASCII letter and becomes a base64 encoded-word. It stands on a
    // continuation line, which is why a space follows the CR.
    EXPECT_NE(text.find("To: \"Bob\" <bob@example.org>,\r =?utf-8?B?"), std::string::npos) << text;
    EXPECT_NE(text.find("CC: \"dee@example.org\" <dee@example.org>,\r \"Only A Name\":;\r"), std::string::npos) << text;
    // Lines of this text end in CR, so a header that broke out of the subject would begin right
    // after one.
    EXPECT_EQ(text.find("\rBcc:"), std::string::npos) << text;
    EXPECT_EQ(text.find("\rX-Injected"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: =?utf-8?B?"), std::string::npos) << text;
    VelmoorTest::TempDir dir;
    const VelmoorTest::Parsed parsed = VelmoorTest::ParseWithPython(dir, w.eml);
    EXPECT_TRUE(parsed.defects.empty()) << w.eml;
    // The suspicious text survives as part of the decoded subject, while the parser sees no header
    // made from it.
    EXPECT_NE(parsed.Header("subject").find("Bcc: victim@example.org"), std::string::npos);
    EXPECT_EQ(parsed.Header("bcc"), "<none>");
    EXPECT_EQ(parsed.Header("x-injected"), "<none>");
    EXPECT_EQ(parsed.Header("from"), "\"Ann \\\"the\\\" Boss\" <ann@example.org>");
    EXPECT_EQ(parsed.Header("to"), "Bob <bob@example.org>, Cy \u00e9 <cy@example.org>");
}

// Attachments: inline ones first in reverse order inside a quoted multipart/related, the related
// part closed once before the first other attachment; entities copied as stored; an empty first
// part when the record has no body. Every form reads in Python without a defect.
TYPED_TEST(OLKMessageToRFC, AttachmentStructure)
{
    constexpr int V = TypeParam::value;
    MailRecord mixed;
    mixed.subject = u"Pictures";
    mixed.html = u"<p>see <img src=\"cid:c1\"></p>";
    // The plain file stands between the inline images in the record, so the expected order c, b, a
    // and then the file shows that inline parts are gathered first.
    mixed.attachments = {{u"a.png", "c1", MailEntity("a.png", "c1", "QUFB")},
                         {u"x.txt", "", kMailEntityA},
                         {u"b.png", "c2", MailEntity("b.png", "c2", "QkJC")},
                         {u"c.png", "c3", MailEntity("c.png", "c3", "Q0ND")}};
    const Written<V> w = ConvertMailRecord<V>(mixed, 41);
    ASSERT_TRUE(w.ok);
    const std::string& text = w.text;
    // Both boundaries share one number, the 41 passed in plus one.
    EXPECT_NE(text.find("Content-Type: multipart/mixed;\r boundary=\"----=_NEXTPART_MIXED_42\""), std::string::npos);
    EXPECT_NE(text.find("Content-Type: multipart/related;\r boundary=\"----=_NEXTPART_RELATED_42\""), std::string::npos);
    const size_t c = text.find("name=\"c.png\""), b = text.find("name=\"b.png\""), a = text.find("name=\"a.png\""),
                 x = text.find("name=\"a.txt\"");
    EXPECT_TRUE(c < b && b < a && a < x) << text;
    // A closing delimiter is two hyphens, the boundary and two more hyphens. A second one, or one
    // behind the file, would break the nesting that the tree below expects.
    EXPECT_EQ(CountIn(text, "------=_NEXTPART_RELATED_42--"), 1u);
    EXPECT_LT(text.find("------=_NEXTPART_RELATED_42--"), x);
    VelmoorTest::TempDir dir;
    VelmoorTest::Parsed parsed = VelmoorTest::ParseWithPython(dir, w.eml);
    EXPECT_TRUE(parsed.defects.empty()) << w.eml;
    const std::vector<std::string> tree = {"multipart/mixed", "  multipart/related", "    text/html",
                                           "    image/png",     "    image/png",       "    image/png",
                                           "  text/plain"};
    EXPECT_EQ(parsed.tree, tree) << w.eml;

    // The second entity keeps LF line ends as stored: the caller's rewrite of line ends leaves its
    // base64 bytes intact.
    std::string lfEntity = MailEntity("y.png", "", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
                                                   "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\r\n"
                                                   "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\r\n"
                                                   "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj\r\n"
                                                   "5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==");
    // Drops the CR of each pair and searches on from the LF left in its place, so the entity's
    // header lines end in a bare LF too, not just its base64 lines.
    for (size_t at = lfEntity.find("\r\n"); at != std::string::npos; at = lfEntity.find("\r\n", at))
        lfEntity.erase(at, 1);
    MailRecord onlyFiles;
    onlyFiles.attachments = {{u"x.txt", "", kMailEntityA}, {u"y.png", "", lfEntity}};
    // The largest 32-bit number plus one wraps to 0, so the boundary ends in 0.
    const Written<V> f = ConvertMailRecord<V>(onlyFiles, 0xFFFFFFFFu);
    EXPECT_NE(f.text.find("----=_NEXTPART_MIXED_0\""), std::string::npos) << f.text;
    // One delimiter, a blank line and the next delimiter: the part standing in for the body has
    // neither headers nor text. It still counts as a part, hence three parts for two attachments.
    EXPECT_NE(f.text.find("format\r\r------=_NEXTPART_MIXED_0\r\r------=_NEXTPART_MIXED_0\rContent-Type: text/plain; name"),
              std::string::npos)
        << f.text;
    parsed = VelmoorTest::ParseWithPython(dir, f.eml);
    EXPECT_TRUE(parsed.defects.empty()) << f.eml;
    ASSERT_EQ(parsed.parts.size(), 3u) << f.eml;
    EXPECT_EQ(parsed.parts[1].filename, "a.txt");
    EXPECT_EQ(parsed.parts[2].filename, "y.png");
    // The digest pins the part's content, so one byte changed by the line-end rewrite would show.
    EXPECT_EQ(parsed.parts[2].sha256, "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880");

    MailRecord onlyInline;
    // Without another kind of attachment there is no outer multipart/mixed. The related part is
    // the top level, and the blank line after its boundary ends the message headers.
    onlyInline.plain = u"body";
    onlyInline.attachments = {{u"a.png", "c1", MailEntity("a.png", "c1", "QUFB")}};
    const Written<V> r = ConvertMailRecord<V>(onlyInline);
    EXPECT_NE(r.text.find("Content-Type: multipart/related;\r boundary=\"----=_NEXTPART_RELATED_42\"\r\r"),
              std::string::npos);
    parsed = VelmoorTest::ParseWithPython(dir, r.eml);
    EXPECT_TRUE(parsed.defects.empty()) << r.eml;
    EXPECT_EQ(parsed.tree, (std::vector<std::string>{"multipart/related", "  text/plain", "  image/png"}));
}

// An attachment whose file is missing, or cut short of what the record file declares, fails the
// message: no text reaches the caller and the reason is logged.
TYPED_TEST(OLKMessageToRFC, MissingAttachmentFailsTheMessage)
{
    constexpr int V = TypeParam::value;
    MailRecord mail;
    mail.plain = u"body";
    // A readable attachment stands ahead of the missing one, so the message fails although part of
    // it could be converted.
    mail.attachments = {{u"there.txt", "", kMailEntityA}, {u"gone.txt", "", kMailEntityA, false}};
    OLKTest::LogCapture log;
    const Written<V> w = ConvertMailRecord<V>(mail);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.emlResult, 2);
    EXPECT_TRUE(w.eml.empty());
    // The log must use the name from the message's attachment list.
    EXPECT_NE(log.Text().find("gone.txt"), std::string::npos) << log.Text();
}

// Every message of the reference folders of both layouts, with or without a stored source, gives
// its EML form, which Python reads without a defect; an mbox of all of them counts them all.
TEST(OLKMessageToRFCReference, EveryMessageConverts)
{
    RegisterOLKConverters();
    OLKTest::LogCapture log;
    for (const int v : {0, 1}) {
        VelmoorTest::TempDir dir;
        const std::string root = (dir.Path() / "Data").string();
        const olkbuild::Manifest m = olkbuild::WriteReferenceFolder(v, root);
        auto store = std::make_shared<olkintp::OLKStore>(OLKTest::SystemPath(root), 7);
        std::ostringstream mbox;
        size_t count = 0;
        for (const auto& [path, expected] : m.messages) {
            auto record = olkintp::CreateOLKRecord(OLKTest::SystemPath(root + "/" + path));
            // The layouts are separate types, so the casts are tried in turn; from here on the
            // shared asset interface hides the difference.
            std::shared_ptr<IEmailAsset> asset;
            if (auto m1 = std::dynamic_pointer_cast<olkintp::OLKMessage<1>>(record))
                asset = std::make_shared<OLKEmailAsset<1>>(m1, store);
            else if (auto m0 = std::dynamic_pointer_cast<olkintp::OLKMessage<0>>(record))
                asset = std::make_shared<OLKEmailAsset<0>>(m0, store);
            ASSERT_TRUE(asset) << path;
            auto target = std::make_shared<DVByteVectorData>();
            ASSERT_EQ(asset->ConvertToEML(target, nullptr, nullptr), 0) << path;
            const std::string eml = OLKTest::ReadAll(target);
            // A relocated source is found only through the store's scan; without it the record is
            // written from its fields.
            if (!expected.source.empty() && expected.relocatedTo.empty())
                EXPECT_EQ(eml, expected.source) << path;
            const VelmoorTest::Parsed parsed = VelmoorTest::ParseWithPython(dir, eml);
            EXPECT_TRUE(parsed.defects.empty()) << path << "\n" << eml;
            // Messages are appended to one stream, and count goes up with each, so the mailbox
            // read below must hold as many.
            EXPECT_EQ(asset->ConvertToMBOX(mbox, nullptr, nullptr), 0) << path;
            ++count;
        }
        const auto file = dir.Path() / "all.mbox";
        std::ofstream(file, std::ios::binary) << mbox.str();
        const std::string command = "/usr/bin/python3 -c \"import mailbox,sys; print(len(mailbox.mbox(sys.argv[1])))\" '" +
                                    file.string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[64] = {};
        // If the pipe does not open, n stays 0 and the comparison fails on an empty string.
        const size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
        if (pipe)
            ::pclose(pipe);
        // Python's print ends its output with a newline, so the expected text has one too.
        EXPECT_EQ(std::string(buffer, n), std::to_string(count) + "\n");
    }
    ResetOLKConverterSeams();
}
