// The message pages of the profile list's commands: the delete confirmations, the unlock prompt
// and its error, and the key export's result. Their buttons' actions are set by the commands.
#pragma once

#include <memory>
#include <string>

class SingleMessageViewModel;

namespace VMRAppCommon {

enum class KeyExportResult;

// One profile: "Archive" is offered beside "Delete" for an active backup profile; "Delete" waits
// five seconds.
std::shared_ptr<SingleMessageViewModel> MakeDeleteConfirmation(bool offerArchive);
// Several selected profiles (or one of a selection); "Delete" only, after the same wait.
std::shared_ptr<SingleMessageViewModel> MakeSelectionDeleteConfirmation(size_t count);
std::shared_ptr<SingleMessageViewModel> MakeSecuritySetupMessage();
std::shared_ptr<SingleMessageViewModel> MakeUnlockPrompt();
std::shared_ptr<SingleMessageViewModel> MakeUnlockError();
std::shared_ptr<SingleMessageViewModel> MakeKeyExportResult(KeyExportResult result, const std::string& hostPath,
                                                            const std::string& why);

}  // namespace VMRAppCommon
