// The parts of a restore into a server account that need no view: the services and types of
// the accounts, the account entered by the user as the task reads it back, the proposed
// receiving folder and the creation of the folders added in the picker.
#include "ui/workflows/RestoreTargets.h"

#include <gtest/gtest.h>

#include "assets/AssetFolderBase.h"
#include "assets/ServerConfiguration.h"
#include "streams/security/SecureStorageKeys.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/FolderSelectModels.h"

namespace {

using namespace VMRAppCommon;
using DraveneMIMEEngineCommon::ServerConfiguration;

TEST(RestoreTargets, ServiceAndTypeOfEachServerKind)
{
    struct Case {
        int type;
        const char* service;
    };
    // An empty service marks a kind whose password has no place in secure storage.
    // AcceptRestoreAccount refuses such a kind, as the next test shows with type 20.
    const Case cases[] = {
        {25, "orvane.velmoor.gmailauth"}, {26, "orvane.velmoor.imap365oauth"}, {27, "orvane.velmoor.imap365oauth"},
        {41, "leblvj.krrcbwf.flrnwrnw"},  {43, "leblvj.krrcbwf.flrnwrnw"},     {42, "orvane.velmoor.ewslogin"},
        {19, "orvane.velmoor.imaplogin"}, {22, "orvane.velmoor.imaplogin"},    {35, "orvane.velmoor.imaplogin"},
        {44, "orvane.velmoor.imaplogin"}, {20, ""},                            {6, ""},
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestoreServiceName(c.type), c.service) << c.type;

    struct TypeCase {
        int type;
        const char* user;
        int expected;
    };
    // Types 42 and 43 swap by the domain of the user name, compared whole and without regard to
    // case. So xoutlook.com does not match, nor does a name without an @. Types 19 and 41 come
    // back unchanged even for outlook.com.
    const TypeCase types[] = {
        {42, "Ann@OUTLOOK.COM", 43}, {42, "ann@Hotmail.com", 43}, {43, "ann@example.org", 42},
        {42, "ann@xoutlook.com", 42}, {42, "outlook.com", 42},     {19, "ann@outlook.com", 19},
        {41, "ann@outlook.com", 41},
    };
    for (const auto& c : types)
        EXPECT_EQ(RestoreAccountType(c.type, c.user), c.expected) << c.type << " " << c.user;
}

TEST(RestoreTargets, AnEnteredAccountIsStoredAsTheTaskReadsIt)
{
    VelmoorTest::MemoryKeychain keychain;
    // Puts the in-memory key chain in place for AcceptRestoreAccount, which is given no key chain
    // of its own. Declared after the key chain, so it ends first.
    VelmoorTest::KeychainScope scope(&keychain);
    // The key joins the service of the entered type 42 with the user name as typed, capitals kept.
    // The stored type becomes 43 further down, yet the key keeps the service of 42.
    const std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.ewslogin", "Ann@Outlook.com");
    // An older value under the same key shows that accepting the account overwrites it.
    keychain.SetValue(key, "old password");

    ServerConfiguration entered;
    entered.ServerType = 42;
    entered.ServerHostName = "outlook.office365.com";
    entered.Port = 443;
    // As the server step hands it over: the token carries what was typed.
    entered.AuthenticationToken = "typed";
    entered.credentialsInToken = true;
    std::string xml;
    ASSERT_EQ(AcceptRestoreAccount(entered, "Ann@Outlook.com", "new password", xml), 0);
    EXPECT_EQ(keychain.Value(key), "new password");
    // The text travels with the task, so the password may not appear in it; the token holds the
    // key under which the key chain has it.
    EXPECT_EQ(xml.find("new password"), std::string::npos);
    auto back = ServerConfiguration::FromXML(xml, "ServerRestoreAccount");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ServerType, 43);
    EXPECT_EQ(back->AuthenticationToken, key);
    EXPECT_EQ(back->ServerHostName, "outlook.office365.com");
    EXPECT_EQ(RestoreAccountUserName(*back), "Ann@Outlook.com");

    // A kind without a secure-storage service is refused and nothing is stored.
    ServerConfiguration pop;
    pop.ServerType = 20;
    // Emptied first, so that an empty text afterwards proves the refused call wrote none.
    xml.clear();
    EXPECT_EQ(AcceptRestoreAccount(pop, "bob@example.org", "pw", xml), 2);
    EXPECT_TRUE(xml.empty());
    EXPECT_EQ(keychain.values.size(), 1u);
}

