// Incremental backup of Exchange folders: the change list, resuming cut runs, per-item errors,
// and the folder's restore side (copy-in, folder creation, deletion).
#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "assets/AssetQueryResults.h"
#include "assets/FailedItemIterator.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/text/StringConversions.h"
#include "sources/ews/EWSAssetFolderIterator.h"
#include "sources/ews/EWSItemAssets.h"
#include "streams/ContainerData.h"
#include "tests/sources/ews/EWSStoreTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::LineLogger;

struct Delivered {
    int kind;
    std::string id;
    int status;
    std::shared_ptr<IAsset> asset;
};

// Walks a folder as the backup engine does: a result with status 1 or 4 ends the walk without
// Increment.
int Walk(const std::shared_ptr<EWSAssetFolder>& folder, int mode, const std::shared_ptr<LineLogger>& logger,
         std::vector<Delivered>& delivered, uint64_t* units = nullptr)
{
    auto iterator = folder->GetAssetIterator(mode, nullptr, nullptr, logger);
    const int initialized = iterator->Initialize();
    if (initialized != 0)
        return initialized;
    if (units)
        iterator->GetTotalCount(units);
    for (; iterator->IsValid(); iterator->Increment()) {
        auto result = iterator->Dereference();
        if (!result)
            continue;
        delivered.push_back({result->GetResultKind(), result->GetAssetId(), result->GetStatusCode(), result->GetAsset()});
        if (result->GetStatusCode() == 1 || result->GetStatusCode() == 4)
            return result->GetStatusCode();
    }
    return 0;
}

std::map<std::string, int> CountById(const std::vector<Delivered>& delivered)
{
    std::map<std::string, int> counts;
    for (const auto& d : delivered)
        if (d.asset)
            ++counts[d.id];
    return counts;
}

class EWSIterator : public VelmoorTest::EWSStoreTest {};

