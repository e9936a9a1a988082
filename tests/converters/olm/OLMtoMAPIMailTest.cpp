// Archive e-mails written into messages of the in-memory MAPI: the same item in its PST form
// (engine-written file) and in its MAPI form (the provider's JSON dump) agrees property by
// property, recipient by recipient and attachment by attachment, apart from what the two forms
// write differently; failed and refused MAPI calls and undeliverable attachments give 2 or a
// logged warning, and nothing is left alive.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <functional>
#include <set>

#include "converters/olm/OLMConvertersRegistration.h"
#include "converters/olm/OLMtoMAPIMailConverter.h"
#include "core/log/Logger.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/olm/OLMMailTestSupport.h"
#include "tests/mapisim/SimJson.h"
#include "tests/pst/PeerTools.h"
#include "tests/platform/mapi/SimTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;
using namespace VelmoorTest::olmmail;

namespace olmtomapimailtest {

// A session that only hands out the provider's address book (or none).
class Session final : public IMAPISession {
public:
    bool withAddressBook = true;
    HRESULT QueryInterface(const IID&, void**) override { return MAPI_E_NO_SUPPORT; }
    // The count is not kept: the fixture owns the session as a member, so a Release must not
    // destroy it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // The store and entry calls refuse, so a converter that came to rely on one of them would meet
    // a failed call here.
    HRESULT GetMsgStoresTable(ULONG, IMAPITable**) override { return MAPI_E_NO_SUPPORT; }
    HRESULT OpenMsgStore(ULONG_PTR, ULONG, const ENTRYID*, const IID*, ULONG, IMsgStore**) override
    {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenEntry(ULONG, const ENTRYID*, const IID*, ULONG, ULONG*, IUnknown**) override { return MAPI_E_NO_SUPPORT; }
    HRESULT OpenAddressBook(ULONG_PTR, const IID*, ULONG, IAddrBook** book) override
    {
        if (!withAddressBook)
            return MAPI_E_NOT_FOUND;
        *book = mapisim::Provider::Current().OpenAddressBook();
        return S_OK;
    }
    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override { return S_OK; }
};

class RecordingLog : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override { lines.push_back(Utf8(message)); }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return nullptr; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    std::vector<std::string> lines;
};

// Puts the dump's SHA-256 into the lower case that sha256sum prints. tolower is undefined for most
// negative values, hence the detour through unsigned char.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A JSON property value in the text form of PropText.
std::string JsonText(uint32_t tag, const QJsonValue& value)
{
    // The low 16 bits of a tag are the property type, so 0x0C150003 is printed as a number and
    // 0x0037001F as text; types without a case keep the text of the dump.
    switch (tag & 0xFFFF) {
    case 0x001F:
        return value.toString().toStdString();
    case 0x001E: {
        // Latin-1 maps the characters U+0000 to U+00FF to the bytes of the same value, which gets
        // back the bytes of the 8-bit string. As hex they can be compared with the PST form, where
        // the HTML body is a binary property.
        const QByteArray bytes = value.toString().toLatin1();
        return Hex(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size()));
    }
    case 0x0003:
        return std::to_string(value.toInteger());
    case 0x000B:
        return value.toBool() ? "true" : "false";
    case 0x0040:
        // Whole seconds, so fractions of a second do not take part in the comparison: 00:01:00.500
        // on 1 January 1970 UTC gives 60.
        return std::to_string(QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toSecsSinceEpoch());
    case 0x101F: {
        std::string joined;
        for (const auto& item : value.toArray())
            joined += (joined.empty() ? "" : "|") + item.toString().toStdString();
        return joined;
    }
    default:
        return value.toString().toStdString();
    }
}

// A named property of the dump by its string name, in the text form of PropText; empty when absent.
std::string JsonNamed(const QJsonObject& object, const char* name, uint32_t type)
{
    for (const auto& entry : object["properties"].toArray()) {
        const QJsonObject p = entry.toObject();
        if (p["name"].toObject()["string"].toString() == name)
            return JsonText(type, p["value"]);
    }
    return {};
}

// Works on a message, a recipient, an attachment or an attached message alike, reading the
// properties array of the object it is given. Tags are hex text, so "0037001F" becomes the key
// 0x0037001F; entries without a tag are left out.
Props JsonProps(const QJsonObject& object)
{
    Props props;
    for (const auto& entry : object["properties"].toArray()) {
        const QJsonObject p = entry.toObject();
        if (!p.contains("tag"))
            continue;
        const uint32_t tag = p["tag"].toString().toUInt(nullptr, 16);
        props[tag] = JsonText(tag, p["value"]);
    }
    return props;
}

