/*
 * Fills the copy-error record, storing each text by its length.
 */
#include "tasks/CopyAssetErrorData.h"

namespace AssetTaskLocal {

CopyAssetErrorData::CopyAssetErrorData(const std::string& trackId, const std::string& errorText)
{
    // GetTrackId and GetErrorText read by these same numbers.
    SetPropertyBytes(1, trackId.data(), trackId.size());
    SetPropertyBytes(2, errorText.data(), errorText.size());
}

}  // namespace AssetTaskLocal