// A first backup cut at batch 3 of 5 leaves the rows of batches 1 and 2 waiting; the rerun, a
// full resynchronisation, delivers every message exactly once, and a third run nothing.
TEST_F(EWSIterator, AFirstSyncCutAtBatchThreeDeliversEveryItemExactlyOnceAfterTheRerun)
{
    StartStandIn({"--messages", "10"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto inbox = Folder(store, "AAMkInbox");
    ASSERT_TRUE(inbox);
    Control(R"({"page_items": 2, "drop_at_sync": 3})");
    std::vector<Delivered> delivered;
    EXPECT_EQ(Walk(inbox, 1, logger, delivered), 4) << logger->All();
    EXPECT_TRUE(delivered.empty());
    const auto cut = VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox");
    ASSERT_EQ(cut.size(), 4u);
    for (const auto& row : cut)
        EXPECT_EQ(row.substr(row.size() - 2), ":1") << row;

    Control(R"({"drop_at_sync": 0})");
    uint64_t units = 0;
    EXPECT_EQ(Walk(inbox, 1, logger, delivered, &units), 0) << logger->All();
    EXPECT_EQ(units, 10u);
    const auto counts = CountById(delivered);
    EXPECT_EQ(counts.size(), 10u);
    for (const auto& [id, count] : counts)
        EXPECT_EQ(count, 1) << id;
    for (const auto& d : delivered) {
        EXPECT_EQ(d.kind, AssetQueryResultNew);
        EXPECT_EQ(d.status, 0);
    }
    for (const auto& row : VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox"))
        EXPECT_EQ(row.substr(row.size() - 2), ":0") << row;

    // State survives closing and a new store object over the same database.
    store->CloseStore(nullptr, nullptr);
    auto again = OpenStore(logger);
    delivered.clear();
    EXPECT_EQ(Walk(Folder(again, "AAMkInbox"), 1, logger, delivered, &units), 0);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(units, 0u);
}

// A walk stopped by the engine after some items resumes with the rest, without asking the feed
// for the delivered ones again.
TEST_F(EWSIterator, AWalkStoppedAfterSomeItemsResumesWithTheRest)
{
    StartStandIn({"--messages", "6"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto inbox = Folder(store, "AAMkInbox");
    {
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger);
        ASSERT_EQ(iterator->Initialize(), 0);
        for (int i = 0; i < 2 && iterator->IsValid(); ++i, iterator->Increment())
            ASSERT_TRUE(iterator->Dereference()->GetAsset());
    }
    std::vector<Delivered> delivered;
    EXPECT_EQ(Walk(inbox, 1, logger, delivered), 0);
    EXPECT_EQ(CountById(delivered).size(), 4u);
}

// Changes after a complete backup: an update, a deletion, a new message and a read-flag change.
TEST_F(EWSIterator, ChangesSinceTheLastRunArriveAsModifiedDeletedAndNew)
{
    StartStandIn({"--messages", "3"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto inbox = Folder(store, "AAMkInbox");
    std::vector<Delivered> delivered;
    ASSERT_EQ(Walk(inbox, 1, logger, delivered), 0);
    Control(R"({"update": ["AAMkItem000001"], "delete": ["AAMkItem000002"], "add_messages": 1,
                "read_flag": ["AAMkItem000003", true]})");
    delivered.clear();
    ASSERT_EQ(Walk(inbox, 1, logger, delivered), 0) << logger->All();
    std::map<std::string, int> kinds;
    for (const auto& d : delivered)
        kinds[d.id] = d.kind;
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"AAMkItem000001", AssetQueryResultModified},
                                                 {"AAMkItem000002", AssetQueryResultDeleted},
                                                 {"AAMkItem000006", AssetQueryResultNew}}));
    EXPECT_EQ(VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox"),
              (std::vector<std::string>{"AAMkItem000001:0", "AAMkItem000003:0", "AAMkItem000006:0"}));

    // A full listing reports every present item as modified and changes no row.
    delivered.clear();
    uint64_t units = 0;
    ASSERT_EQ(Walk(inbox, 0, logger, delivered, &units), 0);
    EXPECT_EQ(units, 3u);
    EXPECT_EQ(delivered.size(), 3u);
    for (const auto& d : delivered)
        EXPECT_EQ(d.kind, AssetQueryResultModified);
}

// Items whose copy failed keep their rows as they were, new or modified, and are delivered again
// by the next run although the server reports no change; the item copied meanwhile is not.
TEST_F(EWSIterator, ItemsWhoseCopyFailedAreDeliveredAgainByTheNextRun)
{
    StartStandIn({"--messages", "2"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto inbox = Folder(store, "AAMkInbox");
    std::vector<Delivered> delivered;
    ASSERT_EQ(Walk(inbox, 1, logger, delivered), 0);
    Control(R"({"update": ["AAMkItem000001"], "add_messages": 2})");

    std::vector<std::pair<std::string, int>> failed;
    {
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger);
        auto failures = std::dynamic_pointer_cast<IFailedItemIterator>(iterator);
        ASSERT_TRUE(failures);
        ASSERT_EQ(iterator->Initialize(), 0) << logger->All();
        while (iterator->IsValid()) {
            auto result = iterator->Dereference();
            ASSERT_TRUE(result && result->GetAsset()) << logger->All();
            if (result->GetAssetId() == "AAMkItem000005") {
                iterator->Increment();
                continue;
            }
            failed.emplace_back(result->GetAssetId(), result->GetResultKind());
            failures->IncrementAfterFailure();
        }
    }
    const std::vector<std::pair<std::string, int>> expected = {{"AAMkItem000001", AssetQueryResultModified},
                                                               {"AAMkItem000006", AssetQueryResultNew}};
    EXPECT_EQ(failed, expected);
    EXPECT_EQ(VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox"),
              (std::vector<std::string>{"AAMkItem000001:2", "AAMkItem000002:0", "AAMkItem000005:0",
                                        "AAMkItem000006:1"}));

    delivered.clear();
    ASSERT_EQ(Walk(inbox, 1, logger, delivered), 0) << logger->All();
    std::vector<std::pair<std::string, int>> again;
    for (const auto& d : delivered)
        if (d.asset)
            again.emplace_back(d.id, d.kind);
    EXPECT_EQ(again, expected);
    delivered.clear();
    ASSERT_EQ(Walk(inbox, 1, logger, delivered), 0);
    EXPECT_TRUE(delivered.empty());
}

// Server errors of single items: result, status, log line and what happens to the row.
struct ItemErrorCase {
    const char* code;
    const char* inner;
    int kind;
    int status;
    const char* logStart;  // empty: no line
    const char* rowAfter;  // "" when the row is gone
};

const ItemErrorCase kItemErrors[] = {
    {"ErrorItemNotFound", "", AssetQueryResultDeleted, 0, "", ""},
    {"ErrorMimeContentInvalid", "", AssetQueryResultSkipped, 0,
     "[Skipped] MIME-Content error occurred so skipping following item.", "0"},
    {"ErrorInternalServerError", "ErrorDataSourceOperation", AssetQueryResultSkipped, 0,
     "[Skipped] No sufficient privileges or item is internal to server.", "0"},
    {"ErrorAccessDenied", "ErrorDataSourceOperation", AssetQueryResultNew, 0,
     "[Skipped] No sufficient privileges or item is internal to server.", "0"},
    {"ErrorInternalServerTransientError", "", AssetQueryResultNew, 4,
     "[Info] Will retry again because the exchange-server-error is temporary.", "1"},
    {"ErrorMessageSizeExceeded", "", AssetQueryResultSkipped, 3,
     "[Skipped] This asset can not be retrieved because there is a message-size-limit", "1"},
    {"ErrorRecurrenceHasNoOccurrence", "", AssetQueryResultNew, 0, "", "0"},
    {"ErrorAccessDenied", "", AssetQueryResultNew, 2, "[Error] Failed because the exchange-server-error is unhandled.",
     "0"},
};

TEST_F(EWSIterator, ServerErrorsOfSingleItemsFollowTheErrorTable)
{
    StartStandIn({"--messages", "1"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto inbox = Folder(store, "AAMkInbox");
    for (const auto& c : kItemErrors) {
        SCOPED_TRACE(std::string(c.code) + " " + c.inner);
        store->ResetFolderSyncState("AAMkInbox");
        Control(std::string(R"({"item_errors": {"AAMkItem000001": [")") + c.code + R"(", ")" + c.inner + R"("]}})");
        logger->lines.clear();
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger);
        ASSERT_EQ(iterator->Initialize(), 0);
        ASSERT_TRUE(iterator->IsValid());
        auto result = iterator->Dereference();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetResultKind(), c.kind);
        EXPECT_EQ(result->GetStatusCode(), c.status);
        EXPECT_FALSE(result->GetAsset());
        if (*c.logStart) {
            ASSERT_FALSE(logger->lines.empty());
            EXPECT_EQ(logger->lines.back().rfind(c.logStart, 0), 0u) << logger->All();
        }
        iterator->Increment();
        const auto rows = VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox");
        if (*c.rowAfter)
            EXPECT_EQ(rows, std::vector<std::string>{std::string("AAMkItem000001:") + c.rowAfter});
        else
            EXPECT_TRUE(rows.empty());
    }
}

// The assets of the fetched items: sizes from the item itself, MIME content decoded, a missing
// content reported instead of an empty message.
TEST_F(EWSIterator, FetchedItemsBecomeAssetsWithTheirOwnSizeAndContent)
{
    StartStandIn({"--messages", "2"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    Control(R"({"empty_mime": ["AAMkItem000002"]})");
    std::vector<Delivered> delivered;
    ASSERT_EQ(Walk(Folder(store, "AAMkInbox"), 1, logger, delivered), 0);
    ASSERT_EQ(delivered.size(), 2u);
    auto first = std::dynamic_pointer_cast<EWSEmailAsset>(delivered[0].asset);
    ASSERT_TRUE(first);
    auto bytes = std::make_shared<DVByteVectorData>();
    EXPECT_EQ(first->ConvertToEML(bytes, nullptr, logger), 0);
    const std::string text(bytes->Data()->begin(), bytes->Data()->end());
    EXPECT_NE(text.find("Subject: Message 1\r\n"), std::string::npos);
    EXPECT_EQ(first->GetSize(), text.size());
    EXPECT_EQ(first->GetAttachmentNames(), std::vector<std::u16string>{u"note.txt"});
    EXPECT_EQ(first->GetSubject(), u"Message 1");
    EXPECT_EQ(first->GetSentDate(), 1615803900);
    EXPECT_EQ(first->GetAddresses({0}).at(0).address, u"Sender <sender@example.org>");
    EXPECT_EQ(first->GetDisplayName().rfind(u"From : Sender <sender@example.org>\r\nDate : ", 0), 0u);

    auto second = std::dynamic_pointer_cast<EWSEmailAsset>(delivered[1].asset);
    ASSERT_TRUE(second);
    logger->lines.clear();
    EXPECT_EQ(second->ConvertToEML(std::make_shared<DVByteVectorData>(), nullptr, logger), 2);
    ASSERT_FALSE(logger->lines.empty());
    EXPECT_EQ(logger->lines.back().rfind("[Error] ", 0), 0u);

    // Calendar and contact folders give their own kinds.
    delivered.clear();
    ASSERT_EQ(Walk(Folder(store, "AAMkCal"), 1, logger, delivered), 0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].asset->GetAssetType(), AssetTypeCalendarEvent);
    delivered.clear();
    ASSERT_EQ(Walk(Folder(store, "AAMkCon"), 1, logger, delivered), 0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].asset->GetDisplayName(), u"\r\nContact\r\nName : Carol Contact");
}

// A backup's items mapped into the change list: the next run delivers only what the backup
// does not hold.
class MetaRowsStore : public AssetStoreBase {
public:
    explicit MetaRowsStore(std::vector<IAssetIterator::AssetMetaInfo> rows)
        : AssetStoreBase(u"", u"Backup", 1, u""), rows_(std::move(rows))
    {
        isOpen = true;
    }
    bool SupportsContentType(int) override { return true; }
    std::shared_ptr<IAssetIterator> GetAllAssetIterator() override
    {
        class Rows : public IAssetIterator {
        public:
            explicit Rows(std::vector<AssetMetaInfo> rows) : rows_(std::move(rows)) {}
            int Initialize() override { return 0; }
            bool IsEqual(const IAssetIterator& other) const override { return this == &other; }
            std::shared_ptr<IAssetQueryResult> Dereference() override { return nullptr; }
            void Increment() override { ++at_; }
            bool HasCurrent() override { return at_ < rows_.size(); }
            int GetTotalCount(uint64_t* count) override { *count = rows_.size(); return 0; }
            AssetMetaInfo GetMetaInfo() override { return HasCurrent() ? rows_[at_] : AssetMetaInfo(); }

        private:
            std::vector<AssetMetaInfo> rows_;
            size_t at_ = 0;
        };
        return std::make_shared<Rows>(rows_);
    }

private:
    std::vector<IAssetIterator::AssetMetaInfo> rows_;
};

TEST_F(EWSIterator, MappedBackupItemsAreNotDeliveredAgain)
{
    StartStandIn({"--messages", "3"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto backup = std::make_shared<MetaRowsStore>(std::vector<IAssetIterator::AssetMetaInfo>{
        {"x", "AAMkItem000001", "AAMkInbox", 2, -1},
        {"y", "AAMkItem000002", "AAMkInbox", 2, -1},
        {"z", "AAMkGone", "AAMkInbox", 2, -1},
        {"w", "AAMkOther", "AAMkInbox", 3, -1},
    });
    EXPECT_EQ(store->MapSourceStoreStatus(backup, [](IAssetIterator::AssetMetaInfo info) {
        return info.assetType == 2;
    }), 0);
    std::vector<Delivered> delivered;
    ASSERT_EQ(Walk(Folder(store, "AAMkInbox"), 1, logger, delivered), 0);
    std::map<std::string, int> kinds;
    for (const auto& d : delivered)
        kinds[d.id] = d.kind;
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"AAMkGone", AssetQueryResultDeleted},
                                                 {"AAMkItem000003", AssetQueryResultNew}}));
}

// The restore side: an e-mail copied in keeps signed parts byte for byte, other parts are sent
// as base64, the read state travels; folders are created once; deleting what is gone succeeds.
TEST_F(EWSIterator, RestoresCopyMessagesInCreateFoldersAndDelete)
{
    StartStandIn();
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto inbox = Folder(store, "AAMkInbox");
    const std::string signedMessage =
        "From: a@example.org\r\nTo: b@example.org\r\nSubject: Signed\r\nDate: Tue, 16 Mar 2021 08:00:00 +0000\r\n"
        "Received: from x by y; Tue, 16 Mar 2021 08:00:05 +0000\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
        "--outer\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Caf=C3=A9 au lait\r\n"
        "--outer\r\nContent-Type: multipart/signed; protocol=\"application/pgp-signature\"; micalg=pgp-sha256; "
        "boundary=\"sig\"\r\n\r\n--sig\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "Signed text\r\n--sig\r\nContent-Type: application/pgp-signature\r\n\r\n-----BEGIN PGP SIGNATURE-----\r\n"
        "AAAA\r\n-----END PGP SIGNATURE-----\r\n--sig--\r\n--outer--\r\n";
    auto read = std::make_shared<EMLEmailAsset>(
        std::make_shared<std::vector<uint8_t>>(signedMessage.begin(), signedMessage.end()), IAsset::ReadFlag);
    EXPECT_EQ(inbox->UpdateAsset(read, nullptr, nullptr, logger, "").status, 0) << logger->All();

    const std::string state = State();
    VelmoorTest::TempDir work;
    const auto original = work.WriteFile("original.eml", signedMessage);
    const auto stateFile = work.WriteFile("state.json", state);
    // Python's email package compares what the server got with the original.
    const std::string script =
        "import base64,email,json,sys\n"
        "state=json.load(open(sys.argv[1]))\n"
        "restored=[v for v in state['items'].values() if v['subject']=='restored']\n"
        "assert len(restored)==1, restored\n"
        "item=restored[0]\n"
        "sent=email.message_from_bytes(base64.b64decode(item['mime']))\n"
        "orig=email.message_from_bytes(open(sys.argv[2],'rb').read())\n"
        "a=[p for p in sent.walk()]; b=[p for p in orig.walk()]\n"
        "assert len(a)==len(b)\n"
        "assert a[1]['Content-Transfer-Encoding'].lower()=='base64', a[1]['Content-Transfer-Encoding']\n"
        "assert a[1].get_payload(decode=True)==b[1].get_payload(decode=True)\n"
        "assert a[2].as_bytes()==b[2].as_bytes() or a[2].get_payload(0).as_string()==b[2].get_payload(0).as_string()\n"
        "assert a[3]['Content-Transfer-Encoding']=='7bit'\n"
        "ext=item['extended']\n"
        "assert ext['3591']['value']=='1' and ext['3591']['type']=='Integer', ext\n"
        "assert ext['3590']['value']=='2021-03-16T08:00:05Z' and ext['3590']['type']=='SystemTime', ext\n"
        "print('ok')\n";
    const auto scriptFile = work.WriteFile("check.py", script);
    VelmoorTest::ChildProcess python({"/usr/bin/python3", scriptFile.string(), stateFile.string(), original.string()});
    std::string line, all;
    while (python.ReadLine(line))
        all += line + "\n";
    EXPECT_EQ(all, "ok\n") << state;

    // An unread message is restored unread.
    auto unread = std::make_shared<EMLEmailAsset>(
        std::make_shared<std::vector<uint8_t>>(signedMessage.begin(), signedMessage.end()), 0);
    EXPECT_EQ(inbox->UpdateAsset(unread, nullptr, nullptr, logger, "").status, 0);
    EXPECT_NE(State().find("\"3591\": {\"set\": \"00020328-0000-0000-c000-000000000046\", \"type\": \"Integer\", "
                           "\"value\": \"0\"}"),
              std::string::npos);

    // Not an e-mail: refused with status 1.
    std::vector<Delivered> delivered;
    ASSERT_EQ(Walk(Folder(store, "AAMkCon"), 1, logger, delivered), 0);
    ASSERT_EQ(delivered.size(), 1u);
    logger->lines.clear();
    EXPECT_EQ(inbox->UpdateAsset(delivered[0].asset, nullptr, nullptr, logger, "").status, 1);
    EXPECT_EQ(logger->lines.back().rfind("[Error] Can not copy following item as it is not an email:\n", 0), 0u);

    std::shared_ptr<IAssetFolderMutable> created;
    EXPECT_EQ(inbox->CreateAssetFolder(u"Restored", 6, "", nullptr, logger, created), 0) << logger->All();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetFolderType(), 6);
    std::shared_ptr<IAssetFolderMutable> again;
    EXPECT_EQ(inbox->CreateAssetFolder(u"Restored", 6, "", nullptr, logger, again), 0);
    EXPECT_EQ(again, created);
    EXPECT_EQ(inbox->CreateAssetFolder(u"", 4, "", nullptr, logger, again), 2);
    EXPECT_NE(State().find("\"name\": \"Restored\", \"class\": \"IPF.Task\""), std::string::npos);

    EXPECT_EQ(inbox->DeleteAssetResult("AAMkItem000001", nullptr, logger), 0);
    EXPECT_EQ(inbox->DeleteAssetResult("AAMkItem000001", nullptr, logger), 0);
    EXPECT_NE(State().find("{\"item\": \"AAMkItem000001\", \"type\": \"HardDelete\"}"), std::string::npos);
}

}  // namespace

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::LineLogger;

