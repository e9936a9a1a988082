#include <gtest/gtest.h>

#include <string>

#include "core/types/ErrorIds.h"
#include "core/types/SourceTypeNames.h"
#include "core/types/SourceTypePredicates.h"

using namespace DraveneCommon;

TEST(SourceTypePredicates, GroupsMatchTheirTypes)
{
    for (int type = -2; type <= 46; ++type) {
        const bool imap = type == 19 || (type >= 22 && type <= 35) || type == 44;
        const bool ews = type >= 41 && type <= 43;
        const bool pop = type == 20;
        SCOPED_TRACE(type);
        EXPECT_EQ(IsIMAPSourceType(type), imap);
        EXPECT_EQ(IsEWSSourceType(type), ews);
        EXPECT_EQ(IsPOPSourceType(type), pop);
        EXPECT_EQ(IsServerSourceType(type), imap || ews || pop);
    }
    EXPECT_TRUE(IsServerSourceType(20));
    EXPECT_TRUE(IsServerSourceType(44));
    EXPECT_FALSE(IsServerSourceType(21));
    EXPECT_FALSE(IsServerSourceType(36));
    EXPECT_FALSE(IsIMAPSourceType(41));
    EXPECT_FALSE(IsEWSSourceType(44));
}

TEST(ErrorIds, PrefixAndKey)
{
    EXPECT_EQ(StoreOpenErrorId("k1"), "com.orvane.errors.storeopen.k1");
    EXPECT_EQ(ReplicationStatusErrorId("k1"), "com.orvane.errors.profile.replicationstatus.k1");
    EXPECT_EQ(PurgeErrorId("k1"), "com.orvane.errors.purge.k1");
    EXPECT_EQ(ReindexErrorId(""), "com.orvane.errors.profile.reindex.");
}

TEST(SourceDisplayName, Table)
{
    struct Case {
        int type;
        const char16_t* detail;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, u"x", u"Apple Mail Archive"},       {39, u"", u"Apple Mail Archive"},
        {2, u"", u"Microsoft Entourage Archive"}, {5, u"", u"VLM archive"},
        {9, u"", u"OLK Database"},              {37, u"", u"OLK Database"},
        {13, u"", u"Thunderbird emails"},       {18, u"", u"VLM archive"},
        {21, u"", u"VLM archive"},              {19, u"me", u"E-Mail Account (IMAP): me"},
        {20, u"me", u"E-Mail Account (POP): me"}, {35, u"y", u"E-Mail Account (IMAP): y"},
        {41, u"o", u"E-Mail Account (IMAP): o"}, {44, u"i", u"E-Mail Account (IMAP): i"},
        {36, u"", u"PDF files"},                {40, u"", u"OST File"},
        {15, u"me", u""},                       {17, u"me", u""},
        {45, u"me", u""},                       {-1, u"me", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(SourceDisplayName(c.type, c.detail), c.expected);
    }
}

TEST(ProfileTypeDisplayName, Table)
{
    struct Case {
        int import;
        int type;
        const char16_t* detail;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, 0, u"", u"Apple Mail"},
        {0, 38, u"", u"Apple Mail"},
        {0, 39, u"x", u"Apple Mail"},
        {1, 38, u"", u"Apple Mail Data Import"},
        {1, 2, u"", u"Microsoft Entourage Archive Import"},
        {1, 8, u"", u"Outlook:mac OLM File Import"},
        {0, 9, u"", u"Outlook:mac 2011 Backup"},
        {0, 37, u"", u"Outlook:mac 2015 Backup"},
        {0, 18, u"", u"Orvane Backup Archive"},
        {1, 21, u"", u"Orvane Data Import"},
        {0, 19, u"x", u"E-Mail Account: x Backup"},
        {1, 41, u"x", u"E-Mail Account: x Data Import"},
        {2, 44, u"x", u"E-Mail Account: x Data Import"},
        {0, 20, u"x", u"POP Account Backup"},
        {1, 20, u"x", u"POP Account Import"},
        {0, 13, u"", u"Mail Client"},
        {1, 36, u"", u"Data Import"},
        {0, 45, u"", u"Mail Client"},
        {1, -3, u"", u"Data Import"},
        {0, 5, u"x", u""},
        {0, 11, u"x", u""},
        {0, 12, u"x", u""},
        {1, 17, u"x", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ProfileTypeDisplayName(c.import, c.type, c.detail), c.expected);
    }
}

TEST(ProfileTypeName, StemsAndKeyChecksum)
{
    struct Case {
        int import;
        int type;
        const char* key;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, 19, "abc", u"IMAPBackup-891568578"},
        {1, 19, "abc", u"IMAPImport-891568578"},
        {2, 19, "abc", u"IMAPImport-891568578"},
        {-1, 19, "abc", u"IMAPImport-891568578"},
        {0, 22, "abc", u"1AND1kup-891568578"},
        {1, 22, "abc", u"1AND1Import-891568578"},
        {0, 19, "", u"IMAPBackup-"},
        {0, 0, "abc", u"AppleMailBackup-891568578"},
        {0, 17, "abc", u"OrvaneViewCacheBackup-891568578"},
        {1, 21, "abc", u"OrvaneArchiveImport-891568578"},
        {0, 34, "abc", u"YahooBackup-891568578"},
        {1, 35, "abc", u"YahooImport-891568578"},
        {0, 37, "abc", u"OLK2015Backup-891568578"},
        {0, 40, "abc", u"OSTBackup-891568578"},
        {1, 41, "abc", u"EWSOffice365Import-891568578"},
        {0, 43, "abc", u"EWSOutlookBackup-891568578"},
        {0, 42, "abc", u"MailClientBackup-891568578"},
        {1, 44, "abc", u"DataImport-891568578"},
        {0, 45, "abc", u"MailClientBackup-891568578"},
        {1, -1, "abc", u"DataImport-891568578"},
        {0, 13, "123456789", u"MailClientBackup-3421780262"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + c.key);
        EXPECT_EQ(ProfileTypeName(c.import, c.type, c.key), c.expected);
    }
}

TEST(DefaultBackupName, TableThroughSafeFileNames)
{
    struct Case {
        int type;
        const char16_t* detail;
        const char16_t* expected;
    };
    const Case cases[] = {
        {20, u"Work", u"Work Backup"},
        {19, u"me@example.com", u"me@example.com Backup"},
        {41, u"Office", u"Office Backup"},
        {42, u"Exchange", u"Orvane Backup"},
        {44, u"iCloud", u"Orvane Backup"},
        {0, u"x", u"Apple Mail"},
        {38, u"", u"Apple Mail"},
        {39, u"", u"Apple Mail"},
        {9, u"", u"Outlook Mac 2011 Backup"},
        {18, u"", u"Orvane Archive Backup"},
        {5, u"", u"PST Data Backup"},
        {11, u"", u"Orvane Backup"},
        {45, u"x", u"Orvane Backup"},
        {-1, u"x", u"Orvane Backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DefaultBackupName(c.type, c.detail), c.expected);
    }
    // The detail is made safe as a file name too.
    const std::u16string unsafe = DefaultBackupName(19, u"a/b:c");
    EXPECT_EQ(unsafe.find_first_of(u"/:"), std::u16string::npos);
}
