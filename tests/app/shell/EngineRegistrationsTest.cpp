// Every source type the program knows, after the start-up's registrations: the store its factory
// builds, or why it builds none. A type whose store library was built but not registered would
// leave every profile of that type without a source.
#include "app/EngineRegistrations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "assets/AssetStoreBase.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "core/types/SourceTypePredicates.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "sources/mapi/MAPIInit.h"
#include "tests/stores/localmail/EnvelopeIndexBuilder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace DraveneMIMEEngineCommon;

// What the factory answers for a type: the class of the store it builds, or "none" for a type that
// has no store of its own, or "not installed" for the MAPI store, which is built but needs Outlook
// on the host to open.
struct TypeCase {
    int type;
    const char* answer;
};

const TypeCase kEveryType[] = {
    {StoreTypeAppleMailEnvelopeIndex, "AppleMailDBStoreSQLITE"},
    {StoreTypeAppleMailArchive, "MBOXAssetStore"},
    {StoreTypeEntourageArchive, "MSEAssetStore"},
    {StoreTypeThunderbird, "TBAssetStore"},
    {StoreTypePostbox, "TBAssetStore"},
    {StoreTypePSTMAPI, "none"},
    {StoreTypeMBOX, "MBOXAssetStore"},
    {StoreTypeEML, "EMLAssetStore"},
    {StoreTypeOLM, "OLMArchiveStore"},
    {StoreTypeOLK2011, "OLKDatabaseStore"},
    {StoreTypePST, "PSTAssetStore"},
    // vCard and iCalendar folders are export targets, built by the export itself, not sources.
    {StoreTypeVCF, "none"},
    {StoreTypeICS, "none"},
    {StoreTypeThunderbirdMail, "none"},
    {StoreTypePostboxMail, "none"},
    {StoreTypeNoSource, "none"},
    {StoreTypeOutlookMAPI, "not installed"},
    {StoreTypeViewCache, "DVViewCacheAssetStore"},
    {StoreTypeBackupArchive, "ArchiveStore"},
    {StoreTypeIMAP, "IMAPAssetStore"},
    {StoreTypePOP, "none"},
    {StoreTypeArchiveCollection, "ArchiveCollectionStore"},
    {StoreTypeIMAP1And1, "IMAPAssetStore"},
    {StoreTypeIMAPATT, "IMAPAssetStore"},
    {StoreTypeIMAPBTConnect, "IMAPAssetStore"},
    {StoreTypeGMail, "IMAPAssetStore"},
    {StoreTypeOutlookComIMAP, "IMAPAssetStore"},
    {StoreTypeOffice365IMAP, "IMAPAssetStore"},
    {StoreTypeIMAPNTLWorld, "IMAPAssetStore"},
    {StoreTypeIMAPO2Online, "IMAPAssetStore"},
    {StoreTypeIMAPVerizon, "IMAPAssetStore"},
    {StoreTypeIMAPMailCom, "IMAPAssetStore"},
    {StoreTypeIMAPGMX, "IMAPAssetStore"},
    {StoreTypeIMAPPTOnline, "IMAPAssetStore"},
    {StoreTypeYahoo, "IMAPAssetStore"},
    {StoreTypeYahoo2, "IMAPAssetStore"},
    {StoreTypePDF, "none"},
    {StoreTypeOLK2015, "OLKDatabaseStore"},
    {StoreTypeAppleMailFolders, "AppleMailDBStoreV1"},
    {StoreTypeAppleMailFolders2, "AppleMailDBStoreV2"},
    {StoreTypeOST, "PSTAssetStore"},
    {StoreTypeEWSOffice365, "EWSAssetStore"},
    {StoreTypeEWSExchange, "EWSAssetStore"},
    {StoreTypeEWSOutlookCom, "EWSAssetStore"},
    {StoreTypeICloudIMAP, "IMAPAssetStore"},
};

