#include "sources/olk/OLKMessageSource.h"

#include "sources/olk/OLKRecord.h"

namespace olkintp {

template <int V>
OLKMessageSource<V>::OLKMessageSource(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream,
                                      const std::u16string& path)
    : file_(stream, path), lastWriteTime_(OLKLastWriteTime(path))
{
    if (file_.GetSignature() != OLKSignatureMessageSource)
        throw OLKInvalidAssetException();
}

template class OLKMessageSource<0>;
template class OLKMessageSource<1>;

}  // namespace olkintp
