// The JSON forms of Google Drive's file resources: a resource as an entry of the drive, the error
// object of a refused call, and the metadata body of creations and updates.
#pragma once

#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "streams/fs/CloudDrive.h"

namespace GoogleDriveMetadata {

inline constexpr char kFolderMimeType[] = "application/vnd.google-apps.folder";

// A folder for the exact folder mime type, a file otherwise. The parent id is the first of
// "parents", else the parent's id, else "root"; the path is the parent's path joined with the
// name, or "/" without a parent.
std::shared_ptr<CloudDriveEntity> CreateEntityFromMetaInfo(boost::property_tree::ptree resource,
                                                           const std::shared_ptr<CloudDriveEntity>& parent);

// True when the tree holds an "error" member; the text is "error.code - error.message".
bool ParseErrorResponse(const boost::property_tree::ptree& tree, std::string* text);

// {"name":..,"mimeType":..,"parents":[..]} with only the values that are not empty.
std::string BuildMetadataBody(const std::string& name, const std::string& mimeType, const std::string& parentId);

// A name the service returned that cannot become one path component (empty, ".", "..", or holding
// a separator): such an entry would alias another path or escape its folder.
bool IsUnusableEntryName(const std::string& name);

}  // namespace GoogleDriveMetadata