// The answer the factories give for a type: the built store's class, or "none". Each store's
// databases go into the folder, as a profile's go into its data folder.
std::string FactoryAnswer(int type, const std::filesystem::path& hostFolder)
{
    const std::u16string folder = DVPlatform::FromHostPath(hostFolder.string());
    const std::u16string database =
        DVPlatform::FromHostPath((hostFolder / ("store-" + std::to_string(type) + ".db")).string());
    if (DraveneCommon::IsServerSourceType(type)) {
        auto configuration = std::make_shared<ServerConfiguration>();
        configuration->ServerType = type;
        configuration->ServerHostName = "mail.example.org";
        std::shared_ptr<ServerAssetStoreBase> store;
        if (CreateServerStore(type, u"Account", configuration, database, store) != 0 || !store)
            return "none";
        return typeid(*store).name();
    }
    LocationList locations {MakeLocalStorageLocation(folder, 0, 0, 0, "6fa459ea-ee8a-3ca4-894e-db77e160355e", 0)};
    std::shared_ptr<AssetStoreBase> store;
    if (CreateSourceStore(type, u"Source", "0f8fad5b-d9cb-469f-a165-70867728950e", locations, database, store, 0, 0) !=
            0 ||
        !store)
        return "none";
    return typeid(*store).name();
}

}  // namespace

TEST(EngineRegistrations, EverySourceTypeHasItsStoreOrItsStatedAnswer)
{
    ClearStoreCreatorRegistrations();
    VMRAppCommon::RegisterEngineCreators();
    VelmoorTest::TempDir dir;

    // The table covers every type the program knows, each once and in order.
    ASSERT_EQ(std::size(kEveryType), static_cast<size_t>(kLastStoreType + 1));
    for (const TypeCase& c : kEveryType) {
        SCOPED_TRACE("source type " + std::to_string(c.type));
        ASSERT_EQ(c.type, &c - kEveryType);
        const std::string answer = FactoryAnswer(c.type, dir.Path());
        const std::string expected = c.answer;
        if (expected == "none") {
            EXPECT_EQ(answer, "none");
        } else if (expected == "not installed") {
            // Outlook through MAPI: the store is made, and MAPI says why it cannot open here.
            EXPECT_NE(answer.find("MAPIAssetStore"), std::string::npos) << "built " << answer;
            EXPECT_FALSE(DraveneMIMEEngineCommon::MAPISilentAutoInit());
        } else {
            EXPECT_NE(answer.find(std::to_string(expected.size()) + expected), std::string::npos)
                << "built " << answer;
        }
    }
    ClearStoreCreatorRegistrations();
}

