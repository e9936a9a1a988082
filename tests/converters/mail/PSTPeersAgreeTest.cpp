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

constexpr uint64_t kFiletime = (1614834367ull + 11644473600ull) * 10000000ull;

Bytes Utf8Bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Generated messages (Cc recipients, attachments of 300 and 20,000 bytes, long bodies) and, in a
// Unicode file, messages with non-ASCII subjects and attachment names and with both bodies.
std::vector<MessageSpec> Fixture(bool unicode)
{
    std::vector<MessageSpec> specs = GenerateFolders(1, 18, 7, 6)[0].messages;
    if (!unicode)
        return specs;
    MessageSpec accents;
    accents.subject = "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC";
    accents.body = "Prix : 12 \xE2\x82\xAC\r\nFrom the kitchen\r\n";
    accents.senderName = "J\xC3\xA9r\xC3\xB4me";
    accents.senderAddress = "jerome@example.org";
    accents.deliveryTime = kFiletime;
    accents.recipients = {{"\xC3\x85sa", "asa@example.org", 1}, {"Bj\xC3\xB6rn", "bjorn@example.org", 2}};
    AttachmentSpec named;
    named.filename = "r\xC3\xA9sum\xC3\xA9.pdf";
    named.payload = Bytes(4000, 0x25);
    named.extraProps = {PropValue{0x3707, 0x001F, Utf16Le(u"r\u00e9sum\u00e9.pdf")}};
    accents.attachments = {named};
    specs.push_back(accents);

    MessageSpec both;
    both.subject = "Both bodies";
    both.body = "Plain form\r\n";
    both.senderName = "Html Sender";
    both.senderAddress = "html@example.org";
    both.deliveryTime = kFiletime;
    both.recipients = {{"Reader", "reader@example.org", 1}};
    both.extraProps = {BinaryProp(0x1013, Utf8Bytes("<html><body><p>HTML \xE2\x82\xAC form</p></body></html>")),
                       LongProp(0x3FDE, 65001)};
    specs.push_back(both);
    return specs;
}

std::string Script(const char* name)
{
    return (fs::path(VELMOOR_PARSE_EML).parent_path() / name).string();
}

TEST(PSTPeersAgree, EveryMessageMatchesReadpstAndPffexport)
{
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
        fs::create_directories(ours);
        fs::create_directories(readpst);

        std::ofstream mbox(store.dir / "all.mbox", std::ios::binary);
        size_t number = 0;
        for (const auto& message : store.messages) {
            ++number;
            PSTMessageToMIMEConverter eml(false, false, unicode, 1252);
            std::ostringstream text;
            ASSERT_EQ(eml.Convert(text, message, nullptr, nullptr), 0) << number;
            std::ofstream(ours / (std::to_string(number) + ".eml"), std::ios::binary) << text.str();
            PSTMessageToMIMEConverter entry(true, true, unicode, 1252);
            ASSERT_EQ(entry.Convert(mbox, message, nullptr, nullptr), 0) << number;
        }
        mbox.close();

        ASSERT_EQ(RunCommand("/usr/bin/readpst -q -e -8 -j 1 -o " + Quoted(readpst) + " " + Quoted(file)).exitCode, 0);
        ASSERT_EQ(RunCommand("/usr/bin/pffexport -q -t " + Quoted(pff) + " " + Quoted(file)).exitCode, 0);
        const auto compared = RunCommand("/usr/bin/python3 " + Script("compare_peers.py") + " " + Quoted(ours) + " " +
                                         Quoted(readpst) + " " + Quoted(fs::path(pff.string() + ".export")));
        EXPECT_EQ(compared.exitCode, 0) << compared.output;
        EXPECT_NE(compared.output.find("compared " + std::to_string(specs.size()) + "\n"), std::string::npos)
            << compared.output;

        const auto counted = RunCommand("/usr/bin/python3 -c 'import mailbox, sys; print(len(mailbox.mbox(sys.argv[1])))' " +
                                        Quoted(store.dir / "all.mbox"));
        EXPECT_EQ(counted.output, std::to_string(specs.size()) + "\n");
    }
}

}  // namespace PSTPeersAgreeTest
