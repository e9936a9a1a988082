// Outlook for Mac assets: the factory, keys, display texts, the CR LF copy of a message source and
// the conversions that go through the converter seams (fakes that write marker text here).
#include <gtest/gtest.h>

#include <sstream>

#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKRecordFactory.h"
#include "streams/ContainerData.h"
#include "tests/sources/olk/OLKStoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace OLKTest;
using namespace DraveneMIMEEngineCommon;
using namespace olkbuild;

class OLKAssets : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { ResetOLKConverterSeams(); }

    int v() const { return GetParam(); }
    std::string Ext(const char* kind) const { return std::string(v() == 1 ? ".olk15" : ".olk14") + kind; }

    std::shared_ptr<olkintp::OLKAsset> Record(const std::string& name, uint32_t signature, const Table& table)
    {
        const auto path = dir / name;
        WriteFile(path.string(), RecordFile(v(), signature, BuildTable(v(), table)));
        return olkintp::CreateOLKRecord(SystemPath(path));
    }

    std::shared_ptr<olkintp::OLKAsset> Source(const std::string& text, fs::path* where = nullptr)
    {
        const auto path = dir / ("s" + Ext("MsgSource"));
        WriteFile(path.string(), RecordFile(v(), kSource, Narrow(text), {}, 1));
        if (where)
            *where = path;
        const std::u16string system = SystemPath(path);
        if (v() == 0)
            return std::make_shared<olkintp::OLKMessageSource<0>>(olkintp::OpenOLKRecordStream(system), system);
        return std::make_shared<olkintp::OLKMessageSource<1>>(olkintp::OpenOLKRecordStream(system), system);
    }

    std::shared_ptr<olkintp::OLKStore> reader = std::make_shared<olkintp::OLKStore>(u"/nowhere", 7);
    VelmoorTest::TempDir dir;
};

std::string EML(IEmailAsset& asset, int* result)
{
    auto out = std::make_shared<DVByteVectorData>();
    *result = asset.ConvertToEML(out, nullptr, nullptr);
    std::string text;
    for (uint8_t c : *out->Data())
        text.push_back(static_cast<char>(c));
    return text;
}

TEST_P(OLKAssets, FactoryKeysAndGenerations)
{
    LogCapture log(0);
    const auto folder = Record("f" + Ext("folder"), kFolder, {{{Id(v(), 0x03000000, 0x2000), U32(v(), 3)}}});
    ASSERT_TRUE(folder);
    std::string key = "untouched";
    EXPECT_FALSE(CreateOLKAssetAnyLayout(folder, reader, key));
    EXPECT_EQ(key, "untouched");
    EXPECT_NE(log.Text().find("Unexpected asset signature (CRLF) being processed."), std::string::npos);

    const std::vector<std::pair<std::optional<uint32_t>, std::string>> cases = {
        {7, "31361618499"}, {std::nullopt, "18446744070711431747"}};
    for (const auto& [id, expected] : cases) {
        Table t;
        if (id)
            t.entries.push_back({Id(v(), 0x03000000, 0x2000), U32(v(), *id)});
        const auto message = Record("m" + Ext("message"), kMessage, t);
        ASSERT_TRUE(message);
        const std::string before = log.Text();
        std::string otherKey;
        // The other generation's factory builds nothing and says nothing.
        const auto other = v() == 0 ? CreateOLKAsset<1>(message, reader, otherKey) : CreateOLKAsset<0>(message, reader, otherKey);
        EXPECT_FALSE(other);
        EXPECT_EQ(log.Text(), before);
        auto asset = CreateOLKAssetAnyLayout(message, reader, key);
        ASSERT_TRUE(asset);
        EXPECT_EQ(key, expected);
        EXPECT_EQ(OLKItemKey(*message), expected);
        EXPECT_EQ(asset->GetAssetType(), AssetTypeEmail);
    }
    std::string sourceKey = "x";
    auto fromSource = CreateOLKAssetAnyLayout(Source("a"), reader, sourceKey);
    ASSERT_TRUE(fromSource);
    EXPECT_EQ(sourceKey, "");
}

