// PST items restored into the fake Outlook through the Outlook folders, as a restore into an
// Outlook profile does: every item arrives in a folder of the same name, dumped as JSON it holds
// exactly what its own conversion makes of it, and what Outlook then reads of each (subject,
// addresses, attachment names) is what the PST holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTItemAssets.h"
#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimProvider.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/sources/mapi/OutlookStoreFixture.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest::PstBuilder;

namespace {

using MAPIRestore = VelmoorTest::OutlookStoreTest;

// What a restore must carry of one item, keyed by its subject.
struct ItemText {
    int type = 0;
    std::vector<std::string> addresses;
    std::vector<std::string> attachments;
    bool operator==(const ItemText&) const = default;
};

std::string Utf8(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

ItemText TextOf(const std::shared_ptr<IAsset>& asset, std::string& key)
{
    ItemText text;
    text.type = asset->GetAssetType();
    key = Utf8(asset->GetDisplayName());
    if (auto mail = std::dynamic_pointer_cast<IEmailAsset>(asset)) {
        key = Utf8(mail->GetSubject());
        for (const auto& entry : mail->GetAddresses({AddressTo, AddressCc, AddressBcc}))
            text.addresses.push_back(std::to_string(entry.kind) + " " + Utf8(entry.address));
        for (const auto& name : mail->GetAttachmentNames())
            text.attachments.push_back(Utf8(name));
    }
    return text;
}

// An item's own conversion into a MAPI message, whatever its kind.
int Convert(const std::shared_ptr<IAsset>& asset, IMessage* target)
{
    if (auto item = std::dynamic_pointer_cast<IEmailAsset>(asset))
        return item->ConvertToMAPIMessage(target, nullptr, nullptr, nullptr);
    if (auto item = std::dynamic_pointer_cast<IContactAsset>(asset))
        return item->ConvertToMAPIMessage(target, nullptr, nullptr, nullptr);
    if (auto item = std::dynamic_pointer_cast<ICalendarEventAsset>(asset))
        return item->ConvertToMAPIMessage(target, nullptr, nullptr, nullptr);
    if (auto item = std::dynamic_pointer_cast<ITaskAsset>(asset))
        return item->ConvertToMAPITask(target, nullptr, nullptr, nullptr);
    if (auto item = std::dynamic_pointer_cast<INoteAsset>(asset))
        return item->ConvertToMAPINote(target, nullptr, nullptr, nullptr);
    if (auto item = std::dynamic_pointer_cast<IJournalAsset>(asset))
        return item->ConvertToMAPIJournal(target, nullptr, nullptr, nullptr);
    if (auto item = std::dynamic_pointer_cast<GenericPSTAsset>(asset))
        return item->ConvertToMAPIMessage(target, nullptr, nullptr, nullptr);
    return -1;
}

MessageSpec Item(const std::string& messageClass, const std::string& subject)
{
    MessageSpec m;
    m.messageClass = messageClass;
    m.subject = subject;
    m.body = "About " + subject;
    return m;
}

}  // namespace

TEST_F(MAPIRestore, PSTItemsArriveInFoldersOfTheirNamesWithWhatThePSTHolds)
{
    VelmoorTest::TempDir dir;
    auto folders = GenerateFolders(2, 4, 7, 3);
    MessageSpec mail = Item("IPM.Note", "With attachments \xE2\x82\xAC");
    mail.senderName = "Ann Lee";
    mail.senderAddress = "ann@example.com";
    mail.recipients = {{"Bob \xC3\x89tienne", "bob@example.org", 1}, {"Cy", "cy@example.org", 2}};
    AttachmentSpec text;
    text.filename = "notes.txt";
    text.payload = Bytes(1500, 0x42);
    AttachmentSpec embedded;
    embedded.filename = "inner.msg";
    embedded.method = 5;
    embedded.embedded = std::make_shared<MessageSpec>(Item("IPM.Note", "Inner"));
    mail.attachments = {text, embedded};
    FolderSpec mixed;
    mixed.name = "Mixed";
    mixed.messages = {mail, Item("IPM.Contact", "Ann Lee"), Item("IPM.Appointment", "Standup"),
                      Item("IPM.Task", "File it"), Item("IPM.StickyNote", "Remember"),
                      Item("IPM.Activity", "Called"), Item("IPM.Custom.Form", "Custom")};
    folders.push_back(mixed);
    StoreOptions options;
    options.ndb.variant = Variant::Unicode;
    const auto path = WriteBytes(dir / "restore.pst", BuildStore(options, folders));

    auto pst = std::make_shared<PSTAssetStore>(VelmoorTest::SystemPath(path), u"", nullptr, 0, u"");
    ASSERT_EQ(pst->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto target = OpenStore();
    auto top = FolderAt(target, {u"Mailbox"});
    ASSERT_TRUE(top);

    std::map<std::string, std::map<std::string, ItemText>> expected;
    std::map<std::string, std::vector<std::string>> directDumps;
    auto side = Provider().CreateStore();
    for (const auto& source : pst->GetRootFolder(0)->GetSubFolders()) {
        const std::string name = Utf8(source->GetName());
        SCOPED_TRACE(name);
        std::shared_ptr<IAssetFolderMutable> restored;
        ASSERT_EQ(top->CreateAssetFolder(source->GetName(), source->GetFolderType(), "", nullptr, nullptr, restored), 0);
        auto items = source->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        ASSERT_TRUE(items);
        ASSERT_EQ(items->Initialize(), 0);
        for (; items->IsValid(); items->Increment()) {
            auto result = items->Dereference();
            ASSERT_TRUE(result && result->GetAsset());
            std::string key;
            const ItemText text = TextOf(result->GetAsset(), key);
            expected[name][key] = text;
            EXPECT_EQ(restored->UpdateAsset(result->GetAsset(), nullptr, nullptr, nullptr, "").status, 0) << key;
            // The same item converted into a message of its own, outside any folder.
            IMessage* direct = side->CreateMessage(side);
            ASSERT_TRUE(direct);
            EXPECT_EQ(Convert(result->GetAsset(), direct), 0) << key;
            directDumps[name].push_back(mapisim::DumpMessage(direct));
            direct->Release();
        }
        const auto saved = Outlook().MessagesIn(Mailbox(), restored->GetFolderId());
        EXPECT_EQ(saved.size(), expected[name].size());
        // Through the folder, each item holds exactly what its own conversion makes.
        std::vector<std::string> restoredDumps;
        for (const auto& id : saved) {
            restoredDumps.push_back(Outlook().DumpSavedMessage(Mailbox(), id));
            EXPECT_NE(restoredDumps.back().find("\"0x0037001F\""), std::string::npos) << "a subject";
        }
        std::sort(restoredDumps.begin(), restoredDumps.end());
        std::sort(directDumps[name].begin(), directDumps[name].end());
        EXPECT_EQ(restoredDumps, directDumps[name]);
    }
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected["Mixed"].size(), 7u);
    pst->CloseStore(nullptr, nullptr);

    // Read back as Outlook has them now: every restored folder lists its items as mail (their
    // folders are mail folders), with the subject, recipients and attachment names of the PST.
    auto reread = OpenStore();
    for (const auto& [name, items] : expected) {
        SCOPED_TRACE(name);
        auto folder = FolderAt(reread, {u"Mailbox", DraveneStringUtilities::UTF8ToWide(name)});
        ASSERT_TRUE(folder);
        std::map<std::string, ItemText> got;
        for (const auto& result : Items(folder)) {
            ASSERT_TRUE(result && result->GetAsset());
            auto mail = std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset());
            ASSERT_TRUE(mail);
            std::string key;
            got[Utf8(mail->GetSubject())] = TextOf(mail, key);
        }
        ASSERT_EQ(got.size(), items.size());
        for (const auto& [key, text] : items) {
            // Other kinds are keyed by their display text in the PST; the subjects below cover them.
            if (text.type != AssetTypeEmail)
                continue;
            SCOPED_TRACE(key);
            const auto found = got.find(key);
            ASSERT_NE(found, got.end());
            EXPECT_EQ(found->second.addresses, text.addresses);
            // The PST names an embedded message by its subject, Outlook by the attachment's file name.
            ASSERT_EQ(found->second.attachments.size(), text.attachments.size());
            for (size_t k = 0; k < text.attachments.size(); ++k)
                if (text.attachments[k] != "Inner") {
                    EXPECT_EQ(found->second.attachments[k], text.attachments[k]);
                }
        }
    }
    std::set<std::string> subjects;
    for (const auto& result : Items(FolderAt(reread, {u"Mailbox", u"Mixed"})))
        subjects.insert(Utf8(std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset())->GetSubject()));
    EXPECT_EQ(subjects, (std::set<std::string> {"With attachments \xE2\x82\xAC", "Ann Lee", "Standup", "File it", "Remember",
                                                "Called", "Custom"}));
}
