/*
 * Opens a record file in three steps, one per class: the base reads the fixed header, the data
 * file puts a window over the bytes behind it, and the property file loads its table from that
 * window. The constructors depend on this order, since each uses the dataSize_ or data_ set by the
 * one before. An unusable file does not throw; it is logged and keeps a data size of 0.
 */
#include "sources/olk/OLKFile.h"

#include <cstring>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

std::string OLKNarrowPath(const std::u16string& path)
{
    return DVPlatform::WideToSystemNarrow(path);
}

// Fields must be read in file order, because the final position gives the data size. V=1 reads 16
// skipped bytes, a 16-byte key, the signature and 4 skipped bytes, 40 in all; V=0 reads the
// signature, 12 skipped bytes and a 4-byte key, 20 in all. A 100-byte V=1 file thus has 60 data
// bytes.
template <int V>
OLKFile<V>::OLKFile(const std::shared_ptr<DVDataReadable>& stream, std::u16string path)
    : stream_(stream), path_(std::move(path))
{
    uint64_t size = 0;
    OLKStreamHandle handle;
    if (stream_) {
        handle = LockDataStream(stream_);
        size = handle->GetSize_UnLocked();
    }
    if (!handle || size < OLKLayout<V>::kHeaderSize) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to get file data for %s\n", OLKNarrowPath(path_).c_str());
        return;
    }
    OLKWrappedData header{handle, OLKLayout<V>::kSwapBytes};
    header.Seek(0, DVSeekBegin);
    uint32_t ignored = 0;
    if constexpr (V == 1) {
        for (int i = 0; i < 4; ++i)
            OLKStreamReadUInt32(header, ignored);
        header.Read(headerKey_.data(), headerKey_.size());
        OLKStreamReadUInt32(header, signature_);
        OLKStreamReadUInt32(header, ignored);
    } else {
        OLKStreamReadUInt32(header, signature_);
        for (int i = 0; i < 3; ++i)
            OLKStreamReadUInt32(header, ignored);
        OLKStreamReadUInt32(header, headerKey_);
    }
    dataSize_ = size - header.Position();
}

template <int V>
OLKDataFile<V>::OLKDataFile(const std::shared_ptr<DVDataReadable>& stream, std::u16string path)
    : OLKFile<V>(stream, std::move(path))
{
    // Without data the window is empty and starts at 0, so it never starts beyond the end of a
    // truncated file.
    const uint64_t start = this->dataSize_ == 0 ? 0 : OLKLayout<V>::kHeaderSize;
    if (this->stream_)
        data_ = std::make_shared<DVSubDataReadable>(this->stream_, start, this->dataSize_);
}

template <int V>
OLKPropertyFile<V>::OLKPropertyFile(const std::shared_ptr<DVDataReadable>& stream, std::u16string path)
    : OLKDataFile<V>(stream, std::move(path))
{
    if (this->data_ && this->dataSize_ > 0)
        table_.Load(MakeOLKWrappedData(LockDataStream(this->data_), OLKLayout<V>::kSwapBytes), false);
}

template <int V>
bool OLKPropertyFile<V>::GetUInt32Property(uint32_t id, uint32_t& out) const
{
    const OLKWrappedDataPtr value = FindProperty(id);
    if (!value)
        return false;
    value->Seek(0, DVSeekBegin);
    return OLKStreamReadUInt32(*value, out);
}

template <int V>
void OLKPropertyFile<V>::Reload()
{
    if (!this->data_)
        return;
    // The table holds the stream's lock while it has entries; otherwise take it for the reset.
    OLKStreamHandle handle = table_.GetData() ? table_.GetData()->handle : LockDataStream(this->data_);
    // If the window itself cannot be reset, the stream beneath it is tried under the same lock.
    if (!ResetCacheData(handle)) {
        if (auto* window = dynamic_cast<DVSubDataReadable*>(handle.data.get()))
            ResetCacheData(OLKStreamHandle{handle.lock, window->Source()});
    }
    // Gives up this function's own hold on the stream before the table reads it again.
    handle = {};
    table_.Reload(false);
}

template <int V>
bool GetOLKWideStringProperty(const OLKPropertyFile<V>& record, uint32_t id, std::u16string& out)
{
    const OLKWrappedDataPtr value = record.FindProperty(id);
    if (!value) {
        out.clear();
        return false;
    }
    value->Seek(0, DVSeekBegin);
    return OLKStreamReadWideString(*value, value->Size(), out);
}

template <int V>
bool OLKReadPresentWideText(const OLKPropertyFile<V>& record, uint32_t id, std::u16string& out)
{
    const OLKWrappedDataPtr value = record.FindProperty(id);
    out.clear();
    if (!value)
        return false;
    OLKReadWideText(*value, out);
    return true;
}

template class OLKFile<0>;
template class OLKFile<1>;
template class OLKDataFile<0>;
template class OLKDataFile<1>;
template class OLKPropertyFile<0>;
template class OLKPropertyFile<1>;
template bool GetOLKWideStringProperty<0>(const OLKPropertyFile<0>&, uint32_t, std::u16string&);
template bool GetOLKWideStringProperty<1>(const OLKPropertyFile<1>&, uint32_t, std::u16string&);
template bool OLKReadPresentWideText<0>(const OLKPropertyFile<0>&, uint32_t, std::u16string&);
template bool OLKReadPresentWideText<1>(const OLKPropertyFile<1>&, uint32_t, std::u16string&);

}  // namespace olkintp
