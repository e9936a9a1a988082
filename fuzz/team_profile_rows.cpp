// The team profile's row readers given rows of random column names and texts, as a damaged or
// foreign profile database would hand them over: each answers 0 or 1 and never lets an exception
// out (SQLite calls them through C frames).
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "profiles/team/ProfileDatabase.h"
#include "profiles/team/VMRTeamProfile.h"

using VMRAppCommon::VMRTeamProfile;

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const char* const kColumnNames[] = {
    "ROWID",     "AGENTUID",  "PROFILENAME", "PROFILEUID", "PROFILETYPE",    "SOURCEINFO", "SOURCETYPE",
    "LASTSTATUS", "SCHEDULEINFO", "AUTOBACKUPNEWFOLDERS", "FLAGS", "PROFILEDATADIRNAME", "STORENAME",
    "STOREUID",  "STORETYPE", "STOREROLE",   "SPACELOCATIONS", "MSPCONFIGURATION", "CODEPAGE", "LOCATIONUID",
    "SPACEUID",  "PATH",      "MAXSIZE",     "STATUS",     "REPLICATIONMODEOVERRIDE", "flags", "OTHER",
};
constexpr size_t kColumnCount = sizeof(kColumnNames) / sizeof(kColumnNames[0]);

sqlite3* Database()
{
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        VMRAppCommon::CreateProfileDatabaseTables(opened);
        return opened;
    }();
    return db;
}

// A row may mark the profile for deletion; the fuzzer never removes anything on disk.
class ReadOnlyProfile : public VMRTeamProfile {
public:
    using VMRTeamProfile::VMRTeamProfile;
    ~ReadOnlyProfile() override { flags = 0; }
};

}  // namespace

// Input: a reader selector byte, then columns, each a name byte and a text ended by '\0' (a text
// that begins with '\x01' stands for NULL).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    if (size == 0)
        return 0;
    std::vector<std::string> texts;
    std::vector<bool> nulls;
    std::vector<char*> names;
    size_t at = 1;
    while (at < size && names.size() < 64) {
        names.push_back(const_cast<char*>(kColumnNames[data[at++] % kColumnCount]));
        std::string text;
        while (at < size && data[at] != 0)
            text.push_back(static_cast<char>(data[at++]));
        ++at;
        nulls.push_back(!text.empty() && text[0] == '\x01');
        texts.push_back(std::move(text));
    }
    std::vector<char*> values;
    for (size_t i = 0; i < texts.size(); ++i)
        values.push_back(nulls[i] ? nullptr : texts[i].data());

    auto profile = std::make_shared<ReadOnlyProfile>(Database(), 1, u"\\agent", false);
    int (*readers[])(void*, int, char**, char**) = {&VMRTeamProfile::ProfileInfoReadingCallback,
                                                    &VMRTeamProfile::SpaceLocationsReadingCallback,
                                                    &VMRTeamProfile::StoreInfoReadingCallback};
    int answer = -1;
    try {
        answer = readers[data[0] % 3](profile.get(), static_cast<int>(names.size()), values.data(), names.data());
    } catch (...) {
        Require(false);
    }
    Require(answer == 0 || answer == 1);
    Require(answer == 0 || profile->HadReadError());
    return 0;
}
