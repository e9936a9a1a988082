// Record objects by file extension.
#pragma once

#include <memory>
#include <string>

#include "sources/olk/OLKAsset.h"

namespace olkintp {

// The record object of a data-folder file, or empty for a name that begins with "." (Mac resource
// forks), an extension that names no record kind, or a file that cannot be read as that kind.
std::shared_ptr<OLKAsset> CreateOLKRecord(const std::u16string& path);

}  // namespace olkintp
