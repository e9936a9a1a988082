/*
 * Decides whether edited profile settings may be saved, and trims typed names. The checks run in a
 * fixed order and the first that applies sets the outcome; an empty result means no objection.
 */
#include "ui/settings/ProfileSaveCheck.h"

#include "core/types/SourceTypePredicates.h"

namespace VMRAppCommon {

namespace {

ProfileSaveCheck Refuse(const char* message)
{
    return {ProfileSaveOutcome::Refused, message};
}

}  // namespace

ProfileSaveCheck CheckProfileSave(const ProfileSaveInput& input)
{
    if (!input.archived) {
        // An existing profile that keeps its name skips both name checks.
        const bool unchanged = !input.isNewProfile && input.currentName == input.editedName;
        if (!unchanged) {
            if (input.editedName.empty())
                return Refuse(kEmptyNameMessage);
            if (input.nameTaken && input.nameTaken(input.editedName))
                return Refuse(kTakenNameMessage);
        }
    }
    // A weekly schedule without a day would never run while the window says backups happen.
    if (IsWeeklyWithoutDays(input.schedule))
        return Refuse(kNoWeekdayMessage);
    if (IsIntervalOfNoLength(input.schedule))
        return Refuse(kNoIntervalMessage);
    // The remaining checks concern creation only.
    if (!input.isNewProfile)
        return {};
    if (input.securityMode == 1 && !input.appSecurityConfigured)
        return {ProfileSaveOutcome::SecuritySetupNeeded, kSecuritySetupMessage};
    if (!input.hasBackupStore)
        return Refuse(kNoStorageMessage);
    if (!DraveneCommon::IsIMAPSourceType(input.sourceType))
        return {};
    // Comes last, so the question is asked only once nothing else stands in the way.
    return {ProfileSaveOutcome::AskBackupStart, kBackupStartQuestion};
}

std::string TrimProfileName(const std::string& typed)
{
    static constexpr const char* kBlanks = " \t\n\v\f\r";
    const auto last = typed.find_last_not_of(kBlanks);
    // Text of blanks only must leave here: substr below would throw on npos.
    if (last == std::string::npos)
        return {};
    // For "  ab " last is 3, leaving "  ab"; the first non-blank is at 2, giving "ab".
    return typed.substr(0, last + 1).substr(typed.find_first_not_of(kBlanks));
}

}  // namespace VMRAppCommon