namespace {

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Mail(const std::string& name)
{
    return "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: " + name +
           "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + name + "@example.org>\n\nBody of " + name + ".\n";
}

std::string MboxOf(std::initializer_list<const char*> names)
{
    std::string bytes;
    for (const char* name : names)
        bytes += "From ann@example.org Tue Dec  1 10:00:00 2026\n" + Mail(name) + "\n";
    return bytes;
}

// Each maker writes a source into the folder and gives the path a profile names: the folder, or
// the archive file in it.

// A folder of mbox files, one of them nested: "Inbox", "Projects" and "Projects/P0".
std::filesystem::path MboxFolder(const std::filesystem::path& root)
{
    Write(root / "Inbox.mbox", MboxOf({"one", "two"}));
    Write(root / "Projects.mbox", MboxOf({"three"}));
    Write(root / "Projects" / "P0.mbox", MboxOf({"four"}));
    return root;
}

// A folder of message files in two subfolders.
std::filesystem::path EMLFolder(const std::filesystem::path& root)
{
    Write(root / "Inbox" / "one.eml", Mail("one"));
    Write(root / "Sent" / "two.eml", Mail("two"));
    return root;
}

// A mail client's profile folder as the client leaves it: its settings name the local folders'
// account, its folder cache the account's "Inbox": an mbox file beside its (empty) summary file.
std::filesystem::path ProfileFolder(const std::filesystem::path& root)
{
    Write(root / "prefs.js", "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
                             "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
                             "user_pref(\"mail.server.server1.type\", \"none\");\n");
    Write(root / "folderCache.json", "{\"" + (root / "Mail" / "Local Folders" / "Inbox.msf").string() +
                                         "\": {\"folderName\": \"Inbox\", \"flags\": 4096}}\n");
    Write(root / "Mail" / "Local Folders" / "Inbox", MboxOf({"one", "two"}));
    Write(root / "Mail" / "Local Folders" / "Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    return root;
}

// A message file of Apple Mail's mailbox folders: its length, the message, its property list.
std::string Emlx(const std::string& name)
{
    const std::string message = Mail(name);
    return std::to_string(message.size()) + "\n" + message +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>flags</key>"
           "<integer>0</integer></dict></plist>\n";
}

// Apple Mail's mailbox folders of the first layout: "Inbox" with "Sub" inside it.
std::filesystem::path AppleMailFoldersV1(const std::filesystem::path& root)
{
    Write(root / "Inbox.mbox" / "Messages" / "1.emlx", Emlx("one"));
    Write(root / "Inbox.mbox" / "Sub.mbox" / "Messages" / "2.emlx", Emlx("two"));
    return root;
}

// And of the later layout: an account folder, each mailbox's messages below its own UUID folder.
std::filesystem::path AppleMailFoldersV2(const std::filesystem::path& root)
{
    const char* uuid = "0A1B2C3D-0000-4000-8000-00000000000A";
    Write(root / "Local" / "Inbox.mbox" / uuid / "Data" / "Messages" / "1.emlx", Emlx("one"));
    Write(root / "Local" / "Inbox.mbox" / "Sub.mbox" / uuid / "Data" / "Messages" / "2.emlx", Emlx("two"));
    return root;
}

// An Apple Mail library of the third layout, its "Envelope Index" naming an IMAP account's INBOX and
// a local mailbox "Archive Old", with one message in the INBOX.
std::filesystem::path AppleMailLibrary(const std::filesystem::path& root)
{
    const std::string uuid = "11111111-2222-4333-8444-555555555555";
    const std::string account = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
    VelmoorAppleMailTest::EnvelopeIndexBuilder index(root / "V3" / "MailData" / "Envelope Index");
    index.Property("UUID", uuid);
    index.Mailbox(1, "imap://" + account + "/INBOX");
    index.Mailbox(2, "local:///Archive%20Old");
    index.Message(1, 1, 1);
    Write(root / "V3" / account / "INBOX.mbox" / uuid / "Data" / "Messages" / "1.emlx", Emlx("one"));
    std::filesystem::create_directories(root / "V3" / "Mailboxes" / "Archive Old.mbox");
    return root;
}

// A PST (or OST) file of two folders of three messages, written by the builder the PST tests use.
std::filesystem::path BuiltFile(const std::filesystem::path& root, const char* kind, const char* name)
{
    const std::string file = (root / name).string();
    const std::string command = std::string(VELMOOR_PSTBUILD) + " '" + file + "' " + kind + " none 2 3 > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? root / name : root / "missing";
}

std::filesystem::path PSTFile(const std::filesystem::path& root)
{
    return BuiltFile(root, "unicode", "Mail.pst");
}

std::filesystem::path OSTFile(const std::filesystem::path& root)
{
    return BuiltFile(root, "ost", "Mail.ost");
}

// The small archive the OLM tests build with python3's zipfile: an account with a nested mail
// folder, contacts and a calendar, and a local drafts folder.
std::filesystem::path OLMArchive(const std::filesystem::path& root)
{
    const std::string command =
        "/usr/bin/python3 " VELMOOR_OLM_FIXTURE_SCRIPT " build '" + root.string() + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? root / "deflated.olm" : root / "missing.olm";
}

struct OpenCase {
    int type;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
    const char* folders;
};

// Types whose source can be made here, and the folders each opens with.
const OpenCase kOpensHere[] = {
    {StoreTypeAppleMailArchive, MboxFolder, "Inbox,Projects,Projects/P0"},
    {StoreTypeThunderbird, ProfileFolder, "Local Folders,Local Folders/Inbox"},
    {StoreTypePostbox, ProfileFolder, "Local Folders,Local Folders/Inbox"},
    {StoreTypeMBOX, MboxFolder, "Inbox,Projects,Projects/P0"},
    {StoreTypeEML, EMLFolder, "Inbox,Sent"},
    {StoreTypeOLM, OLMArchive,
     "On My Computer,On My Computer/Drafts,me@example.com,me@example.com/Calendar,me@example.com/Contacts,"
     "me@example.com/Inbox,me@example.com/Inbox/Sub,me@example.com/Sent"},
    {StoreTypeAppleMailEnvelopeIndex, AppleMailLibrary,
     "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE,AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE/INBOX,On My Mac (Mailboxes),"
     "On My Mac (Mailboxes)/Archive Old"},
    {StoreTypePST, PSTFile, "Folder 01,Folder 02"},
    {StoreTypeOST, OSTFile, "Folder 01,Folder 02"},
    {StoreTypeAppleMailFolders, AppleMailFoldersV1, "Inbox,Inbox/Sub"},
    {StoreTypeAppleMailFolders2, AppleMailFoldersV2, "Local,Local/Inbox,Local/Inbox/Sub"},
};

// Types with a store but no small source to open here, and why.
const std::map<int, const char*> kNoSourceHere = {
    {StoreTypeEntourageArchive, "no Entourage archive is written by the tests"},
    {StoreTypeOLK2011, "the tests' builder writes Outlook for Mac records, not a whole profile's database"},
    {StoreTypeOLK2015, "the tests' builder writes Outlook for Mac records, not a whole profile's database"},
    {StoreTypeViewCache, "not a source: the profile's own view cache"},
    {StoreTypeBackupArchive, "not a source: the profile's own backup"},
    {StoreTypeArchiveCollection, "not a source: the profile's own backup"},
};

std::string OpenInAProcessOfItsOwn(int type, const std::filesystem::path& source, const std::filesystem::path& data)
{
    VelmoorTest::ChildProcess child({VELMOOR_SOURCE_OPEN_PROBE, std::to_string(type), source.string(), data.string()});
    if (!child.Started())
        return "not started";
    std::string line, lines;
    while (child.ReadLine(line))
        lines += line;
    return lines;
}

}  // namespace

// Each source type whose source can be made here opens it in a new process after the start-up's
// registrations, every process over one data folder; server types are left to the tests with a
// loopback server. Outlook through MAPI opens nothing.
TEST(EngineRegistrations, EachSourceTypeOpensItsSourceInANewProcess)
{
    VelmoorTest::TempDir dir;
    const std::filesystem::path data = dir.Path() / "data";
    std::filesystem::create_directories(data);
    std::map<int, const OpenCase*> opens;
    for (const OpenCase& c : kOpensHere)
        opens[c.type] = &c;
    for (const TypeCase& c : kEveryType) {
        SCOPED_TRACE("source type " + std::to_string(c.type));
        const std::string expected = c.answer;
        if (expected == "none" || DraveneCommon::IsServerSourceType(c.type))
            continue;
        const std::filesystem::path source = dir.Path() / ("source-" + std::to_string(c.type));
        std::filesystem::create_directories(source);
        if (expected == "not installed") {
            EXPECT_NE(OpenInAProcessOfItsOwn(c.type, source, data).rfind("OPEN 0 ", 0), 0u);
            continue;
        }
        const auto opening = opens.find(c.type);
        if (opening == opens.end()) {
            EXPECT_TRUE(kNoSourceHere.count(c.type)) << "no source made and no reason given";
            continue;
        }
        EXPECT_EQ(OpenInAProcessOfItsOwn(c.type, opening->second->make(source), data), std::string("OPEN 0 ") + opening->second->folders);
    }
}