TEST(RestoreTargets, TheProposedFolderIsTheFirstFreeNumberWithOneBackslash)
{
    auto store = VelmoorTaskTest::ScriptedTargetStore::Make();
    auto root = std::dynamic_pointer_cast<VelmoorTaskTest::ScriptedTargetFolder>(store->GetRootFolderMutable());
    ASSERT_TRUE(root);
    // With no such folder in the root the bare name is free; numbering starts at (1) once the bare
    // name is taken, so two existing folders lead to (2).
    EXPECT_EQ(ProposeRestoredFolderName(*root), u"Velmoor-Restored");
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> made;
    ASSERT_EQ(root->CreateAssetFolder(u"Velmoor-Restored", 4, "a", nullptr, nullptr, made), 0);
    ASSERT_EQ(root->CreateAssetFolder(u"Velmoor-Restored (1)", 4, "b", nullptr, nullptr, made), 0);
    EXPECT_EQ(ProposeRestoredFolderName(*root), u"Velmoor-Restored (2)");

    struct Case {
        std::u16string start;
        std::u16string path;
    };
    // The start folder may come with or without a trailing backslash, or be empty for the root;
    // one backslash stands before the name in each case.
    const Case cases[] = {
        {u"\\", u"\\Velmoor-Restored (2)"},
        {u"", u"\\Velmoor-Restored (2)"},
        {u"\\INBOX", u"\\INBOX\\Velmoor-Restored (2)"},
        {u"\\INBOX\\", u"\\INBOX\\Velmoor-Restored (2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedRestorePath(c.start, u"Velmoor-Restored (2)"), c.path);
}

class RestoreFolderCreation : public VelmoorUiTest::UiTest {};

TEST_F(RestoreFolderCreation, NewLevelsAreCreatedTopDownWithFreshOrphanIds)
{
    auto store = VelmoorTaskTest::ScriptedTargetStore::Make();
    auto rootFolder = store->GetRootFolderMutable();
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> inbox;
    ASSERT_EQ(rootFolder->CreateAssetFolder(u"Inbox", 4, "inbox", nullptr, nullptr, inbox), 0);

    auto* root = new IFolderSelectModel(nullptr, rootFolder);
    std::unique_ptr<QObject> owner(root);
    // The children are loaded first, so that the lookup of Inbox finds its node.
    root->loadChildren();
    auto* inboxNode = qobject_cast<DVFolderSelectModel*>(root->getSubFolder("Inbox"));
    ASSERT_NE(inboxNode, nullptr);
    inboxNode->createSubFolder("Upper");
    auto* upper = qobject_cast<DVFolderSelectModel*>(inboxNode->getSubFolder("Upper"));
    ASSERT_NE(upper, nullptr);
    upper->createSubFolder("Lower");
    auto* lower = qobject_cast<DVFolderSelectModel*>(upper->getSubFolder("Lower"));
    ASSERT_NE(lower, nullptr);

    std::string folderId;
    // Just the lowest node is handed over; the missing Upper has to be found through its parents
    // and made before Lower can be made inside it.
    ASSERT_EQ(CreateChosenRestoreFolder(lower, folderId), 0);
    auto madeUpper = inbox->GetSubFolderByName(u"Upper");
    ASSERT_TRUE(madeUpper);
    auto madeLower = madeUpper->GetSubFolderByName(u"Lower");
    ASSERT_TRUE(madeLower);
    // The id handed back is that of the lowest folder, the one the restore writes into.
    EXPECT_EQ(madeLower->GetFolderId(), folderId);
    const std::string prefix = "com.orvane.orphanfolderuid.";
    EXPECT_EQ(madeUpper->GetFolderId().rfind(prefix, 0), 0u) << madeUpper->GetFolderId();
    EXPECT_EQ(folderId.rfind(prefix, 0), 0u) << folderId;
    // More than 30 characters must follow the prefix, and the two folders may not share an id.
    EXPECT_GT(folderId.size(), prefix.size() + 30);
    EXPECT_NE(madeUpper->GetFolderId(), folderId);

    // An existing folder is taken as it is.
    auto* existing = qobject_cast<DVFolderSelectModel*>(root->getSubFolder("Inbox"));
    // The id given when Inbox was made comes back, with no orphan id in its place.
    ASSERT_EQ(CreateChosenRestoreFolder(existing, folderId), 0);
    EXPECT_EQ(folderId, "inbox");
    // A node with no folder above it at all gives the failure.
    auto* orphan = new IFolderSelectModel(nullptr, nullptr);
    std::unique_ptr<QObject> orphanOwner(orphan);
    EXPECT_NE(CreateChosenRestoreFolder(orphan, folderId), 0);
    // folderId still held "inbox" from the call before, so the empty value shows that a failure
    // clears it.
    EXPECT_TRUE(folderId.empty());
}

}  // namespace
