#include "assets/AssetQueryResults.h"

#include <utility>

namespace DraveneMIMEEngineCommon {

AssetQueryResultBase::AssetQueryResultBase(std::shared_ptr<IAsset> asset, uint64_t progressUnits, std::string assetId,
                                           int status, int kind)
    : kind_(kind), status_(status), asset_(std::move(asset)), progressUnits_(progressUnits),
      assetId_(std::move(assetId))
{
}

}  // namespace DraveneMIMEEngineCommon
