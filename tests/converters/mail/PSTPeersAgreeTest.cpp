// Every message of a builder file converted by the PST-to-RFC 822 converter and compared with what
// the independent readers make of the same file: readpst's EML files (From, decoded bodies,
// attachment names and bytes) and pffexport's folders (recipients, plain body, attachments). The
// mbox form of the same messages is read back by Python's mailbox module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "converters/mail/PSTMessageToMIMEConverter.h"
#include "core/text/StringConversions.h"
#include "tests/converters/ConverterTestStore.h"
#include "tests/pst/PeerTools.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace PSTPeersAgreeTest {

// The moment 2021-03-04 05:06:07 UTC as a FILETIME: Unix seconds, plus the 11644473600 seconds
// between 1601 and 1970, counted in units of 100 nanoseconds. The Date line of the stored
// transport headers below spells the same moment, so the two must change together.
constexpr uint64_t kFiletime = (1614834367ull + 11644473600ull) * 10000000ull;

// Copies the bytes as they stand, with no check or conversion. The code page 1252 bodies below
// rely on this: a lone 0xE9 reaches the property unchanged although it is not valid UTF-8.
Bytes Utf8Bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Type 0x001F marks a Unicode string, so the value has to be UTF-16LE bytes.
PropValue Str(uint16_t id, const std::u16string& text)
{
    return PropValue{id, 0x001F, Utf16Le(text)};
}

