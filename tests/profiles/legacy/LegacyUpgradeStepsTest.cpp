// Which upgrade steps a legacy profile takes for each schema version earlier programs left behind,
// seen through the profile log: the database written by the independent Python writer, loaded and
// upgraded with a real view cache and a real archive collection, and the log compared line by line
// (only the lines of the steps that version needs, in their order) together with the moment the
// current schema version is written: after every step, before the closing lines.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace LegacyUpgradeStepsTest {

using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;
using Lines = std::vector<std::string>;

constexpr const char* kUpgradePython = "/usr/bin/python3";
// The stores the writer lists, by uid.
constexpr const char* kStepsSource = "0d3c2b1a-0000-4000-8000-000000000001";
constexpr const char* kStepsBackup = "0d3c2b1a-0000-4000-8000-000000000002";
constexpr const char* kStepsPreview = "0d3c2b1a-0000-4000-8000-000000000003";

class StepsProfile : public VMRLegacyProfile {
public:
    using VMRLegacyProfile::VMRLegacyProfile;
    auto& StoreRows() { return stores; }
    void ClearFlagWord() { flags = 0; }
    sqlite3* Database() const { return database; }
};

// The lines of the profile log without its byte-order mark and the lines' time stamps; a line
// break inside an entry ends a line too, and the empty lines that leaves are dropped.
Lines ProfileLogLines(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return {};
    const std::string text = VelmoorTest::ReadFile(file);
    Lines lines;
    size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const size_t tab = line.find('\t'); tab != std::string::npos)
            line.erase(0, tab + 1);
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Statements run on the profile's database while it upgrades: how many log lines there were each
// time the schema version was written.
struct SchemaWrites {
    std::filesystem::path log;
    std::vector<size_t> linesBefore;
};

int TraceSchemaWrite(unsigned kind, void* context, void*, void* sql)
{
    auto* writes = static_cast<SchemaWrites*>(context);
    const char* text = static_cast<const char*>(sql);
    if (kind == SQLITE_TRACE_STMT && text != nullptr && std::string(text).find("INTO DBSchemaInfo") != std::string::npos)
        writes->linesBefore.push_back(ProfileLogLines(writes->log).size());
    return 0;
}

// A source of the kind whose old profiles lack partial-item marks (as Thunderbird's store): it
// notes how many log lines there were when the partial-item walk asked it for a folder and when
// the sync-state rebuild asked it for its root. Neither step writes a line of its own.
class PartialSourceDouble : public ProfileEngineTest::ScriptedStore {
public:
    explicit PartialSourceDouble(std::filesystem::path log) : ScriptedStore(u"source"), log_(std::move(log)) {}
    bool NeedsFolderRemapOnUpgrade() override { return true; }
    std::shared_ptr<IAssetFolderMutable> GetFolderMutableById(const std::string&) override
    {
        Note("partial items");
        return nullptr;
    }
    std::shared_ptr<IAssetFolder> GetRootFolder(int kind) override
    {
        Note("sync state");
        return ScriptedStore::GetRootFolder(kind);
    }
    std::vector<std::string> steps;

private:
    void Note(const std::string& step);
    std::filesystem::path log_;
};

// The log lines of each step, as the upgrade writes them.
const std::string kEquals(80, '=');
const std::string kDashes(80, '-');
// Loading below 180425: the roles rewritten (the writer's older backup role 3 becomes 1).
const Lines kRoleLines = {"Updating store roles: ", "0", "0;1;2;"};
const Lines kUpgradeStart = {kEquals, "Upgrading profile.", "Upgrading Archive Store:Backup",
                             "Archive store updated successfully."};
const Lines kReIndexLines = {kEquals, "Re-indexing: Building Profile View Cache.", kEquals,
                             "Operation completed successfully.", kDashes};