// "R type name address entry-id" per recipient.
std::multiset<std::string> JsonRecipients(const QJsonObject& object)
{
    // A multiset ignores the order of the recipients but still counts duplicates, so a recipient
    // written twice in one form shows. at() throws if one of the four properties is missing, which
    // fails the test as well.
    std::multiset<std::string> rows;
    for (const auto& entry : object["recipients"].toArray()) {
        const Props p = JsonProps(entry.toObject());
        rows.insert("R " + p.at(0x0C150003) + " " + p.at(0x3001001F) + " " + p.at(0x3003001F) + " " +
                    p.at(0x0FFF0102));
    }
    return rows;
}

// Builds the rows of JsonRecipients from the PST message, with the same tags in the same order;
// the two formats must be kept alike. The optionals are dereferenced without a test, so each
// recipient must hold the four properties.
std::multiset<std::string> PSTRecipients(pstsdk::message& m)
{
    std::multiset<std::string> rows;
    for (auto it = m.recipient_begin(); it != m.recipient_end(); ++it)
        rows.insert("R " + *PropText(**it, 0x0C150003) + " " + *PropText(**it, 0x3001001F) + " " +
                    *PropText(**it, 0x3003001F) + " " + *PropText(**it, 0x0FFF0102));
    return rows;
}

// Holds the session as a member so that the pointer given to the converter stays valid through the
// whole test, and so that a test can take its address book away.
class OLMtoMAPIMail : public mapisimtest::SimTest {
protected:
    int Convert(const Archive& archive, OLMEmailMessage& item, IMessage* target, LoggerPtr logger = nullptr)
    {
        // The registration has to come before the hooks are fetched. It runs again on each call of
        // Convert and must therefore be repeatable.
        RegisterOLMConverters();
        return GetOLMConversionHooks().messageToMAPI(item, archive.reader, target, &session, nullptr,
                                                     std::move(logger));
    }
    QJsonObject Dump(IMessage* message)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(mapisim::DumpMessage(message))).object();
    }
    Session session;
};

// The sizes are repeated in kRich: this text has 11 bytes and kFileB has 16, so a change here
// calls for a change there.
const std::string kFileA = "first file\n";
// Bytes that pass the archive script's command line (no NUL).
const std::string kFileB = "PNG\r\n\x1A\n\x01\x02 bytes\x7F";
// The blank line ends the header. The subject Inner is what the agreement test reads back from the
// attached message in both forms.
const std::string kInner = "From: Cy <cy@example.com>\nTo: me@example.com\nSubject: Inner\n\nInner body\n";

// The subject's literal is split after \x9F because a hex escape takes in as many hex digits as
// follow, and the e of "e report" is one. From and Sender differ, so a mix-up of the two would
// show. The image source cid:c1 names the content id of b.png, and the To, Cc and Bcc lists add up
// to the four recipients the test counts.
const std::string kRich =
    "<OPFMessageCopySubject>Gr\xC3\xBC\xC3\x9F" "e report</OPFMessageCopySubject>"
    "<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
    "<OPFMessageCopyReceivedTime>2021-03-04T05:09:00</OPFMessageCopyReceivedTime>"
    "<OPFMessageCopyMessageID>&lt;r1@example.com&gt;</OPFMessageCopyMessageID>"
    "<OPFMessageCopyInReplyTo>&lt;r0@example.com&gt;</OPFMessageCopyInReplyTo>"
    "<OPFMessageCopyThreadTopic>report</OPFMessageCopyThreadTopic>"
    "<OPFMessageGetPriority>4</OPFMessageGetPriority><OPFMessageGetIsRead>1</OPFMessageGetIsRead>" +
    List("OPFMessageCopyFromAddresses", {Address("Ann Lee", "ann@example.com")}) +
    List("OPFMessageCopySenderAddress", {Address("", "desk@example.com")}) +
    List("OPFMessageCopyToAddresses", {Address("Bob", "bob@example.com"), Address("", "carol@example.com")}) +
    List("OPFMessageCopyCCAddresses", {Address("Dan", "dan@example.com")}) +
    List("OPFMessageCopyBCCAddresses", {Address("Eve", "eve@example.com")}) +
    List("OPFMessageCopyReplyToAddresses", {Address("One", "one@example.com"), Address("Two", "two@example.com")}) +
    "<OPFMessageCopyCategoryList><category OPFCategoryCopyName=\"Red\"/></OPFMessageCopyCategoryList>"
    "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML>"
    "<OPFMessageCopyHTMLBody>&lt;p&gt;Hello &lt;img src=\"cid:c1\"&gt;&lt;/p&gt;</OPFMessageCopyHTMLBody>" +
    List("OPFMessageCopyAttachmentList",
         {Attachment(kFiles + "a.txt", "a.txt", "text/plain", 11), Attachment(kFiles + "b.png", "b.png", "image/png", 16, "c1"),
          Attachment(kFiles + "m.eml", "Inner.eml", "message/rfc822", 70)});