class EWSFolderState : public VelmoorTest::EWSStoreTest {};

// Renaming a folder's id moves its change list with its sync state, so the next run is neither a
// full resynchronisation nor blind to the known items; resets start a folder over.
TEST_F(EWSFolderState, RenamedFoldersKeepTheirChangeListAndResetsStartOver)
{
    StartStandIn({"--messages", "2"});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto inbox = Folder(store, "AAMkInbox");
    EXPECT_EQ(inbox->UpdateNewAssetStatus("", nullptr, logger, 0), 0);
    EXPECT_EQ(VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox"),
              (std::vector<std::string>{"AAMkItem000001:1", "AAMkItem000002:1"}));

    EXPECT_EQ(store->MigrateFolderStateTable({{"AAMkInbox", "AAMkRenamed"}}), 0);
    EXPECT_TRUE(VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox").empty());
    EXPECT_EQ(VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkRenamed").size(), 2u);
    EXPECT_EQ(store->MigrateFolderStateTable({{"AAMkRenamed", "AAMkInbox"}}), 0);

    EXPECT_EQ(inbox->UpdateNewAssetStatus("", nullptr, logger, 1), 0);
    EXPECT_TRUE(VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox").empty());
    EXPECT_EQ(inbox->UpdateNewAssetStatus("", nullptr, logger, 0), 0);
    EXPECT_EQ(store->ResetFolderSyncState(""), 0);
    EXPECT_TRUE(VelmoorTest::ChangeListRows(DatabaseFile(), "AAMkInbox").empty());
}

// The stand-in holds its answer back until the client closes the connection: the request ends
// because the cancel broke it off, not because the answer came.
TEST_F(EWSFolderState, CancellingDuringATransferEndsTheRunQuietly)
{
    StartStandIn();
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto cancel = std::make_shared<VelmoorTest::CancelSwitch>();
    Control(R"({"hold": 60})");
    std::atomic<bool> seenWaiting{false};
    std::thread canceller([this, cancel, &seenWaiting] {
        seenWaiting = VelmoorTest::WaitFor([&] { return HeldAnswer() == "waiting"; }, std::chrono::seconds(60));
        cancel->Cancel();
    });
    logger->lines.clear();
    const EWSRequestResult result = store->RunServiceRequest(
        cancel, logger,
        [](EWSServicePtr service) {
            service->get_folder(ews::folder_id("AAMkInbox"), ews::base_shape::id_only);
            return 0;
        },
        true);
    canceller.join();
    ASSERT_TRUE(seenWaiting) << "the request never reached the stand-in";
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(logger->lines.empty()) << logger->All();
    EXPECT_TRUE(VelmoorTest::WaitFor([&] { return HeldAnswer() != "waiting"; }, std::chrono::seconds(60)));
    EXPECT_EQ(HeldAnswer(), "closed");
    Control(R"({"release": true})");
}

}  // namespace
