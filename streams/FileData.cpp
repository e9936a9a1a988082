#include "streams/FileData.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "platform/SharedFile.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int64_t>::max();

DVPlatform::FileShare ShareOf(int32_t mode)
{
    switch (mode) {
    case 1: return DVPlatform::FileShare::Secure;
    case 2: return DVPlatform::FileShare::DenyReadWrite;
    default: return DVPlatform::FileShare::DenyNone;
    }
}

}  // namespace

DVFileData::DVFileData(std::u16string path, int32_t mode)
    : path_(std::move(path)), mode_(mode), file_(std::make_unique<DVPlatform::SharedFile>())
{
}

DVFileData::~DVFileData() = default;

bool DVFileData::Open(bool create, bool forWriting)
{
    if (file_->IsOpen() && !(readOnly_ && forWriting))
        return true;
    file_->Close();
    readOnly_ = mode_ == 0 && !forWriting;
    if (!(readOnly_ ? file_->OpenForReading(path_, ShareOf(mode_)) : file_->Open(path_, ShareOf(mode_), create)))
        return false;
    writeError_ = 0;
    const int64_t size = file_->Size();
    size_ = size < 0 ? 0 : size;
    return true;
}

int DVFileData::CreateNew_UnLocked()
{
    if (file_->IsOpen())
        return EEXIST;
    const int error = file_->CreateNew(path_, ShareOf(mode_));
    if (error == 0) {
        readOnly_ = false;
        writeError_ = 0;
        size_ = 0;
        position_ = 0;
    }
    return error;
}

void DVFileData::LogOpenFailure(int error) const
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: DVFileData - fopen failed to open file - %s, reason: %s\n",
           DVPlatform::ToHostPath(path_).c_str(), std::strerror(error));
}

uint64_t DVFileData::GetSize_UnLocked()
{
    if (file_->IsOpen())
        return static_cast<uint64_t>(size_);
    const int64_t size = DVPlatform::SharedFile::SizeOf(path_);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

uint64_t DVFileData::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!Open(false, false)) {
        LogOpenFailure(errno);
        return 0;
    }
    if (count == 0)
        return 0;
    // Positions and counts stay within what a 64-bit file offset can name.
    const uint64_t room = static_cast<uint64_t>(kMaxPosition - position_);
    const int64_t want = static_cast<int64_t>(count < room ? count : room);
    const int64_t got = file_->ReadAt(buffer, want, position_);
    if (got < want && file_->ReadFailed()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DVFileData - fread read incomplete data from file - %s, error: %s\n",
               DVPlatform::ToHostPath(path_).c_str(), std::strerror(errno));
    }
    position_ += got;
    return static_cast<uint64_t>(got);
}

uint64_t DVFileData::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (!Open(mode_ == 1 || mode_ == 2, true)) {
        LogOpenFailure(errno);
        return 0;
    }
    if (writeError_ != 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DVFileData - write blocked on FILE pointer with error[%d] - %s\n",
               writeError_, DVPlatform::ToHostPath(path_).c_str());
        return 0;
    }
    if (count == 0)
        return 0;
    const uint64_t room = static_cast<uint64_t>(kMaxPosition - position_);
    const int64_t want = static_cast<int64_t>(count < room ? count : room);
    const int64_t before = position_;
    const int64_t written = file_->WriteAt(bytes, want, position_);
    if (static_cast<uint64_t>(written) < count) {
        const int error = written < want ? errno : EFBIG;
        writeError_ = error != 0 ? error : EIO;
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DVFileData - fwrite wrote incomplete data to file - %s, error: %s\n",
               DVPlatform::ToHostPath(path_).c_str(), std::strerror(writeError_));
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DVFileData - fwrite wrote %lld / %lld bytes at position %lld\n",
               static_cast<long long>(written), static_cast<long long>(count), static_cast<long long>(before));
    }
    position_ += written;
    if (position_ > size_)
        size_ = position_;
    return static_cast<uint64_t>(written);
}

bool DVFileData::Flush_UnLocked()
{
    if (!file_->IsOpen())
        return true;
    return writeError_ == 0 && file_->Commit();
}

uint64_t DVFileData::Seek_UnLocked(int64_t offset, int origin)
{
    int64_t base;
    switch (origin) {
    case DVSeekBegin: base = 0; break;
    case DVSeekCurrent: base = position_; break;
    case DVSeekEnd: base = static_cast<int64_t>(GetSize_UnLocked()); break;
    default: base = 0; offset = 0; break;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : kMaxPosition;
    if (target < 0)
        target = 0;
    position_ = target;
    return static_cast<uint64_t>(position_);
}

void DVFileData::Reset_UnLocked()
{
    file_->Close();
    writeError_ = 0;
    position_ = 0;
}

DVFileDataShared::DVFileDataShared(std::u16string path) : DVFileData(std::move(path), 0) {}

uint64_t DVFileDataShared::Read_UnLocked(void* buffer, uint64_t count)
{
    const uint64_t got = DVFileData::Read_UnLocked(buffer, count);
    CloseUnlessHeld();
    return got;
}

uint64_t DVFileDataShared::Write_UnLocked(const void* bytes, uint64_t count)
{
    const uint64_t put = DVFileData::Write_UnLocked(bytes, count);
    CloseUnlessHeld();
    return put;
}

void DVFileDataShared::HoldOpen_UnLocked()
{
    ++holds_;
}

void DVFileDataShared::ReleaseHold_UnLocked()
{
    if (holds_ > 0 && --holds_ == 0)
        CloseUnlessHeld();
}

void DVFileDataShared::CloseUnlessHeld()
{
    if (holds_ > 0)
        return;
    const uint64_t position = Seek_UnLocked(0, DVSeekCurrent);
    Reset_UnLocked();
    Seek_UnLocked(static_cast<int64_t>(position), DVSeekBegin);
}

std::u16string ToWidePath(std::string_view narrow)
{
    return DVPlatform::SystemNarrowToWide(narrow);
}

}  // namespace DraveneMIMEEngineCommon
