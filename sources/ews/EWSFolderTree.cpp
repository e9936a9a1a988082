// The folder tree of the mailbox and of its online archive, built anew from SyncFolderHierarchy.
#include <map>
#include <set>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/threads/ICancelable.h"
#include "core/types/OperationResultCode.h"
#include "ews/xml/ElementSearch.h"
#include "ews/xml/XmlNamespaces.h"
#include "sources/ews/EWSAssetFolder.h"
#include "sources/ews/EWSAssetStore.h"
#include "sources/ews/EWSFolderTree.h"
#include "sources/ews/EWSStoreOperations.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

using DraveneCommon::ICancelable;
using DraveneCommon::ILogger;
using DraveneCommon::IProgressPresenter;

namespace {

// The most SyncFolderHierarchy pages one root is read in: a server that never reports its last
// folder would otherwise keep the store lock for ever.
constexpr int kMaxHierarchyPages = 10000;

// Folder kinds the backup covers: calendar, contacts, mail and the root.
bool IsLinkedKind(int folderType)
{
    return folderType == 1 || folderType == 2 || folderType == 4 || folderType > 6;
}

bool IsTemporary(ews::response_code code)
{
    return code == ews::response_code::ErrorADUnavailable || code == ews::response_code::ErrorInsufficientResources ||
           code == ews::response_code::ErrorInternalServerError ||
           code == ews::response_code::ErrorInternalServerTransientError;
}

// The distinguished folders whose ids the store records, for GetDefaultFolderMutable.
const ews::standard_folder kDistinguished[] = {
    ews::standard_folder::inbox,  ews::standard_folder::contacts, ews::standard_folder::calendar,
    ews::standard_folder::tasks,  ews::standard_folder::notes,    ews::standard_folder::journal,
};

}  // namespace

void AddEWSFolderTree(const std::shared_ptr<EWSAssetStore>& store, const std::shared_ptr<EWSAssetFolder>& root,
                      const std::string& rootId, const std::vector<ews::folder>& created)
{
    std::map<std::string, std::shared_ptr<EWSAssetFolder>> byId;
    // A folder the answer names more than once is the last of its elements, with that element's
    // parent: linking it below each of its parents would leave it in two lists of sub-folders,
    // which no ancestor check sees, and a later link could close a loop through them.
    std::map<std::string, size_t> lastOf;
    byId[rootId] = root;
    for (size_t i = 0; i < created.size(); ++i) {
        const ews::folder& folder = created[i];
        auto made = std::make_shared<EWSAssetFolder>(folder, store, root, u"", false);
        made->RefreshProperties();
        byId[folder.get_folder_id().id()] = made;
        lastOf[folder.get_folder_id().id()] = i;
    }
    for (size_t i = 0; i < created.size(); ++i) {
        const ews::folder& folder = created[i];
        const rapidxml::ns_node* parentElement =
            ews::internal::for_each_element(folder.xml().document(), ews::internal::kTypesNamespace, "ParentFolderId");
        ews::internal::check(parentElement != nullptr, "Expected <ParentFolderId>");
        if (lastOf[folder.get_folder_id().id()] != i)
            continue;
        const ews::folder_id parentId = ews::folder_id::from_xml_element(parentElement);
        const auto parent = byId.find(parentId.id());
        const auto child = byId.find(folder.get_folder_id().id());
        // AddSubFolder refuses a folder that is its own ancestor, so a cyclic answer cannot make
        // the tree a loop.
        if (parent != byId.end() && child != byId.end() && parent->second != child->second &&
            IsLinkedKind(child->second->GetFolderType()))
            parent->second->AddSubFolder(child->second);
    }
}

int EWSAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<IProgressPresenter>,
                                  std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return PrepareFoldersLocked(std::move(cancel), std::move(logger));
}

int EWSAssetStore::PrepareFoldersLocked(std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger)
{
    std::shared_ptr<EWSAssetFolder> root;
    std::map<std::string, std::string> distinguished;
    auto self = std::static_pointer_cast<EWSAssetStore>(shared_from_this());
    const EWSRequestResult result = RunServiceRequest(
        cancel, logger,
        [&](EWSServicePtr service) {
            for (const ews::standard_folder which :
                 {ews::standard_folder::msg_folder_root, ews::standard_folder::archive_msg_folder_root}) {
                const ews::distinguished_folder_id rootId(which);
                const ews::folder rootFolder = service->get_folder(rootId, ews::base_shape::all_properties);
                auto passRoot = std::make_shared<EWSAssetFolder>(rootFolder, self, std::weak_ptr<AssetFolderBase>(), u"", true);
                if (root)
                    root->AddSubFolder(passRoot);
                else
                    root = passRoot;
                std::vector<ews::folder> created;
                std::string syncState;
                for (int page = 0;; ++page) {
                    ews::internal::check(page < kMaxHierarchyPages, "Expected the last folder within the page limit");
                    const ews::sync_folder_hierarchy_result batch = ews::sync_folder_hierarchy(*service, rootId, syncState);
                    for (const ews::folder& folder : batch.created) {
                        if (!ews::IsHiddenFolder(folder))
                            created.push_back(folder);
                    }
                    if (batch.includes_last_folder_in_range)
                        break;
                    syncState = batch.sync_state;
                }
                AddEWSFolderTree(self, passRoot, rootFolder.get_folder_id().id(), created);
            }
            return static_cast<int>(OperationSuccess);
        },
        true);
    int code = result.code;
    if (result.error) {
        auto exchange = std::dynamic_pointer_cast<ews::exchange_error>(result.error);
        if (exchange && IsTemporary(exchange->code())) {
            LogEWSLine(logger, "[Info] Will retry because the exchange-server-error is temporary.");
            code = OperationInterrupted;
        } else if (exchange && exchange->code() == ews::response_code::ErrorFolderNotFound && root) {
            // A mailbox without an online archive: its archive root is not found.
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s EWSAssetStore::PrepareFolders - Exception while getting the archive_msg_folder_root [%s]\n",
                   exchange->what());
            code = OperationSuccess;
        } else if (exchange) {
            LogEWSLine(logger, "[Error] Failed because the exchange-server-error is unhandled.");
            code = OperationFailed;
        } else {
            LogEWSLine(logger, "[Error] Failed because the error is unhandled.");
            code = OperationFailed;
        }
    }
    if (code == OperationSuccess) {
        std::lock_guard<std::recursive_mutex> holdTree(folderLock);
        SetRootFolder(root);
        // The tree carries the server's ids; the distinguished folders are known by name only.
        RunServiceRequest(cancel, nullptr, [&](EWSServicePtr service) {
            for (const ews::standard_folder which : kDistinguished) {
                try {
                    const ews::folder known = service->get_folder(ews::distinguished_folder_id(which), ews::base_shape::id_only);
                    distinguished[ews::standard_folder_to_string(which)] = known.get_folder_id().id();
                } catch (const ews::exchange_error&) {
                    // A mailbox without that folder (journal, notes) has no default for it.
                }
            }
            return static_cast<int>(OperationSuccess);
        }, true);
        std::lock_guard<std::mutex> holdIds(distinguishedLock_);
        distinguishedIds_ = distinguished;
    }
    if (cancel && cancel->IsCancelled())
        return OperationCancelled;
    return code;
}

}  // namespace DraveneMIMEEngineCommon
