#include "pst/store/PSTTemplateFile.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/HostPath.h"
#include "platform/LocalFileOps.h"
#include "streams/ContainerData.h"
#include "streams/FileData.h"
#include "streams/LockedData.h"
#include "streams/ZStdFilters.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr size_t kCopyPiece = 4096;

std::mutex g_faultLock;
std::function<int(uint64_t)> g_writeFault;

int InjectedWriteFault(uint64_t written)
{
    std::lock_guard<std::mutex> hold(g_faultLock);
    return g_writeFault ? g_writeFault(written) : 0;
}

std::shared_ptr<DVDataStreamIn> TemplateReader()
{
    const EmptyPSTTemplate t = GetEmptyPSTTemplate();
    auto frame = std::make_shared<std::vector<uint8_t>>(t.frame, t.frame + t.frameSize);
    auto source = std::make_shared<DVContainerData<std::vector<uint8_t>>>(std::move(frame));
    return std::make_shared<ZStdDecompressionFilter>(std::move(source), t.fileSize);
}

// A name in the same folder (so the rename stays on one file system) that no other creation uses.
std::u16string TemporaryNameBeside(const std::u16string& path)
{
    static std::atomic<uint64_t> counter{0};
    const size_t slash = path.find_last_of(u"/\\");
    const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const std::string tag = "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".new";
    return folder + u"." + name + std::u16string(tag.begin(), tag.end());
}

// 0, or the errno of the first failure; the file is left for the caller to remove.
int WriteTemplateInto(DVFileData& file)
{
    const int created = file.CreateNew_UnLocked();
    if (created != 0)
        return created;
    auto reader = LockDataStream(TemplateReader());
    const uint64_t expected = GetEmptyPSTTemplate().fileSize;
    uint64_t written = 0;
    uint8_t piece[kCopyPiece];
    for (;;) {
        const uint64_t got = reader->Read_UnLocked(piece, sizeof(piece));
        if (got == 0)
            break;
        if (written + got > expected)
            return EIO;
        if (const int fault = InjectedWriteFault(written); fault != 0)
            return fault;
        if (file.Write_UnLocked(piece, got) != got)
            return errno != 0 ? errno : EIO;
        written += got;
    }
    if (written != expected)
        return EIO;
    if (!file.Flush_UnLocked())
        return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace

std::vector<uint8_t> InflateEmptyPSTTemplate()
{
    auto reader = LockDataStream(TemplateReader());
    const uint64_t expected = GetEmptyPSTTemplate().fileSize;
    std::vector<uint8_t> bytes;
    uint8_t piece[kCopyPiece];
    for (;;) {
        const uint64_t got = reader->Read_UnLocked(piece, sizeof(piece));
        if (got == 0)
            break;
        if (bytes.size() + got > expected)
            throw std::runtime_error("the empty PST inflates beyond its size");
        bytes.insert(bytes.end(), piece, piece + got);
    }
    if (bytes.size() != expected)
        throw std::runtime_error("the empty PST inflates short of its size");
    return bytes;
}

int CreatePSTFromTemplate(const std::u16string& path)
{
    if (path.empty())
        return ENOENT;
    const std::u16string temporary = TemporaryNameBeside(path);
    const std::string hostTemporary = DVPlatform::ToHostPath(temporary);
    int result = 0;
    bool madeTemporary = false;
    try {
        auto file = std::make_shared<DVFileData>(temporary, 1);
        auto locked = LockDataStream(file);
        result = WriteTemplateInto(*file);
        madeTemporary = result != EEXIST;
    } catch (...) {
        // A damaged built-in frame; the file is closed by now.
        madeTemporary = true;
        result = EIO;
    }
    if (result == 0) {
        std::error_code error;
        if (DVPlatform::RenameNoReplace(hostTemporary, DVPlatform::ToHostPath(path), error))
            return 0;
        result = error.value() != 0 ? error.value() : EIO;
    }
    if (madeTemporary)
        ::unlink(hostTemporary.c_str());
    return result;
}

void SetPSTTemplateWriteFaultForTesting(std::function<int(uint64_t written)> fault)
{
    std::lock_guard<std::mutex> hold(g_faultLock);
    g_writeFault = std::move(fault);
}

}  // namespace DraveneMIMEEngineCommon
