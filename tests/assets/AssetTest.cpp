#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "assets/AssetCopyResult.h"
#include "assets/AssetQueryResults.h"
#include "assets/NotImplemented.h"
#include "core/files/SafeFileNames.h"
#include "tests/assets/TestAssets.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorAssetsTest;

namespace {

std::string ThrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<nothing thrown>";
}

}  // namespace

TEST(AssetTest, BasesRefuseXMLWithTheirFixedTexts)
{
    struct Case {
        std::shared_ptr<IAsset> asset;
        int type;
        const char* text;
    };
    const Case cases[] = {
        {std::make_shared<TestEmail>(u"Hi", 0), 2, "EmailAssetBase::ConvertToXML : Not Implemented."},
        {std::make_shared<TestContact>(u"Ann", "c1"), 3, "ContactAssetBase::ConvertToXML : Not Implemented."},
        {std::make_shared<TestCalendar>(), 4, "CalendarAssetBase::ConvertToXML : Not Implemented."},
        {std::make_shared<TestTask>(), 5, "Implement in derived class."},
        {std::make_shared<TestJournal>(), 7, "Implement in derived class."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.asset->GetAssetType(), c.type);
        std::ostringstream out;
        EXPECT_EQ(ThrownText([&] { c.asset->ConvertToXML(out, nullptr, nullptr); }), c.text);
        EXPECT_TRUE(out.str().empty());
    }
    // The note base leaves the XML form to its concrete class.
    TestNote note;
    std::ostringstream out;
    EXPECT_EQ(note.ConvertToXML(out, nullptr, nullptr), 2);
    EXPECT_EQ(note.GetAssetType(), 6);

    EXPECT_EQ(ThrownText([] { ThrowNotImplemented("VCFContactAsset::ConvertToMAPIMessage"); }),
              "VCFContactAsset::ConvertToMAPIMessage : Not implemented.");
}

TEST(AssetTest, MembersFlagsAndCopyResults)
{
    TestContact contact(u"Ann Lee", "id-7");
    EXPECT_EQ(contact.GetDisplayName(), u"Ann Lee");
    EXPECT_EQ(contact.GetSourcePath(), u"Contact - Ann Lee");
    EXPECT_EQ(contact.GetAssetId(), "id-7");
    EXPECT_EQ(contact.GetFlags(), 0);
    contact.AddFlags(IAsset::ReadFlag);
    EXPECT_EQ(contact.GetFlags(), 0x8);
    EXPECT_EQ(TestContact(u"B", "b", IAsset::PartialFlag).GetFlags(), 0x4);

    AssetCopyResult failed(3, "");
    EXPECT_EQ(failed.status, 3);
    EXPECT_TRUE(failed.newAssetId.empty());
    EXPECT_TRUE(failed.detail.empty());
    EXPECT_EQ(AssetCopyResult().status, 3);
}

TEST(AssetTest, EmailFileStemIsComputedOnceFromSubjectAndDate)
{
    TestEmail untitled(u"", 0);
    const std::u16string first = untitled.GetSourcePath();
    EXPECT_EQ(first, Utilities::MakeSafeFileName(u"", 0));
    EXPECT_EQ(untitled.GetSourcePath(), first);

    TestEmail email(u"Quarterly report: draft?", 1420473845);
    const std::u16string stem = email.GetSourcePath();
    EXPECT_EQ(stem, Utilities::MakeSafeFileName(u"Quarterly report: draft?", 1420473845));
    EXPECT_NE(stem.find(u"Quarterly report"), std::u16string::npos);
    const int reads = email.subjectReads;
    email.SetSubject(u"Renamed");
    EXPECT_EQ(email.GetSourcePath(), stem);
    EXPECT_EQ(email.subjectReads, reads);
    EXPECT_EQ(email.GetAssetType(), 2);
}

TEST(AssetQueryResultTest, EachClassFixesItsKindAndCarriesWhatItWasGiven)
{
    auto item = std::make_shared<TestContact>(u"Ann", "a");
    struct Case {
        std::shared_ptr<IAssetQueryResult> result;
        int kind;
        bool hasAsset;
        uint64_t units;
        const char* id;
        int status;
    };
    const Case cases[] = {
        {std::make_shared<NewAssetQueryResult>(item, 1, "a", 0), 0, true, 1, "a", 0},
        {std::make_shared<NewAssetQueryResult>(nullptr, 0, "", 2), 0, false, 0, "", 2},
        {std::make_shared<ModifiedAssetQueryResult>(item, 4096, "a", 0), 1, true, 4096, "a", 0},
        {std::make_shared<DeletedAssetQueryResult>(1, "gone-9", 0), 2, false, 1, "gone-9", 0},
        {std::make_shared<SkippedAssetQueryResult>(1, "s", 4), 3, false, 1, "s", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result->GetResultKind(), c.kind);
        EXPECT_EQ(c.result->GetAsset() != nullptr, c.hasAsset);
        EXPECT_EQ(c.result->GetProgressUnits(), c.units);
        EXPECT_EQ(c.result->GetAssetId(), c.id);
        EXPECT_EQ(c.result->GetStatusCode(), c.status);
    }
    // A result keeps its item alive on its own.
    auto fresh = std::make_shared<TestContact>(u"Bo", "b");
    std::weak_ptr<IAsset> watch = fresh;
    auto kept = std::make_shared<NewAssetQueryResult>(std::move(fresh), 1, "b", 0);
    EXPECT_FALSE(watch.expired());
    kept.reset();
    EXPECT_TRUE(watch.expired());

    IAssetIterator::AssetMetaInfo none;
    EXPECT_EQ(none.assetType, 0);
    EXPECT_EQ(none.index, -1);
}