const Lines kFinished = {kDashes, "Upgrade profile finished. Result: 0", kDashes};

Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct StepsCase {
    const char* name;
    int version;
    int lastStatus;  // the stored "Profile_Last_Status"
    bool loads;
    Lines log;       // the whole profile log after loading and one upgrade
    int schemaAfter;
    bool partialSource = false;    // a Thunderbird source store that needs partial-item marks
    Lines sourceSteps = {};        // what the upgrade asked of it, with the log lines before
    bool detached = false;         // the profile no longer follows its source
};

void PrintTo(const StepsCase& c, std::ostream* out)
{
    *out << c.name;
}

// The walk asks once per folder: repeated asks of one step at one point of the log count once.
void PartialSourceDouble::Note(const std::string& step)
{
    const std::string entry = step + " after " + std::to_string(ProfileLogLines(log_).size()) + " lines";
    if (steps.empty() || steps.back() != entry)
        steps.push_back(entry);
}

const Lines kRebuild = Join({{"Rebuilding view cache as a part of upgrade."}, kReIndexLines});

const StepsCase kStepsCases[] = {
    // No schema table at all: every step, the full re-index last.
    {"NoSchemaTable", -1, 0, true, Join({kRoleLines, kUpgradeStart, kRebuild, kFinished}), 220530},
    {"Version160710", 160710, 0, true, Join({kRoleLines, kUpgradeStart, kRebuild, kFinished}), 220530},
    {"Version170222", 170222, 0, true, Join({kRoleLines, kUpgradeStart, kRebuild, kFinished}), 220530},
    // The last version whose view cache is rebuilt.
    {"Version170614", 170614, 0, true, Join({kRoleLines, kUpgradeStart, kRebuild, kFinished}), 220530},
    // The last version whose roles are rewritten; no re-index.
    {"Version180424", 180424, 0, true, Join({kRoleLines, kUpgradeStart, kFinished}), 220530},
    // An interrupted re-index is resumed after the stores are open, before the closing lines.
    {"Version180424Reindexing", 180424, 1, true, Join({kRoleLines, kUpgradeStart, kReIndexLines, kFinished}),
     220530},
    // Below 170223 a Thunderbird source has its items marked partial and its sync state rebuilt,
    // both after the stores are open and before the view cache is rebuilt.
    {"Version170222Thunderbird", 170222, 0, true, Join({kRoleLines, kUpgradeStart, kRebuild, kFinished}), 220530,
     true, {"partial items after 7 lines", "sync state after 7 lines"}},
    // A profile detached from its source has no sync state to rebuild: the upgrade goes on
    // without it instead of failing at every start.
    {"Version170222ThunderbirdDetached", 170222, 0, true, Join({kRoleLines, kUpgradeStart, kRebuild, kFinished}),
     220530, true, {"partial items after 7 lines"}, true},
    // From 170223 on neither; the view cache is still rebuilt.
    {"Version170614Thunderbird", 170614, 0, true, Join({kRoleLines, kUpgradeStart, kRebuild, kFinished}), 220530,
     true, {}},
    // Current: nothing to do, nothing written.
    {"Version220530", 220530, 0, true, {}, 220530},
    // Current but an upgrade was not finished: only the steps that do not depend on the version.
    {"Version220530Unfinished", 220530, 6, true, Join({kUpgradeStart, kFinished}), 220530},
    // Too new: refused with its reason before anything is written.
    {"Version220531", 220531, 0, false,
     {"Cannot load profile, it was created with the newer version than current"}, 220531},
};

class LegacyUpgradeSteps : public ::testing::TestWithParam<StepsCase> {
protected:
    void SetUp() override
    {
        if (!VelmoorTest::RunCommand({kUpgradePython, "-c", "import sqlite3"}))
            GTEST_SKIP() << "python3 with sqlite3 is not installed";
        folder = dir / "Profile-1";
        std::filesystem::create_directories(folder);
        file = (folder / "orvane.profile").string();
    }
    void TearDown() override
    {
        if (profile)
            profile->Terminate();
        if (preview)
            preview->CloseStore(nullptr, nullptr);
        if (collection)
            collection->CloseStore(nullptr, nullptr);
    }
    int StoredVersion()
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        const int32_t version = DraveneCommon::ReadDBSchemaVersion(db);
        sqlite3_close(db);
        return version;
    }

    VelmoorTest::TempDir dir;
    std::filesystem::path folder;
    std::string file;
    std::shared_ptr<StepsProfile> profile;
    ViewCacheTest::CacheFolder cacheFolder;
    ArchiveCollectionTest::CollectionFolder collectionFolder;
    std::shared_ptr<DVViewCacheAssetStore> preview;
    std::shared_ptr<ArchiveCollectionStore> collection;
};