std::vector<std::pair<std::string, std::string>> RichFiles()
{
    return {{kFiles + "a.txt", kFileA}, {kFiles + "b.png", kFileB}, {kFiles + "m.eml", kInner}};
}

// Compared as they are: the texts, times, importance, From and Sender, Reply-To and the body.
const std::vector<uint32_t> kCompared {0x0037001F, 0x1035001F, 0x1042001F, 0x0070001F, 0x00390040, 0x30080040,
                                       0x0E060040, 0x00170003, 0x00410102, 0x0042001F, 0x0064001F, 0x0065001F,
                                       0x0C190102, 0x0C1A001F, 0x0C1E001F, 0x0C1F001F, 0x0050001F, 0x3FFC001F,
                                       0x004F0102, 0x1000001F};

}  // namespace olmtomapimailtest

using namespace olmtomapimailtest;

TEST_F(OLMtoMAPIMail, AgreesWithThePSTFormPropertyByProperty)
{
    RegisterOLMConverters();
    Archive archive(RichFiles());
    auto item = archive.Message(kRich);
    MailFile file;
    auto pst = file.Make([&](pstsdk::message& target) {
        return GetOLMConversionHooks().messageToPST(*item, archive.reader, target, file.file, nullptr, nullptr);
    });
    ASSERT_TRUE(pst);
    mapisimtest::Ref<IMessage> message(NewMessage());
    ASSERT_EQ(Convert(archive, *item, message.get()), 0);
    const QJsonObject dump = Dump(message.get());
    const Props mapi = JsonProps(dump);
    const Props fromPST = ReadProps(pst->get_property_bag(), kCompared);
    // Takes over the compared tags and skips the missing ones, so that a property lacking in the
    // MAPI form comes out as a difference between the maps instead of an exception from at().
    Props fromMAPI;
    for (uint32_t tag : kCompared)
        if (mapi.count(tag))
            fromMAPI[tag] = mapi.at(tag);
    EXPECT_EQ(fromMAPI, fromPST);
    EXPECT_EQ(fromPST.size(), kCompared.size()) << "the item fills every compared property";
    // The Sender in kRich has no name, so its address stands in for it.
    EXPECT_EQ(fromPST.at(0x0C1A001F), "desk@example.com");
    // The archive's priority 4 becomes importance 0; FieldsCaseByCase has 3 becoming 1.
    EXPECT_EQ(fromPST.at(0x00170003), "0");
    // The archive gives this time without a zone, and it has to be taken as UTC.
    EXPECT_EQ(fromPST.at(0x0E060040), std::to_string(QDateTime::fromString("2021-03-04T05:09:00Z", Qt::ISODate).toSecsSinceEpoch()));
    // Bit 0 of the message flags is the read mark. Only this bit is checked in the two forms, as
    // the flags are not among the compared tags.
    EXPECT_EQ(std::stoi(mapi.at(0x0E070003)) & 1, 1);
    EXPECT_EQ(std::stoi(*PropText(pst->get_property_bag(), 0x0E070003)) & 1, 1);

    ASSERT_NE(file.KeywordsTag(), 0u);
    EXPECT_EQ(JsonNamed(dump, "Keywords", 0x101F), *PropText(pst->get_property_bag(), file.KeywordsTag()));
    EXPECT_EQ(JsonNamed(dump, "Keywords", 0x101F), "Red");

    // What the forms write differently: class and code page always, HTML as an 8-bit stream, no
    // display lists of its own.
    EXPECT_EQ(mapi.at(0x001A001F), "IPM.Note");
    EXPECT_EQ(mapi.at(0x3FDE0003), "65001");
    EXPECT_EQ(mapi.at(0x1013001E), *PropText(pst->get_property_bag(), 0x10130102));
    EXPECT_EQ(mapi.count(0x0E1F000B), 0u);

    EXPECT_EQ(JsonRecipients(dump), PSTRecipients(*pst));
    // Bob, carol, Dan and Eve. Without the count, two empty lists would pass as equal.
    EXPECT_EQ(JsonRecipients(dump).size(), 4u);

    // Attachments: files by name, type and SHA-256; the attached message by its subject.
    std::multiset<std::string> mapiFiles, pstFiles;
    std::string mapiInner, pstInner;
    for (const auto& entry : dump["attachments"].toArray()) {
        const QJsonObject a = entry.toObject();
        const Props p = JsonProps(a);
        // Attach method 5 marks an embedded message. Just its subject is kept for the comparison,
        // and it stays out of the file list.
        if (p.at(0x37050003) == "5") {
            mapiInner = JsonProps(a["message"].toObject()).at(0x0037001F);
            continue;
        }
        EXPECT_EQ(p.count(0x3704001F), 0u) << "no short file name in the MAPI form";
        // A missing content id is written as "-", so a.txt without one and b.png with c1 both get
        // a full row. The PST loop writes an empty content id the same way, so empty and absent
        // count as equal there.
        mapiFiles.insert(p.at(0x3707001F) + " " + p.at(0x370E001F) + " " +
                         (p.count(0x3712001F) ? p.at(0x3712001F) : "-") + " " +
                         Lower(a["sha256"].toString().toStdString()));
    }
    for (auto it = pst->attachment_begin(); it != pst->attachment_end(); ++it) {
        const auto attachment = *it;
        const auto& bag = attachment->get_property_bag();
        if (bag.read_4byte_value(0x37050003) == 5) {
            pstInner = *PropText(attachment->open_as_message()->get_property_bag(), 0x0037001F);
            continue;
        }
        // The dump already holds a hash, while the PST form gives the bytes. They are written to a
        // file and hashed by sha256sum, whose first 64 characters are the digest, followed by the
        // file name.
        const auto data = bag.read_variable_value(0x37010102);
        TempDir dir;
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before sha256sum reads it.
        std::ofstream(dir / "f", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        const auto contentId = PropText(bag, 0x3712001F);
        pstFiles.insert(*PropText(bag, 0x3707001F) + " " + *PropText(bag, 0x370E001F) + " " +
                        (contentId && !contentId->empty() ? *contentId : "-") + " " +
                        RunCommand("sha256sum " + Quoted(dir / "f")).output.substr(0, 64));
    }
    EXPECT_EQ(mapiFiles, pstFiles);
    EXPECT_EQ(mapiFiles.size(), 2u);
    EXPECT_EQ(mapiInner, "Inner");
    EXPECT_EQ(pstInner, "Inner");
}

// Failed MAPI calls answer 2 with the failure logged; a value refused with a warning is logged
// and the item still converts; an attachment the archive cannot deliver answers 2.
TEST_F(OLMtoMAPIMail, FailuresAnswerTwoAndRefusalsAreLogged)
{
    // A case either arms a fault on the rich item or, with extra set, converts a small item whose
    // attachment is not in the archive. In refuseSetProps 0x0037 is the subject, 0x004F belongs to
    // Reply-To, and 0x8000 is where named ids begin, here Keywords.
    struct Case {
        const char* name;
        std::function<void(mapisim::Faults&)> arm;
        std::string extra;  // fields added to the item
        int answer;
        const char* logged;  // the start of a line of the item's log, or a part of the global log
    } cases[] = {
        {"CreateAttach", [](mapisim::Faults& f) { f.createAttach = MAPI_E_NO_ACCESS; }, "", 2,
         "[Error] CreateAttach failed with 0x80070005."},
        {"ModifyRecipients", [](mapisim::Faults& f) { f.modifyRecipients = MAPI_E_NO_ACCESS; }, "", 2,
         "[Error] ModifyRecipients failed with 0x80070005."},
        {"OpenProperty body", [](mapisim::Faults& f) { f.openProperty = {{PR_BODY_W, MAPI_E_NO_ACCESS}}; }, "", 2,
         "[Error] OpenProperty failed with 0x80070005."},
        {"OpenProperty data", [](mapisim::Faults& f) { f.openProperty = {{PR_ATTACH_DATA_BIN, MAPI_E_CALL_FAILED}}; },
         "", 2, "[Error] OpenProperty failed with 0x80004005."},
        {"OpenProperty message", [](mapisim::Faults& f) { f.openProperty = {{PR_ATTACH_DATA_OBJ, MAPI_E_CALL_FAILED}}; },
         "", 2, "[Error] OpenProperty failed with 0x80004005."},
        {"short write", [](mapisim::Faults& f) { f.shortStreamWrite = 3; }, "", 2, "[Error] IStream::Write failed"},
        {"SetProps error", [](mapisim::Faults& f) { f.refuseSetProps[0x0037] = {MAPI_E_NO_ACCESS, false}; }, "", 2,
         "[Error] SetProps failed with 0x80070005."},
        {"SetProps warning", [](mapisim::Faults& f) { f.refuseSetProps[0x0037] = {MAPI_E_NO_ACCESS, true}; }, "", 0,
         "[Warning] The item's property 0x0037001F was refused"},
        {"Keywords refused", [](mapisim::Faults& f) { f.refuseSetProps[0x8000] = {MAPI_E_NO_ACCESS, false}; }, "", 2,
         "[Error] SetProps failed with 0x80070005."},
        {"Reply-To refused", [](mapisim::Faults& f) { f.refuseSetProps[0x004F] = {MAPI_E_NO_ACCESS, false}; }, "", 2,
         "[Error] SetProps failed with 0x80070005."},
        {"missing file", [](mapisim::Faults&) {},
         List("OPFMessageCopyAttachmentList", {Attachment(kFiles + "gone.txt", "gone.txt", "text/plain", 4)}), 2,
         "ERROR: Attachment entry not found"},
        {"missing message", [](mapisim::Faults&) {},
         List("OPFMessageCopyAttachmentList", {Attachment(kFiles + "gone.eml", "gone.eml", "message/rfc822", 4)}), 2,
         "ERROR: Attachment entry not found"},
        {"declared empty", [](mapisim::Faults&) {},
         List("OPFMessageCopyAttachmentList", {Attachment(kFiles + "empty.txt", "empty.txt", "text/plain", 0)}), 0,
         "WARNING: Empty attachment without archive entry written empty"},
    };
    Archive archive(RichFiles());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider.faults() = mapisim::Faults {};
        c.arm(provider.faults());
        std::string fields = kRich;
        // A case with extra gets a plain item in place of kRich, so that its one attachment is the
        // only one in play. Declared with 4 bytes, its absence must give 2; declared with 0 bytes,
        // it is to be written empty with a warning.
        if (!c.extra.empty())
            fields = "<OPFMessageCopySubject>s</OPFMessageCopySubject><OPFMessageCopyBody>b</OPFMessageCopyBody>" +
                     c.extra;
        auto item = archive.Message(fields);
        auto log = std::make_shared<RecordingLog>();
        // The expected text may come through either log, so both are searched. The global text may
        // hold it anywhere, while a line of the item's log has to begin with it.
        LogCapture global;
        mapisimtest::Ref<IMessage> message(NewMessage());
        EXPECT_EQ(Convert(archive, *item, message.get(), log), c.answer);
        bool found = global.Text().find(c.logged) != std::string::npos;
        for (const auto& line : log->lines)
            found = found || line.rfind(c.logged, 0) == 0;
        EXPECT_TRUE(found) << (log->lines.empty() ? global.Text() : log->lines[0]);
        // An attachment the archive could not deliver leaves nothing in the message.
        if (!c.extra.empty())
            EXPECT_EQ(Dump(message.get())["attachments"].toArray().size(), c.answer == 0 ? 1 : 0);
        provider.faults() = mapisim::Faults {};
    }
    // Without an address book no address gets an entry id: the item is not reported converted.
    session.withAddressBook = false;
    auto item = archive.Message(kRich);
    auto log = std::make_shared<RecordingLog>();
    mapisimtest::Ref<IMessage> message(NewMessage());
    EXPECT_EQ(Convert(archive, *item, message.get(), log), 2);
    // The null calls below run with the address book back, so their 2 cannot come from its
    // absence.
    session.withAddressBook = true;
    // A null item or target writes nothing.
    OLMtoMAPIMailConverter converter(&session, archive.reader);
    // Calls the converter itself because the hook is given the item by reference and could not be
    // handed a null one.
    EXPECT_EQ(converter.Convert(nullptr, message.get(), nullptr, nullptr), 2);
    EXPECT_EQ(converter.Convert(item.get(), nullptr, nullptr, nullptr), 2);
}

