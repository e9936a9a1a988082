#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/appinfo/IAppInfo.h"
#include "sources/mapi/MAPIInit.h"
#include "tests/sources/mapi/FakeOutlook.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using mapisim::Install;

namespace {

class TestAppInfo : public VMRAppCommon::IAppInfo {
public:
    std::string GetProductName() const override { return "Velmoor Test"; }
    std::string GetWebAddress() const override { return "https://velmoor.example"; }
    std::string GetVersionString() const override { return "1.0"; }
    uint32_t GetBuildNumber() const override { return 1; }
    std::u16string GetAppDataFolder() const override { return {}; }
    time_t GetBuildDate() const override { return 0; }
    std::string GetSupportEmail() const override { return {}; }
};

class OutlookCheck : public VelmoorTest::FakeOutlookTest {
protected:
    void SetUp() override
    {
        FakeOutlookTest::SetUp();
        previous_ = VMRAppCommon::GetAppInfo();
        VMRAppCommon::SetAppInfo(std::make_shared<TestAppInfo>());
    }
    void TearDown() override
    {
        VMRAppCommon::SetAppInfo(previous_);
        FakeOutlookTest::TearDown();
    }

private:
    std::shared_ptr<VMRAppCommon::IAppInfo> previous_;
};

const char16_t kNotInstalled[] = u"It seems that Outlook is not installed on your system.";
const char16_t kThirtyTwoBit[] =
    u"You are running 64 bit version of Velmoor Test whereas we have detected that you are using 32 bit version of "
    u"Outlook. So please download 32 bit (x86) version of Velmoor Test from our website https://velmoor.example and "
    u"install it in order to use with 32 bit version of Outlook.";

}  // namespace

TEST_F(OutlookCheck, OnlyA64BitOutlookIsUsableAndEveryOtherCaseSaysWhy)
{
    struct Case {
        const char* what;
        Install install;
        int result;
        std::u16string message;
        bool initializes;
    };
    const Case cases[] = {
        {"no App Paths entry", Install::None, 1, kNotInstalled, false},
        {"an empty value", Install::EmptyValue, 1, kNotInstalled, false},
        {"a 32-bit OUTLOOK.exe", Install::ThirtyTwoBit, 2, kThirtyTwoBit, false},
        {"a 64-bit OUTLOOK.exe", Install::SixtyFourBit, 0, u"", true},
        {"a file that is no program", Install::Junk, 2, kThirtyTwoBit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outlook().SetInstall(c.install);
        std::u16string message = u"left over";
        EXPECT_EQ(CheckOutlookInstalled(message), c.result);
        EXPECT_EQ(message, c.message);

        // MAPIInitialize only where the check answers 0, and every initialisation is undone.
        EXPECT_EQ(MAPISilentAutoInit(), c.initializes);
        EXPECT_EQ(Provider().Initializations(), c.initializes ? 1 : 0);
        MAPIUninitializeIfOutlookInstalled();
        EXPECT_EQ(Provider().Initializations(), 0);
    }
}

TEST_F(OutlookCheck, TheGuardPairsItsInitialisationAndLogsWhenItCannot)
{
    {
        VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
        {
            MAPIInitGuard guard(true);
            EXPECT_TRUE(guard.IsInitialized());
            EXPECT_EQ(Provider().Initializations(), 1);
        }
        EXPECT_EQ(Provider().Initializations(), 0);
        EXPECT_EQ(log.Count("MAPISilentAutoInit - attempting to initialize MAPI\n"), 1u) << log.Text();
        EXPECT_EQ(log.Count("MAPISilentAutoInit - finished MAPI init [0]\n"), 1u) << log.Text();
        EXPECT_EQ(log.Count("MAPIInitialize failed."), 0u) << log.Text();
    }
    {
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        MAPIInitGuard untouched(false);
        EXPECT_FALSE(untouched.IsInitialized());
        EXPECT_EQ(log.Text(), "");
    }
    for (Install install : {Install::None, Install::ThirtyTwoBit}) {
        Outlook().SetInstall(install);
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        {
            MAPIInitGuard guard(true);
            EXPECT_FALSE(guard.IsInitialized());
        }
        EXPECT_EQ(Provider().Initializations(), 0);
        // The start's "[Info] Outlook:" line says why: no error beside it.
        EXPECT_EQ(log.Count("MAPIInitialize failed."), 0u) << log.Text();
    }
    // Outlook gone while initialised: the guard leaves MAPI alone, as the uninitialisation only
    // pairs up while the check still answers 0.
    Outlook().SetInstall(Install::SixtyFourBit);
    {
        MAPIInitGuard guard(true);
        ASSERT_TRUE(guard.IsInitialized());
        Outlook().SetInstall(Install::None);
    }
    EXPECT_EQ(Provider().Initializations(), 1);
    Outlook().SetInstall(Install::SixtyFourBit);
    MAPIUninitializeIfOutlookInstalled();
    EXPECT_EQ(Provider().Initializations(), 0);
}

TEST(OutlookCheckOnThisHost, FindsNoOutlookAndNeverCallsMAPI)
{
    const uint64_t calls = DVPlatform::MapiCallCount();
    std::u16string message;
    EXPECT_EQ(CheckOutlookInstalled(message), 1);
    EXPECT_EQ(message, kNotInstalled);
    EXPECT_FALSE(MAPISilentAutoInit());
    MAPIUninitializeIfOutlookInstalled();
    {
        MAPIInitGuard guard(true);
        EXPECT_FALSE(guard.IsInitialized());
    }
    EXPECT_EQ(DVPlatform::MapiCallCount(), calls);
}