TEST_P(OLKAssets, DisplayTextsAndAddresses)
{
    struct Case {
        std::string address;
        std::u16string name;
        std::u16string display;
    };
    const std::vector<Case> cases = {
        {"x@example.org", u"Ann Lee", u"From : Ann Lee <x@example.org>\r\nDate : \r\nSubject : S"},
        {"x@example.org", u"", u"From : <x@example.org>\r\nDate : \r\nSubject : S"},
        {"", u"", u"From : \r\nDate : \r\nSubject : S"},
    };
    for (const auto& c : cases) {
        Table t;
        t.entries.push_back({Id(v(), 0x1F000001, 0x1F01), Wide(v(), u"S")});
        if (!c.address.empty())
            t.entries.push_back({Id(v(), 0x0D000003, 0x0D03), RecipientList(v(), {AddressEntry(v(), c.address, c.name)})});
        std::string key;
        auto asset = std::dynamic_pointer_cast<IEmailAsset>(
            CreateOLKAssetAnyLayout(Record("m" + Ext("message"), kMessage, t), reader, key));
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->GetDisplayName(), c.display);
        const auto entries = asset->GetAddresses({AddressBcc, AddressFrom, AddressReplyTo});
        if (c.address.empty()) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].kind, AddressFrom);
        }
        EXPECT_EQ(asset->GetSentDate(), 0);
    }

    Table contact;
    contact.entries.push_back({Id(v(), 0x1F000001, 0x1F01), Wide(v(), u"Ann")});
    contact.entries.push_back({Id(v(), 0x1F000002, 0x1F02), Wide(v(), u"Lee")});
    std::string key;
    auto card = CreateOLKAssetAnyLayout(Record("c" + Ext("contact"), kContact, contact), reader, key);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetDisplayName(), u"\r\nContact\r\nName : Ann Lee");
    EXPECT_EQ(card->GetSourcePath(), u"Ann Lee");
    EXPECT_EQ(card->GetAssetType(), AssetTypeContact);
}

TEST_P(OLKAssets, MessageSourceIsCopiedWithCRLFLineEnds)
{
    std::string key;
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(CreateOLKAssetAnyLayout(Source("a\nb\r\nc\rd"), reader, key));
    ASSERT_TRUE(asset);
    int result = -1;
    EXPECT_EQ(EML(*asset, &result), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(asset->GetSize(), 8u);
    EXPECT_EQ(asset->GetSentDate(), 0);
}

TEST_P(OLKAssets, AShrinkingSourceFailsAndMBOXWritesNothing)
{
    LogCapture log(0);
    fs::path path;
    std::string key;
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(
        CreateOLKAssetAnyLayout(Source(std::string(20000, 'x') + "\n", &path), reader, key));
    ASSERT_TRUE(asset);
    fs::resize_file(path, fs::file_size(path) - 15000);
    int result = -1;
    EML(*asset, &result);
    EXPECT_EQ(result, 2);
    EXPECT_NE(log.Text().find("Read size mismatch"), std::string::npos);
    EXPECT_NE(log.Text().find("Last write time is"), std::string::npos);
    std::ostringstream mbox;
    EXPECT_EQ(asset->ConvertToMBOX(mbox, nullptr, nullptr), 2);
    EXPECT_EQ(mbox.str(), "") << "no separator line without its message";
    fs::remove(path);
    EML(*asset, &result);
    EXPECT_EQ(result, 2);
    EXPECT_NE(log.Text().find("because the file was deleted"), std::string::npos);
}

TEST_P(OLKAssets, ConversionsReturnWhatTheirConverterAnswers)
{
    std::string key;
    auto mail = std::dynamic_pointer_cast<IEmailAsset>(
        CreateOLKAssetAnyLayout(Source("From: a@example.org\nSubject: S\n\nbody\n"), reader, key));
    ASSERT_TRUE(mail);
    alignas(16) unsigned char storage[64] = {};
    auto& target = *reinterpret_cast<pstsdk::message*>(storage);
    EXPECT_EQ(mail->ConvertToPSTMessage(target, nullptr, nullptr, nullptr), 2) << "no PST writer in this build";

    auto& seams = GetOLKConverterSeams();
    int propertiesCalls = 0;
    seams.messageProperties = [&](pstsdk::message&, PSTContextPtr, bool, const std::vector<std::u16string>&) {
        ++propertiesCalls;
        return 0;
    };
    for (int answer : {7, 0}) {
        seams.messageToPST = [&](GMimeMessage* message, pstsdk::message&, PSTContextPtr) {
            EXPECT_TRUE(message);
            return answer;
        };
        EXPECT_EQ(mail->ConvertToPSTMessage(target, nullptr, nullptr, nullptr), answer);
    }
    EXPECT_EQ(propertiesCalls, 0) << "a bare message source has no read flag or categories";

    auto card = std::dynamic_pointer_cast<IContactAsset>(CreateOLKAssetAnyLayout(
        Record("c" + Ext("contact"), kContact, {{{Id(v(), 0x03000000, 0x2000), U32(v(), 4)}}}), reader, key));
    ASSERT_TRUE(card);
    for (int answer : {0, 5}) {
        seams.contactToVCF = [&](std::ostream& out, int, const std::shared_ptr<olkintp::OLKAsset>&,
                                 const olkintp::OLKStore&) {
            out << "BEGIN:VCARD marker";
            return answer;
        };
        std::ostringstream out;
        EXPECT_EQ(card->ConvertToVCF(out, 0, nullptr, nullptr), answer);
        EXPECT_EQ(out.str(), answer == 0 ? "BEGIN:VCARD marker" : "");
    }
    ResetOLKConverterSeams();
    std::ostringstream none;
    EXPECT_EQ(card->ConvertToVCF(none, 0, nullptr, nullptr), 2) << "no converter yet";

    auto task = std::dynamic_pointer_cast<ITaskAsset>(CreateOLKAssetAnyLayout(
        Record("t" + Ext("task"), kTask, {{{Id(v(), 0x03000000, 0x2000), U32(v(), 5)}}}), reader, key));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetAssetType(), AssetTypeTask);
    std::ostringstream ignored;
    EXPECT_THROW(task->ConvertToICS(ignored, 0, false, nullptr, nullptr), std::runtime_error);
    EXPECT_THROW(task->ConvertToXML(ignored, nullptr, nullptr), std::runtime_error);
}

