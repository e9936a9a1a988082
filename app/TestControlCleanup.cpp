/*
 * Opens a profile's stores, selects every row of one backup folder and builds a source clean-up
 * workflow on that selection. A missing profile or folder gives null. On success the stores stay
 * open, and the workflow's end callback takes over both closing them and letting the workflow go.
 */
#include "app/TestControlCleanup.h"

#ifdef VELMOOR_TEST_CONTROL

#include <QCoreApplication>
#include <QMetaObject>

#include <sqlite3.h>

#include <string>

#include "agents/IVMRAgentManager.h"
#include "assets/AssetStoreBase.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/SourceCleanupWorkflow.h"

namespace VMRAppCommon {

namespace {

// Chooses every item the backup holds in the folder, as a selection of all its rows in the finder.
void ChooseEveryItem(DraveneMIMEEngineCommon::DVViewCacheAssetFolder& folder)
{
    // The row ids come straight from the folder's cache table. Without a table name or a database,
    // or when the statement cannot be prepared, the folder gets no selected rows.
    const std::string table = folder.GetIteratorDetailTable();
    sqlite3* database = folder.GetCacheDatabase();
    if (table.empty() || database == nullptr)
        return;
    sqlite3_stmt* statement = nullptr;
    // SQLite cannot bind a table name, so it is joined into the text in quotes, while the folder's
    // row id is bound as ?1.
    const std::string sql = "SELECT ROWID FROM `" + table + "` WHERE FOLDERID=?1";
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_int64(statement, 1, folder.GetRowId());
    while (sqlite3_step(statement) == SQLITE_ROW)
        folder.AddSelectedRow(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
}

}  // namespace

std::shared_ptr<DVWorkflowViewModel> MakeTestCleanupWorkflow(const QString& arguments)
{
    const std::string profileUID = arguments.section('\t', 0, 0).toStdString();
    const std::string folderId = arguments.section('\t', 1, 1).toStdString();
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    auto profile = manager ? manager->GetProfile(profileUID) : nullptr;
    // Zero means the stores opened. From here on each way out has to close them: the
    // missing-folder branch does it directly, the normal path in the end callback.
    if (!profile || profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false) != 0)
        return nullptr;
    const auto stores = profile->GetStores(2);
    // Only the first store is searched, and a folder of another type counts as not found because
    // the cast gives null.
    auto folder = stores.empty() ? nullptr
                                 : std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetFolder>(
                                       stores.front()->GetFolderById(folderId));
    if (!folder) {
        profile->CloseStores();
        return nullptr;
    }
    ChooseEveryItem(*folder);
    ProfileStoreFolders selection;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store = stores.front();
    selection[std::make_pair(profileUID, store)] = {folder};
    auto workflow = std::make_shared<SourceCleanupWorkflow>(std::move(selection));
    auto model = workflow->GetWorkflowViewModel();
    // The main window holds the page stack only: the workflow lives until its pages end.
    auto holder = std::make_shared<std::shared_ptr<SourceCleanupWorkflow>>(workflow);
    // The lambdas share one inner pointer through holder, so reset() drops the workflow even while
    // this callback still exists. The work is queued because releasing the workflow right here
    // could destroy it in the middle of its own end notification.
    model->OnWorkflowEnded([holder, profile](DVWorkflowViewModel::WorkflowResultStatus) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [holder, profile] {
                // The workflow is let go before the stores its selection refers to are closed.
                holder->reset();
                profile->CloseStores();
            },
            Qt::QueuedConnection);
    });
    return model;
}

}  // namespace VMRAppCommon

#endif
