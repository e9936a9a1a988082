// The JSON of pCloud's API: the "result" check of every answer and metadata objects as entries of
// the drive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "streams/fs/CloudDrive.h"

namespace PCloudJSON {

// True when the call failed: text that is no JSON, a "result" that is no number (both logged), or
// a "result" other than 0, whose number and "error" go to the outs (logged when both are null).
bool JSONError(const std::string& response, boost::property_tree::ptree& document, int64_t* result,
               std::string* error);

// A file when the id begins with "f", a folder otherwise; never null. The parent id is "d" and
// "parentfolderid" ("d0" without one); the path is "path", or `fallbackPath` when it has none.
std::shared_ptr<CloudDriveEntity> EntityFromMetadata(const boost::property_tree::ptree& metadata,
                                                     const std::u16string& fallbackPath);
// The same, always a file (an upload's answer).
std::shared_ptr<CloudDriveFile> FileFromMetadata(const boost::property_tree::ptree& metadata,
                                                 const std::u16string& fallbackPath);

// The parent path joined with the name.
std::u16string JoinPath(const std::u16string& parent, const std::string& name);

}  // namespace PCloudJSON