TEST_P(OLKAssets, KeywordsGoWithAnUnreadMessageToo)
{
    // A data folder with one category and one unread message that names it and has a source.
    const fs::path root = dir / "Data";
    WriteFile((root / ("Categories/c5" + Ext("category"))).string(),
              RecordFile(v(), 0x43415447, BuildTable(v(), {{{Id(v(), 0x03000000, 0x2000), U32(v(), 5)},
                                                            {Id(v(), 0x1F000135, 0x1F01), Wide(v(), u"Red")}}})));
    const std::array<uint8_t, 16> sourceId{7, 1, 2, 3};
    Table t;
    t.entries.push_back({Id(v(), 0x03000000, 0x2000), U32(v(), 8)});
    t.entries.push_back({Id(v(), 0x0D000080, 0x0D80), U32(v(), 5)});
    if (v() == 0) {
        t.entries.push_back({0x0307, U32(0, 77)});
        WriteFile((root / DVPlatform::ToHostPath(olkintp::OLKContentRelativePath(olkintp::OLKContentKind::MessageSource, 77u))).string(),
                  RecordFile(0, kSource, Narrow("Subject: x\r\n\r\nbody\r\n"), {}, 77));
    } else {
        t.entries.push_back({0x03000007, Concat({U32(1, 0xCAFEF00Du), Bytes(sourceId.begin(), sourceId.end())})});
        WriteFile((root / DVPlatform::ToHostPath(olkintp::OLKContentRelativePath(olkintp::OLKContentKind::MessageSource, sourceId))).string(),
                  RecordFile(1, kSource, Narrow("Subject: x\r\n\r\nbody\r\n"), sourceId));
    }
    auto folderReader = std::make_shared<olkintp::OLKStore>(SystemPath(root), 7);
    folderReader->PrepareCategoryList();
    std::string key;
    auto mail = std::dynamic_pointer_cast<IEmailAsset>(
        CreateOLKAssetAnyLayout(Record("m" + Ext("message"), kMessage, t), folderReader, key));
    ASSERT_TRUE(mail);
    auto& seams = GetOLKConverterSeams();
    seams.messageToPST = [](GMimeMessage*, pstsdk::message&, PSTContextPtr) { return 0; };
    std::optional<bool> read;
    std::vector<std::u16string> keywords;
    seams.messageProperties = [&](pstsdk::message&, PSTContextPtr, bool isRead, const std::vector<std::u16string>& names) {
        read = isRead;
        keywords = names;
        return 0;
    };
    alignas(16) unsigned char storage[64] = {};
    ASSERT_EQ(mail->ConvertToPSTMessage(*reinterpret_cast<pstsdk::message*>(storage), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(read, false);
    EXPECT_EQ(keywords, std::vector<std::u16string>{u"Red"});
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, OLKAssets, ::testing::Values(0, 1));

}  // namespace
