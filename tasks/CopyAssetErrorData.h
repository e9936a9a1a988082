// The record a restore attaches to its copy-error prompt: 1 the item's track id, 2 the error text
// the target store gave for the copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/PropertyData.h"

namespace AssetTaskLocal {

class CopyAssetErrorData : public DVPropertyData {
public:
    CopyAssetErrorData() = default;
    explicit CopyAssetErrorData(std::shared_ptr<Bytes> buffer) : DVPropertyData(std::move(buffer)) {}
    CopyAssetErrorData(const std::string& trackId, const std::string& errorText);

    std::string GetTrackId() { return GetStringProperty(1); }
    std::string GetErrorText() { return GetStringProperty(2); }
};

}  // namespace AssetTaskLocal
