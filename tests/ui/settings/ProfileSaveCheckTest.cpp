// "Save" in the profile settings window: the name checks, the weekly schedule without a day, and
// for a new profile the security, storage and backup-start questions, in the order they apply.
#include "ui/settings/ProfileSaveCheck.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VMRAppCommon;

constexpr int kIMAP = 19;
constexpr int kEWS = 41;
constexpr int kMBOX = 5;

// A profile manager holding "Work" and "Home"; its look-up ignores case, like the stored one.
struct Names {
    std::vector<std::string> asked;
    std::function<bool(const std::string&)> Lookup()
    {
        return [this](const std::string& name) {
            asked.push_back(name);
            std::string lower;
            for (char c : name)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lower == "work" || lower == "home";
        };
    }
};

TEST(ProfileSaveCheck, NamesOfAnExistingProfile)
{
    const struct {
        const char* current;
        const char* edited;
        bool archived;
        ProfileSaveOutcome outcome;
        const char* message;
        bool lookedUp;
    } rows[] = {
        // Unchanged: accepted without asking the manager, although the name is "taken" by itself.
        {"Work", "Work", false, ProfileSaveOutcome::Accepted, "", false},
        // Only the case differs: the manager is asked and finds the profile itself.
        {"Work", "WORK", false, ProfileSaveOutcome::Refused, kTakenNameMessage, true},
        {"Work", "Home", false, ProfileSaveOutcome::Refused, kTakenNameMessage, true},
        {"Work", "", false, ProfileSaveOutcome::Refused, kEmptyNameMessage, false},
        {"Work", "Office", false, ProfileSaveOutcome::Accepted, "", true},
        // An archived profile's name is fixed and not checked.
        {"Work", "", true, ProfileSaveOutcome::Accepted, "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.edited);
        Names names;
        ProfileSaveInput input;
        input.currentName = row.current;
        input.editedName = row.edited;
        input.archived = row.archived;
        input.nameTaken = names.Lookup();
        const auto check = CheckProfileSave(input);
        EXPECT_EQ(check.outcome, row.outcome);
        EXPECT_EQ(check.message, row.message);
        EXPECT_EQ(!names.asked.empty(), row.lookedUp);
        if (row.lookedUp) {
            EXPECT_EQ(names.asked, std::vector<std::string> {row.edited});
        }
    }
    EXPECT_EQ(std::string(kTakenNameMessage),
              "Provile name is already used for another profile. Please provide a new name.");
}

TEST(ProfileSaveCheck, NewProfileQuestionsInOrder)
{
    const struct {
        const char* name;
        int securityMode;
        bool secured;
        bool store;
        int sourceType;
        ProfileSaveOutcome outcome;
        const char* message;
    } rows[] = {
        {"", 1, false, false, kIMAP, ProfileSaveOutcome::Refused, kEmptyNameMessage},
        {"home", 1, false, false, kIMAP, ProfileSaveOutcome::Refused, kTakenNameMessage},
        {"Mail", 1, false, false, kIMAP, ProfileSaveOutcome::SecuritySetupNeeded, kSecuritySetupMessage},
        {"Mail", 1, true, false, kIMAP, ProfileSaveOutcome::Refused, kNoStorageMessage},
        {"Mail", 0, false, false, kIMAP, ProfileSaveOutcome::Refused, kNoStorageMessage},
        {"Mail", 0, false, true, kMBOX, ProfileSaveOutcome::Accepted, ""},
        // Exchange is a server source but not of the IMAP family: no question.
        {"Mail", 0, false, true, kEWS, ProfileSaveOutcome::Accepted, ""},
        {"Mail", 1, true, true, kIMAP, ProfileSaveOutcome::AskBackupStart, kBackupStartQuestion},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.sourceType));
        Names names;
        ProfileSaveInput input;
        input.isNewProfile = true;
        // A new profile's name is always checked, even when it equals the proposed one.
        input.currentName = row.name;
        input.editedName = row.name;
        input.nameTaken = names.Lookup();
        input.securityMode = row.securityMode;
        input.appSecurityConfigured = row.secured;
        input.hasBackupStore = row.store;
        input.sourceType = row.sourceType;
        const auto check = CheckProfileSave(input);
        EXPECT_EQ(check.outcome, row.outcome);
        EXPECT_EQ(check.message, row.message);
    }
}

TEST(ProfileSaveCheck, AWeeklyScheduleWithoutADayIsRefusedAfterTheName)
{
    ProfileSaveInput input;
    input.currentName = "Work";
    input.editedName = "Work";
    input.schedule.backupSchedule = 2;
    input.schedule.recurringMode = 2;
    auto check = CheckProfileSave(input);
    EXPECT_EQ(check.outcome, ProfileSaveOutcome::Refused);
    EXPECT_EQ(check.message, "Please select at least one day for the weekly backup.");
    input.editedName = "";
    EXPECT_EQ(CheckProfileSave(input).message, kEmptyNameMessage);
    input.editedName = "Work";
    input.schedule.scheduleDays = 0x02;
    EXPECT_EQ(CheckProfileSave(input).outcome, ProfileSaveOutcome::Accepted);
}

TEST(ProfileSaveCheck, NamesAreTrimmedAsTyped)
{
    const struct {
        const char* typed;
        const char* kept;
    } rows[] = {
        {"  Work  ", "Work"}, {"\tWork\r\n", "Work"}, {"My  Work", "My  Work"},
        {"   ", ""},          {"", ""},               {"\xC2\xA0Work", "\xC2\xA0Work"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TrimProfileName(row.typed), row.kept) << row.typed;
}

}  // namespace
