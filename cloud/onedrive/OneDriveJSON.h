// The JSON of Microsoft Graph's drive items: the error object of a refused call, an item as an
// entry of the drive, and the escaping of paths and names in request URLs.
#pragma once

#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "streams/fs/CloudDrive.h"

namespace OneDriveJSON {

// 1 without an "error" member; 4 for "InvalidAuthenticationToken", 5 for "itemNotFound", 0 for
// any other code (logged). `message` receives "error.message".
CloudCallResult JSONError(const boost::property_tree::ptree& document, std::string& message);

// A folder when the item has a "folder" member, a file otherwise; never null. The path is the
// "/drive/root:" parent path (unescaped) joined with the name; the bare name for an item of no
// or another drive's path.
std::shared_ptr<CloudDriveEntity> EntityFromJSON(const boost::property_tree::ptree& item);

// The item of an answer; null (logged) for text that is no JSON or holds an error object.
std::shared_ptr<CloudDriveEntity> ReadJSON(const std::string& response);

// The UTF-8 form of the path with every byte but A-Z a-z 0-9 - . _ ~ percent-encoded, the
// separators too: /Backups/a b.vlm becomes %2FBackups%2Fa%20b.vlm.
std::string EscapeRequestPath(const std::u16string& path);

// {"name":"<name>","folder":{ }}
std::string FolderBody(const std::string& name);
// {"name": "<name>","parentReference": {"id": "<parent id>"}}
std::string MoveBody(const std::string& name, const std::string& parentId);
// { "item":{"@microsoft.graph.conflictBehavior":"replace" or "fail"} }
std::string UploadSessionBody(bool replace);

}  // namespace OneDriveJSON
