// One agent with backup profiles whose view caches hold real message files, and asset tasks made
// over a temporary data folder.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "tasks/AssetDeleteTask.h"
#include "tasks/AssetRestoreTask.h"
#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"

namespace VelmoorTaskTest {

// Pairs a fake profile with the view cache store registered in it, so that a test can add folders
// to the cache and still query the profile.
struct BackupProfile {
    std::shared_ptr<FakeProfile> profile;
    std::shared_ptr<FakeViewCacheStore> viewCache;
};

class AssetTaskFixture : public ::testing::Test {
protected:
    // Uses `installed`, which works because that member is declared before `agent` and is
    // therefore constructed first.
    AssetTaskFixture() : agent(installed.agents->AddAgent("agent-1")) {}

    BackupProfile AddProfile(const std::string& uid, const std::u16string& name)
    {
        BackupProfile backup {std::make_shared<FakeProfile>(uid, name), FakeViewCacheStore::Make()};
        backup.profile->AddStore(VMRAppCommon::TaskViewCacheStoreRole, backup.viewCache);
        agent->AddProfile(backup.profile);
        return backup;
    }

    // A small message whose subject and Message-ID carry the name.
    std::filesystem::path Message(const std::string& name, const std::string& extraHeaders = {})
    {
        // `extraHeaders` goes in the middle of the header block, so each header passed must end
        // with its own CRLF. Calling again with the same name rewrites the same file.
        const std::string text = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: " + name +
                                 "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + name +
                                 "@example.org>\r\n" + extraHeaders + "MIME-Version: 1.0\r\nContent-Type: text/plain; "
                                 "charset=us-ascii\r\n\r\nBody of " + name + ".\r\n";
        std::filesystem::create_directories(temp / "backup");
        return temp.WriteFile("backup/" + name + ".eml", text);
    }

    template <class Task>
    std::shared_ptr<Task> MakeTask(const std::string& name = "task")
    {
        const auto folder = temp / name;
        std::filesystem::create_directories(folder);
        // The counter supplies the last digit of the id, so the id keeps its usual length for up
        // to nine tasks per test. Tasks given the same name share one folder.
        auto task = std::make_shared<Task>(std::string("class"), "00000000-0000-4000-8000-00000000000" + std::to_string(++made_),
                                           L"title", nullptr, 0, DVPlatform::FromHostPath(folder.string()));
        EXPECT_EQ(task->Open(), 0);
        return task;
    }

    // Status per track id, "track=status", in track-id order.
    static std::vector<std::string> Statuses(sqlite3* db)
    {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        // Rows read like F1/t1=1, with the folder uid in front, sorted by folder first. If the
        // statement cannot be prepared, stepping it yields no row and the result is empty.
        sqlite3_prepare_v2(db, "SELECT FOLDERUID || '/' || ASSETTRACKID || '=' || STATUS FROM AssetList ORDER BY "
                               "FOLDERUID, ASSETTRACKID;", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return rows;
    }

    VelmoorTest::TempDir temp;
    InstalledAgents installed;
    std::shared_ptr<FakeAgent> agent;

private:
    int made_ = 0;
};

}  // namespace VelmoorTaskTest