TEST_P(LegacyUpgradeSteps, TheLogHoldsTheStepsOfThatVersionAndTheVersionIsWrittenLast)
{
    const StepsCase& c = GetParam();
    ASSERT_TRUE(VelmoorTest::RunCommand({kUpgradePython, VELMOOR_LEGACY_PROFILE_SCRIPT, "make", file,
                                         std::to_string(c.version), std::to_string(c.lastStatus)}));
    const std::string before = VelmoorTest::ReadFile(file);
    profile = std::make_shared<StepsProfile>(u"Old Mail", "legacy-uid", DraveneStringUtilities::UTF8ToWide(file), 0);
    const std::filesystem::path log = folder / "orvane.profile.log";
    if (!c.loads) {
        EXPECT_EQ(profile->Initialize(), OperationFailed);
        profile->Terminate();
        profile.reset();
        EXPECT_EQ(ProfileLogLines(log), c.log);
        EXPECT_EQ(VelmoorTest::ReadFile(file), before);
        EXPECT_EQ(StoredVersion(), c.schemaAfter);
        return;
    }
    ASSERT_EQ(profile->Initialize(), OperationSuccess);

    cacheFolder.Seed("");
    preview = cacheFolder.Make();
    collection = collectionFolder.Make({collectionFolder.Member(ArchiveCollectionTest::kMemberA)});
    ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
    ASSERT_FALSE(collection->NeedsReindex());
    auto& rows = profile->StoreRows();
    rows.at(kStepsPreview)->store = preview;
    rows.at(kStepsBackup)->store = collection;
    std::shared_ptr<PartialSourceDouble> source;
    if (c.partialSource) {
        source = std::make_shared<PartialSourceDouble>(log);
        rows.at(kStepsSource)->store = source;
        rows.at(kStepsSource)->storeType = 3;
        if (!c.detached)
            profile->ClearFlagWord();  // the writer's word has every bit set, the detached source's too
    } else {
        rows.at(kStepsSource)->store = nullptr;
    }

    SchemaWrites writes {log, {}};
    sqlite3_trace_v2(profile->Database(), SQLITE_TRACE_STMT, &TraceSchemaWrite, &writes);
    EXPECT_EQ(profile->UpgradeProfile(), OperationSuccess);
    const Lines lines = ProfileLogLines(log);
    EXPECT_EQ(lines, c.log);
    // Written once, after the last step's lines and before the closing ones; never when nothing ran.
    if (c.log.empty()) {
        EXPECT_TRUE(writes.linesBefore.empty());
    } else {
        EXPECT_EQ(writes.linesBefore, std::vector<size_t>({c.log.size() - kFinished.size()}));
    }
    EXPECT_EQ(StoredVersion(), c.schemaAfter);
    if (source) {
        EXPECT_EQ(source->steps, c.sourceSteps);
    }
    if (!c.log.empty()) {
        EXPECT_EQ(profile->GetStatus(), ProfileReady);
    }

    // Done: unless an upgrade is still marked unfinished, the next start finds nothing to do.
    if (c.lastStatus != ProfileUpgradeRequired) {
        EXPECT_EQ(profile->UpgradeProfile(), OperationSuccess);
        EXPECT_EQ(ProfileLogLines(log), lines);
    }
    sqlite3_trace_v2(profile->Database(), 0, nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(SchemaVersions, LegacyUpgradeSteps, ::testing::ValuesIn(kStepsCases),
                         [](const ::testing::TestParamInfo<StepsCase>& info) { return std::string(info.param.name); });

}  // namespace LegacyUpgradeStepsTest
