// The folder tree of one root (the mailbox or its online archive) from its SyncFolderHierarchy
// answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ews/Folders.h"

namespace DraveneMIMEEngineCommon {

class EWSAssetFolder;
class EWSAssetStore;

// Makes a folder of each of `created` (the root's non-hidden folders, in answer order) and links
// each of a kind the backup covers below the folder its ParentFolderId names, when that is
// `root` (by `rootId`) or another of them; the server's ids are not trusted to form a tree, so a
// folder named as its own ancestor stays unlinked. Throws ews::exception for a folder without a
// ParentFolderId.
void AddEWSFolderTree(const std::shared_ptr<EWSAssetStore>& store, const std::shared_ptr<EWSAssetFolder>& root,
                      const std::string& rootId, const std::vector<ews::folder>& created);

}  // namespace DraveneMIMEEngineCommon
