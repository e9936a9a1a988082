#include "ui/dashboard/ProfileCommandPages.h"

#include "ui/dashboard/ProfileKeyExport.h"
#include "ui/framework/MessageModels.h"

namespace VMRAppCommon {

namespace {

constexpr char kPageTrashIcon[] = "qrc:/Common/Resources/trash_red_64.png";
constexpr char kPageErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kPageSuccessIcon[] = "qrc:/Common/Resources/success_64.png";
constexpr int kDeleteDelaySeconds = 5;
constexpr char kDeleteOnlyText[] =
    "Deleting the profile will not delete (*.vlm) profile data. Are you sure you want to delete it ?";
constexpr char kDeleteOrArchiveText[] =
    "Click on \"Archive\" button to archive this profile. An archived profile will no longer participate in backup "
    "process, allowing you to preserve your data for future reference.\n\n\nIf you want to remove this profile from "
    "backup immediately then please click on \"Delete\" button. Deleting the profile will not delete (*.vlm) profile "
    "data.";
constexpr char kDeleteOneText[] =
    "Deleting the profile will not delete (*.vlm) profile data, are you sure you want to delete your profile ?";
constexpr char kDeleteManyText[] =
    "Deleting a profile will not delete (*.vlm) profile data, are you sure you want to delete selected profiles ?";
constexpr char kSetupSecurityText[] =
    "You have chosen to unlock an encrypted profile so you must setup App Level Security before proceeding. This "
    "action is required only once.";
constexpr char kUnlockPrompt[] = "Please provide the profile key to unlock the profile.";
constexpr char kUnlockFailed[] = "Unable to unlock profile with the provided key.";

}  // namespace

std::shared_ptr<SingleMessageViewModel> MakeDeleteConfirmation(bool offerArchive)
{
    auto page = MakeViewModel<SingleMessageViewModel>(offerArchive ? kDeleteOrArchiveText : kDeleteOnlyText,
                                                      kPageTrashIcon);
    page->SetActionDelay(kDeleteDelaySeconds);
    return page;
}

std::shared_ptr<SingleMessageViewModel> MakeSelectionDeleteConfirmation(size_t count)
{
    auto page = MakeViewModel<SingleMessageViewModel>(count == 1 ? kDeleteOneText : kDeleteManyText, kPageTrashIcon);
    page->SetActionDelay(kDeleteDelaySeconds);
    return page;
}

std::shared_ptr<SingleMessageViewModel> MakeSecuritySetupMessage()
{
    return MakeViewModel<SingleMessageViewModel>(kSetupSecurityText, "");
}

std::shared_ptr<SingleMessageViewModel> MakeUnlockPrompt()
{
    return MakeViewModel<SingleMessageViewModel>(kUnlockPrompt, "qrc:/Common/Resources/lock_open_64.png");
}

std::shared_ptr<SingleMessageViewModel> MakeUnlockError()
{
    return MakeViewModel<SingleMessageViewModel>(kUnlockFailed, kPageErrorIcon);
}

std::shared_ptr<SingleMessageViewModel> MakeKeyExportResult(KeyExportResult result, const std::string& hostPath,
                                                            const std::string& why)
{
    return MakeViewModel<SingleMessageViewModel>(KeyExportMessage(result, hostPath, why),
                                                 result == KeyExportResult::Saved ? kPageSuccessIcon : kPageErrorIcon);
}

}  // namespace VMRAppCommon
