// The pieces of a restore into a server account that need no view: the accounts offered, the
// account entered by the user as the restore task will read it, the name proposed for the new
// receiving folder, and the creation of the folders the user added in the picker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/types/OperationResultCode.h"
#include "ui/framework/SelectionViewModel.h"

class DVFolderSelectModel;

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
class ServerConfiguration;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRProfile;

extern const char* const kRestorePrefix;
extern const char* const kRestoreUploadKey;
extern const char* const kRestoreAccountElement;

// The secure-storage service of an account of that server type; empty when restores into such
// an account are not offered.
std::string RestoreServiceName(int serverType);

// The mail domains of Microsoft's consumer mail service (setting
// "com.orvane.restore.consumermaildomains", comma-separated; two domains when unset).
std::vector<std::string> ConsumerMailDomains();

// Exchange accounts of a consumer mail domain are of type 43, others 42; any other type stays.
int RestoreAccountType(int serverType, const std::string& userName);

// The account entry's completion: refuses a type without a service (2), otherwise writes the
// password to secure storage under the account's key, stores the key in the configuration,
// corrects the Exchange type and gives the account XML.
DraveneCommon::OperationResultCode AcceptRestoreAccount(DraveneMIMEEngineCommon::ServerConfiguration& configuration,
                                                        const std::string& userName, const std::string& password,
                                                        std::string& accountXML);

// The user name in the configuration's credential key.
std::string RestoreAccountUserName(const DraveneMIMEEngineCommon::ServerConfiguration& configuration);

// One row for the account of each server backup among the profiles (in their order), then the
// row of another account.
std::vector<SelectionItemInfo> RestoreAccountItems(const std::vector<std::shared_ptr<IVMRProfile>>& profiles);

// The base name, else the first "<base> (n)" that the folder has no sub-folder of.
std::u16string ProposeFreeFolderName(DraveneMIMEEngineCommon::IAssetFolder& startFolder, const std::u16string& base);
// "Velmoor-Restored", else the first "Velmoor-Restored (n)" that the folder has no sub-folder of.
std::u16string ProposeRestoredFolderName(DraveneMIMEEngineCommon::IAssetFolder& startFolder);
// The start folder's full name, one backslash, the new name.
std::u16string ProposedRestorePath(const std::u16string& startFullName, const std::u16string& name);

// The chosen picker node as a folder of the store: the nodes the user (or the proposal) added
// are created top-down under the nearest existing one, each with a fresh orphan-folder id.
// Empty folder id on failure.
DraveneCommon::OperationResultCode CreateChosenRestoreFolder(DVFolderSelectModel* chosen, std::string& folderId);

// The two halves of it: reading the picker's nodes (on their thread) ...
struct NewRestoreFolders {
    // The nearest node above (or at) the chosen one that has a folder.
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> parent;
    // The names of the nodes still to be made, top first.
    std::vector<std::u16string> names;
};
NewRestoreFolders ReadChosenRestoreFolder(DVFolderSelectModel* chosen);
// ... and making the folders on the server (on a worker: each is a round trip), of the given
// folder type (mail unless told).
DraveneCommon::OperationResultCode CreateRestoreFolders(const NewRestoreFolders& folders, std::string& folderId,
                                                        int folderType = 4);

}  // namespace VMRAppCommon
