// The JSON of Dropbox API v2: request arguments, error summaries and metadata objects as entries
// of the drive.
#pragma once

#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "streams/fs/CloudDrive.h"

namespace DropboxJSON {

// One object without white space with the members that are not empty, in this order: "path"
// (the id "root" as ""), "autorename" (a literal), "cursor", "mode". Every character outside
// printable ASCII is escaped, so the text may go in "Dropbox-API-Arg".
std::string BuildArgJSON(const std::string& path, const std::string& autorename = "",
                         const std::string& cursor = "", const std::string& mode = "");
// {"from_path":..,"to_path":..,"allow_shared_folder":false,"autorename":false,"allow_ownership_transfer":false}
std::string MoveArgJSON(const std::string& fromPath, const std::string& toPath);
// {"cursor":{"session_id":..,"offset":..},"close":false}
std::string AppendArgJSON(const std::string& sessionId, uint64_t offset);
// {"cursor":{"session_id":..,"offset":..},"commit":<BuildArgJSON of path and mode>}
std::string FinishArgJSON(const std::string& sessionId, uint64_t offset, const std::string& path,
                          const std::string& mode);

// 5 for a summary beginning "path/not_found/" (any case), 0 otherwise.
CloudCallResult ErrorSummaryToStatus(const std::string& summary);
// False without a top-level "error"; otherwise the "error_summary" and its status.
bool ReadErrorSummary(const boost::property_tree::ptree& document, std::string* summary, CloudCallResult* status);
// An answer that is no JSON (logged) counts as an error; "null" (an append's answer) does not.
bool JSONError(const std::string& response, std::string* summary, CloudCallResult* status);

// A folder for ".tag" "folder", a file otherwise; never null. The path is "path_display".
std::shared_ptr<CloudDriveEntity> EntityFromMetadata(const boost::property_tree::ptree& metadata,
                                                     const std::string& parentId);
// The metadata object of an answer; null for no JSON or an error (logged when the status is 0).
std::shared_ptr<CloudDriveEntity> ReadEntityJSON(const std::string& response, const std::string& parentId,
                                                 CloudCallResult* status);
// The item of an answer that wraps it in "metadata", as a folder or a file.
std::shared_ptr<CloudDriveEntity> ReadMetaJSON(const std::string& response, const std::string& parentId,
                                               bool asFolder);

}  // namespace DropboxJSON
