#include "sources/olk/OLKAsset.h"

namespace olkintp {

int32_t GetAssetKindOfSignature(uint32_t signature)
{
    switch (signature) {
    case OLKSignatureEvent: return OLKItemKindEvent;
    case OLKSignatureContact: return OLKItemKindContact;
    case OLKSignatureNote: return OLKItemKindNote;
    case OLKSignatureTask: return OLKItemKindTask;
    default: return OLKItemKindMessage;
    }
}

int32_t GetAssetKind(const std::shared_ptr<OLKAsset>& item)
{
    return item ? GetAssetKindOfSignature(item->GetSignature()) : OLKItemKindMessage;
}

}  // namespace olkintp
