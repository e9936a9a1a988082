#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/mapi/MAPIProfiles.h"
#include "tests/sources/mapi/FakeOutlook.h"

using namespace DraveneMIMEEngineCommon;

namespace {

using Profiles = VelmoorTest::FakeOutlookTest;

std::vector<std::string> Rows(const std::vector<MAPIProfileInfo>& profiles)
{
    std::vector<std::string> rows;
    for (const MAPIProfileInfo& profile : profiles)
        rows.push_back(std::string(profile.name.begin(), profile.name.end()) + " " + profile.id +
                       (profile.isDefault ? " default" : ""));
    return rows;
}

}  // namespace

TEST_F(Profiles, AreListedInTableOrderWithTheirIdsAndDefaultFlagWhateverTheProvidersColumnOrder)
{
    Outlook().AddProfile("Outlook", false, std::string("\x01\xab\x00\xff", 4));
    Outlook().AddProfile("Work", true, "\x10\x20");
    const size_t locked = Outlook().AddProfile("Locked", false, "\x33");
    Outlook().SetAdministrable(locked, false);
    Outlook().AddProfile("Last", false, "\xfe");
    const std::vector<std::string> expected {"Outlook 01AB00FF", "Work 1020 default", "Last FE"};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "default flag first" : "name first");
        Outlook().SetProfileColumnsReversed(reversed);
        std::vector<MAPIProfileInfo> profiles;
        EnumerateProfiles(profiles);
        EXPECT_EQ(Rows(profiles), expected);
    }
}

TEST_F(Profiles, AProfileWhoseSectionCannotBeReadIsLeftOutAndAFailedTableListsNothing)
{
    Outlook().AddProfile("First", false, "\x01");
    Outlook().AddProfile("Second", false, "\x02");
    std::vector<MAPIProfileInfo> profiles;
    Outlook().FailNext(mapisim::Op::GetProps, MAPI_E_CALL_FAILED);
    EnumerateProfiles(profiles);
    EXPECT_EQ(Rows(profiles), (std::vector<std::string> {"Second 02"}));

    profiles.clear();
    Outlook().FailNext(mapisim::Op::QueryRows, MAPI_E_CALL_FAILED);
    EnumerateProfiles(profiles);
    EXPECT_TRUE(profiles.empty());

    // A profile without a search key has no id to be found by again: left out.
    Outlook().AddProfile("Keyless", false, "");
    EnumerateProfiles(profiles);
    EXPECT_EQ(Rows(profiles), (std::vector<std::string> {"First 01", "Second 02"}));
}

TEST_F(Profiles, TheIdSurvivesARenameAndTheLogonFindsOnlyItsExactText)
{
    const size_t work = Outlook().AddProfile("Work", false, "\xab\xcd");
    Outlook().AddProfile("Home", true, "\x12");
    Outlook().RenameProfile(work, "Work (renamed)");
    std::vector<MAPIProfileInfo> profiles;
    EnumerateProfiles(profiles);
    EXPECT_EQ(Rows(profiles), (std::vector<std::string> {"Work (renamed) ABCD", "Home 12 default"}));

    struct Case {
        const char* id;
        bool found;
    };
    for (const Case& c : {Case {"ABCD", true}, Case {"abcd", false}, Case {"ABC", false}, Case {"", false}}) {
        SCOPED_TRACE(c.id);
        const size_t before = Outlook().LogonCount();
        IMAPISession* session = LogonToProfileById(c.id);
        EXPECT_EQ(session != nullptr, c.found);
        // No profile with that id: no logon is even tried.
        EXPECT_EQ(Outlook().LogonCount(), before + (c.found ? 1 : 0));
        ReleaseOnMAPIQueue(session);
    }
}

TEST_F(Profiles, AFailedLogonGoesOnToTheNextProfileWithThatId)
{
    Outlook().AddProfile("One", false, "\x07");
    Outlook().AddProfile("Two", false, "\x07");
    Outlook().FailNext(mapisim::Op::Logon, MAPI_E_CALL_FAILED);
    IMAPISession* session = LogonToProfileById("07");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(Outlook().LogonCount(), 1u);
    ReleaseOnMAPIQueue(session);

    Outlook().FailNext(mapisim::Op::Logon, MAPI_E_CALL_FAILED, 2);
    EXPECT_EQ(LogonToProfileById("07"), nullptr);
}