// Generated messages (Cc recipients, attachments of 300 and 20,000 bytes, long bodies), an embedded
// message two levels deep and, in a Unicode file, messages with non-ASCII subjects and attachment
// names, both bodies, and the rest of the rich messages below.
std::vector<MessageSpec> Fixture(bool unicode)
{
    // Both variants get the generated messages and the nested message `outer`. The other specs go
    // into the Unicode file only, through the `if (unicode)` guards and the early return after
    // `outer`, so the ANSI list is seven messages shorter.
    std::vector<MessageSpec> specs = GenerateFolders(1, 18, 7, 6)[0].messages;
    MessageSpec accents;
    accents.subject = "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC";
    // The second line starts with "From " on purpose: in the mbox form an unescaped one would be
    // counted as the start of another message.
    accents.body = "Prix : 12 \xE2\x82\xAC\r\nFrom the kitchen\r\n";
    accents.senderName = "J\xC3\xA9r\xC3\xB4me";
    accents.senderAddress = "jerome@example.org";
    accents.deliveryTime = kFiletime;
    accents.recipients = {{"\xC3\x85sa", "asa@example.org", 1}, {"Bj\xC3\xB6rn", "bjorn@example.org", 2}};
    AttachmentSpec named;
    named.filename = "r\xC3\xA9sum\xC3\xA9.pdf";
    named.payload = Bytes(4000, 0x25);
    // The same name as in `filename`, here as UTF-16. The two literals must stay equal, since
    // attachment names are part of the comparison.
    named.extraProps = {PropValue{0x3707, 0x001F, Utf16Le(u"r\u00e9sum\u00e9.pdf")}};
    accents.attachments = {named};
    if (unicode)
        specs.push_back(accents);

    MessageSpec both;
    both.subject = "Both bodies";
    both.body = "Plain form\r\n";
    both.senderName = "Html Sender";
    both.senderAddress = "html@example.org";
    both.deliveryTime = kFiletime;
    both.recipients = {{"Reader", "reader@example.org", 1}};
    // The HTML goes in as raw bytes, and the number beside it names their code page. 65001 is
    // UTF-8, which makes E2 82 AC one euro sign; under another code page the same bytes would read
    // as other characters.
    both.extraProps = {BinaryProp(0x1013, Utf8Bytes("<html><body><p>HTML \xE2\x82\xAC form</p></body></html>")),
                       LongProp(0x3FDE, 65001)};
    if (unicode)
        specs.push_back(both);

    // Of the rich messages: an embedded message two levels deep, each level with a file of its own;
    // an inline picture with its Content-ID beside a file with a long non-ASCII name; an 8-bit body
    // in a Unicode file; an HTML body in code page 1252; an Exchange sender with its SMTP address;
    // stored transport headers.
    MessageSpec innermost;
    // The nested messages are built from the inside out. `make_shared<MessageSpec>(innermost)`
    // copies the spec at that point, so anything set on `innermost` or `inner` after it has been
    // attached would not reach the file.
    innermost.subject = "Innermost level";
    innermost.body = "Two levels down\r\n";
    innermost.senderName = "Deep Sender";
    innermost.senderAddress = "deep@example.org";
    innermost.deliveryTime = kFiletime;
    innermost.recipients = {{"Deep Reader", "deepreader@example.org", 1}};
    innermost.attachments = {AttachmentSpec{"deepest.txt", Utf8Bytes("bottom of the stack"), 1, nullptr, {}, false}};
    MessageSpec inner;
    inner.subject = "Inner level";
    inner.body = "One level down\r\n";
    inner.senderName = "Inner Sender";
    inner.senderAddress = "inner@example.org";
    inner.deliveryTime = kFiletime;
    inner.recipients = {{"Inner Reader", "innerreader@example.org", 1}};
    // An ordinary file carries its bytes and the method 1; an embedded message has an empty
    // payload, the method 5 and a pointer to its spec. Having both kinds on one level shows
    // whether a reader keeps them apart.
    inner.attachments = {AttachmentSpec{"inner.bin", Bytes(700, 0x5A), 1, nullptr, {}, false},
                         AttachmentSpec{"Innermost level", {}, 5, std::make_shared<MessageSpec>(innermost), {}, false}};
    MessageSpec outer;
    outer.subject = "Outer with embedded";
    outer.body = "Top level\r\n";
    outer.senderName = "Outer Sender";
    outer.senderAddress = "outer@example.org";
    outer.deliveryTime = kFiletime;
    outer.recipients = {{"Outer Reader", "outerreader@example.org", 1}};
    outer.attachments = {AttachmentSpec{"outer.txt", Utf8Bytes("top file"), 1, nullptr, {}, false},
                         AttachmentSpec{"Inner level", {}, 5, std::make_shared<MessageSpec>(inner), {}, false}};
    // Counts as one top-level message in `specs.size()`. Its two nested messages are counted
    // apart, which is where the "embedded 2" expected by the test comes from.
    specs.push_back(outer);
    if (!unicode)
        return specs;

    MessageSpec inlined;
    inlined.subject = "Inline picture";
    // Set on the messages whose one body is given through `extraProps`, so that the HTML, or the
    // 8-bit text further down, is the only body they have.
    inlined.withoutBody = true;
    inlined.senderName = "Pictures";
    inlined.senderAddress = "pictures@example.org";
    inlined.deliveryTime = kFiletime;
    inlined.recipients = {{"Viewer", "viewer@example.org", 1}};
    inlined.extraProps = {BinaryProp(0x1013, Utf8Bytes("<html><body><p>See <img src=\"cid:pic1@example.org\"></p></body></html>")),
                          LongProp(0x3FDE, 65001)};
    // Seven bytes are enough, as attachments are compared as bytes and the picture need not be a
    // complete one.
    AttachmentSpec picture{"picture.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}, 1, nullptr, {}, false};
    // This value has to equal what follows "cid:" in the HTML above; the match is what ties the
    // picture to its place in the body.
    picture.extraProps = {PropValue{0x3712, 0x001F, Utf16Le(u"pic1@example.org")}};
    AttachmentSpec longName{"", Bytes(1500, 0x61), 1, nullptr, {}, false};
    longName.filename = "Quarterly r\xC3\xA9sum\xC3\xA9 of the \xC3\xA9quipe \xE2\x80\x94 very long name for a file.txt";
    longName.extraProps = {PropValue{0x3707, 0x001F, Utf16Le(u"Quarterly r\u00e9sum\u00e9 of the \u00e9quipe \u2014 very long name for a file.txt")}};
    inlined.attachments = {picture, longName};
    specs.push_back(inlined);

    MessageSpec narrow;
    narrow.subject = "Narrow body in a Unicode file";
    narrow.withoutBody = true;
    narrow.senderName = "Narrow";
    narrow.senderAddress = "narrow@example.org";
    narrow.deliveryTime = kFiletime;
    narrow.recipients = {{"Reader", "reader@example.org", 1}};
    // Type 0x001E is an 8-bit string, so the bytes mean nothing without the code page beside them:
    // 0xE9 is "é" in 1252. This holds even though the file itself is a Unicode one.
    narrow.extraProps = {PropValue{0x1000, 0x001E, Utf8Bytes("Caf\xE9 au lait\r\n")}, LongProp(0x3FFD, 1252)};
    specs.push_back(narrow);

    MessageSpec html1252;
    html1252.subject = "HTML in 1252";
    html1252.withoutBody = true;
    html1252.senderName = "Html 1252";
    html1252.senderAddress = "h1252@example.org";
    html1252.deliveryTime = kFiletime;
    html1252.recipients = {{"Reader", "reader@example.org", 1}};
    // The literal is split before the last "e" because a hex escape takes in every hex digit that
    // follows: "\xE9e" would be read as one escape too large for a char.
    html1252.extraProps = {BinaryProp(0x1013, Utf8Bytes("<html><body><p>Cr\xE8me br\xFBl\xE9" "e</p></body></html>")),
                           LongProp(0x3FDE, 1252)};
    specs.push_back(html1252);

    MessageSpec exchange;
    exchange.subject = "Exchange sender";
    exchange.body = "From inside the organisation\r\n";
    exchange.senderName = "Ex Sender";
    // A directory name, not a mail address. The usable address is found only in the two SMTP
    // properties below, and the type "EX" tells that this one is of the Exchange kind.
    exchange.senderAddress = "/O=ORG/OU=SITE/CN=RECIPIENTS/CN=EXSENDER";
    exchange.deliveryTime = kFiletime;
    exchange.recipients = {{"Reader", "reader@example.org", 1}};
    exchange.extraProps = {Str(0x0C1E, u"EX"), Str(0x0064, u"EX"), Str(0x5D01, u"ex.sender@example.org"),
                           Str(0x5D02, u"ex.sender@example.org")};
    specs.push_back(exchange);

    MessageSpec stored;
    stored.subject = "Stored headers";
    stored.body = "With the headers it came with\r\n";
    stored.senderName = "Stored Sender";
    stored.senderAddress = "stored@example.org";
    stored.deliveryTime = kFiletime;
    stored.recipients = {{"Reader", "reader@example.org", 1}};
    // From, To, Subject and Date repeat what the message's own properties say, so these fields
    // come out the same from either source. Received and X-Mailer exist only here. The empty line
    // at the end closes the header block.
    stored.extraProps = {Str(0x007D, u"Received: from mx.example.org by mail.example.org\r\n"
                                     u"From: Stored Sender <stored@example.org>\r\nTo: Reader <reader@example.org>\r\n"
                                     u"Subject: Stored headers\r\nDate: Thu, 04 Mar 2021 05:06:07 +0000\r\n"
                                     u"Message-ID: <stored@example.org>\r\nX-Mailer: Peer test\r\n\r\n")};
    specs.push_back(stored);
    return specs;
}

// Finds a helper script next to the one that the macro VELMOOR_PARSE_EML points to, so the scripts
// have to stay in one directory.
std::string Script(const char* name)
{
    return (fs::path(VELMOOR_PARSE_EML).parent_path() / name).string();
}

TEST(PSTPeersAgree, EveryMessageMatchesReadpstAndPffexport)
{
    // Without both readers there is nothing to compare with, so the test is skipped, not failed.
    if (!HaveTool("/usr/bin/readpst") || !HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "readpst and pffexport are needed";
    for (const bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "unicode" : "ansi");
        StoreOptions options;
        options.ndb.variant = unicode ? Variant::Unicode : Variant::Ansi;
        const auto specs = Fixture(unicode);
        ConverterTestStore store(specs, options);
        const fs::path file = store.dir / "store.pst";
        const fs::path ours = store.dir / "ours";
        const fs::path readpst = store.dir / "readpst";
        const fs::path pff = store.dir / "pff";
        // readpst writes into a directory that must already exist. pffexport makes its own by
        // adding ".export" to the target name, which is why `pff` is not created here and the
        // suffix appears in the comparison below.
        fs::create_directories(ours);
        fs::create_directories(readpst);

        std::ofstream mbox(store.dir / "all.mbox", std::ios::binary);
        size_t number = 0;
        for (const auto& message : store.messages) {
            ++number;
            // Each message is converted twice with fresh converters: once into a numbered file of
            // its own, and once, with both leading flags true, onto the end of the shared mbox
            // stream.
            PSTMessageToMIMEConverter eml(false, false, unicode, 1252);
            std::ostringstream text;
            ASSERT_EQ(eml.Convert(text, message, nullptr, nullptr), 0) << number;
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before any script reads it.
            std::ofstream(ours / (std::to_string(number) + ".eml"), std::ios::binary) << text.str();
            PSTMessageToMIMEConverter entry(true, true, unicode, 1252);
            ASSERT_EQ(entry.Convert(mbox, message, nullptr, nullptr), 0) << number;
        }
        // Python opens this file while `mbox` is still in scope. Without the close, the last
        // entries could still sit in the stream's buffer and the count would come out short.
        mbox.close();

        ASSERT_EQ(RunCommand("/usr/bin/readpst -q -e -8 -j 0 -o " + Quoted(readpst) + " " + Quoted(file)).exitCode, 0);
        ASSERT_EQ(RunCommand("/usr/bin/pffexport -q -t " + Quoted(pff) + " " + Quoted(file)).exitCode, 0);
        const auto compared = RunCommand("/usr/bin/python3 " + Script("compare_peers.py") + " " + Quoted(ours) + " " +
                                         Quoted(readpst) + " " + Quoted(fs::path(pff.string() + ".export")));
        EXPECT_EQ(compared.exitCode, 0) << compared.output;
        // An exit code of zero alone would not show how many messages were paired, so the counts
        // are checked too. The newline after each number keeps a prefix from matching: an expected
        // 2 is not found in "20".
        EXPECT_NE(compared.output.find("compared " + std::to_string(specs.size()) + "\nembedded 2\n"), std::string::npos)
            << compared.output;

        // Counts entries by their "From " separator lines with a reader that shares no code with
        // the converter. A body line left unescaped makes the count too high, a missing separator
        // too low.
        const auto counted = RunCommand("/usr/bin/python3 -c 'import mailbox, sys; print(len(mailbox.mbox(sys.argv[1])))' " +
                                        Quoted(store.dir / "all.mbox"));
        EXPECT_EQ(counted.output, std::to_string(specs.size()) + "\n");
    }
}

}  // namespace PSTPeersAgreeTest
