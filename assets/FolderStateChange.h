// One difference between a store's folder tree and the snapshot it keeps of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace DraveneMIMEEngineCommon {

enum FolderStateChangeKind : int32_t {
    FolderStateAdded = 0,
    FolderStateRemoved = 1,
    FolderStateRenamed = 2,
    FolderStateMoved = 3,
};

struct FolderStateChange {
    std::string folderId;
    int32_t kind = FolderStateAdded;
    // Added: the id again; removed: empty; renamed: the new name; moved: the new parent's id.
    std::string detail;

    bool operator==(const FolderStateChange&) const = default;
};

// Former folder id to current folder id, for stores whose id scheme changed.
using FolderIdMigrationMap = std::map<std::string, std::string>;

}  // namespace DraveneMIMEEngineCommon