// The fields the MAPI form writes in its own way, case by case.
TEST_F(OLMtoMAPIMail, FieldsCaseByCase)
{
    // The expected times go through the archive's own date parser and are printed as seconds, the
    // form JsonText gives. They therefore check which date lands in which property, not the
    // parsing.
    const auto seconds = [](const char* text) {
        int64_t value = 0;
        EXPECT_TRUE(ParseOLMDateTime(text, value));
        return std::to_string(value);
    };
    // The rows pin down the fallbacks. A From with blank name and address becomes "-" and "-@-"; a
    // Sender alone fills the From properties too; with neither, those stay absent while the class
    // and code page are still written. A sent time of zero seconds counts as no date at all.
    struct Case {
        const char* what;
        std::string fields;
        std::map<uint32_t, std::optional<std::string>> expected;  // nullopt: absent
    } cases[] = {
        {"From with neither name nor address", List("OPFMessageCopyFromAddresses", {Address("", " ")}),
         {{0x0042001F, "-"}, {0x0065001F, "-@-"}, {0x0C1A001F, "-"}, {0x0C1F001F, "-@-"}}},
        {"only a Sender", List("OPFMessageCopySenderAddress", {Address("Sue", "sue@example.com")}),
         {{0x0042001F, "Sue"}, {0x0065001F, "sue@example.com"}, {0x0C1A001F, "Sue"}, {0x0C1F001F, "sue@example.com"}}},
        {"neither From nor Sender", "<OPFMessageCopySubject>s</OPFMessageCopySubject>",
         {{0x00410102, std::nullopt}, {0x0042001F, std::nullopt}, {0x0C190102, std::nullopt},
          {0x0C1F001F, std::nullopt}, {0x00170003, std::nullopt}, {0x3FDE0003, "65001"}, {0x001A001F, "IPM.Note"}}},
        {"priority 3, unread", "<OPFMessageGetPriority>3</OPFMessageGetPriority>",
         {{0x00170003, "1"}, {0x0E070003, "0"}}},
        {"modification and received dates",
         "<OPFMessageCopyModDate>2022-01-01T00:00:00</OPFMessageCopyModDate>"
         "<OPFMessageCopyReceivedTime>2021-12-31T00:00:00</OPFMessageCopyReceivedTime>",
         {{0x30080040, seconds("2022-01-01T00:00:00")}, {0x00390040, std::nullopt},
          {0x0E060040, seconds("2021-12-31T00:00:00")}}},
        {"a zero sent time", "<OPFMessageCopySentTime>1970-01-01T00:00:00Z</OPFMessageCopySentTime>",
         {{0x00390040, std::nullopt}, {0x30080040, std::nullopt}, {0x0E060040, std::nullopt}}},
        {"an attachment without URL", List("OPFMessageCopyAttachmentList", {"<messageAttachment OPFAttachmentName=\"x\"/>"}),
         {{0x0E1B000B, std::nullopt}}},
    };
    Archive archive({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = archive.Message(c.fields);
        mapisimtest::Ref<IMessage> message(NewMessage());
        ASSERT_EQ(Convert(archive, *item, message.get()), 0);
        const QJsonObject dump = Dump(message.get());
        const Props props = JsonProps(dump);
        for (const auto& [tag, value] : c.expected) {
            const auto found = props.find(tag);
            // An absent value normally means no entry. Just 0x0E1B000B, the has-attachments flag,
            // may also be present as "false", which says the same. The streamed text is evaluated
            // only when the check fails, and in the second branch found is then a real entry.
            if (value)
                EXPECT_TRUE(found != props.end() && found->second == *value)
                    << std::hex << tag << ": " << (found == props.end() ? "absent" : found->second);
            else
                EXPECT_TRUE(found == props.end() || (tag == 0x0E1B000B && found->second == "false"))
                    << std::hex << tag << ": " << found->second;
        }
        // Holds for the case with an attachment too: without a URL it is dropped and the item
        // still converts.
        EXPECT_EQ(dump["attachments"].toArray().size(), 0);
    }
}
