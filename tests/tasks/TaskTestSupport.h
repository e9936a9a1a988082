// A tasks folder in a fresh temporary folder, a manager over its database, and reads of the
// database and the task logs as the tests check them.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"

namespace VelmoorTaskTest {

class TaskFolder {
public:
    TaskFolder() : tasks(temp / "com.orvane.apptasks") { std::filesystem::create_directories(tasks); }

    std::u16string TasksFolder() const { return DVPlatform::FromHostPath(tasks.string()); }
    std::u16string DatabasePath() const { return DVPlatform::FromHostPath((tasks / "orvane.tasks").string()); }
    std::filesystem::path LogOf(const std::string& taskId) const { return tasks / taskId / "task.log"; }

    std::shared_ptr<TestTaskManager> OpenManager() const
    {
        auto manager = std::make_shared<TestTaskManager>();
        if (manager->OpenFile(DatabasePath(), TasksFolder()) != 0)
            return nullptr;
        return manager;
    }

    // Runs SQL on the task database through a connection of its own.
    void Exec(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open((tasks / "orvane.tasks").string().c_str(), &db);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // The first column of each row, NULL as "NULL".
    std::vector<std::string> Query(const std::string& sql) const
    {
        std::vector<std::string> values;
        sqlite3* db = nullptr;
        sqlite3_open((tasks / "orvane.tasks").string().c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return values;
    }

    VelmoorTest::TempDir temp;
    std::filesystem::path tasks;
};

}  // namespace VelmoorTaskTest
