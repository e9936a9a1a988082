// Shared helpers of the Outlook for Mac reader tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKFile.h"
#include "sources/olk/OLKStore.h"
#include "sources/olk/OLKWrappedData.h"
#include "streams/ContainerData.h"
#include "tests/olkbuilder/OLKBuilder.h"

namespace OLKTest {

using olkbuild::Bytes;

// A value stream over bytes in memory, in the byte order of layout v.
inline olkintp::OLKWrappedDataPtr Wrap(const Bytes& bytes, int v)
{
    auto data = std::make_shared<std::vector<uint8_t>>(bytes);
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> stream =
        std::make_shared<DraveneMIMEEngineCommon::DVContainerData<std::vector<uint8_t>>>(data);
    return olkintp::MakeOLKWrappedData(DraveneMIMEEngineCommon::LockDataStream(stream), v == 0);
}

inline std::u16string SystemPath(const std::filesystem::path& path)
{
    return DVPlatform::FromHostPath(path.string());
}

inline std::string ReadAll(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream)
{
    std::string out;
    if (!stream)
        return out;
    auto handle = DraveneMIMEEngineCommon::LockDataStream(stream);
    handle->Seek_UnLocked(0, DraveneMIMEEngineCommon::DVSeekBegin);
    char buffer[4096];
    for (;;) {
        const uint64_t got = handle->Read_UnLocked(buffer, sizeof buffer);
        if (got == 0)
            break;
        out.append(buffer, got);
    }
    return out;
}

// Sends the global log into a temporary file for one scope and hands back what was written.
class LogCapture {
public:
    LogCapture() : file_(std::tmpfile()), previous_(DraveneCommon::GlobalLogStream.load())
    {
        DraveneCommon::GlobalLogStream.store(file_);
    }
    ~LogCapture()
    {
        DraveneCommon::GlobalLogStream.store(previous_);
        std::fclose(file_);
    }
    std::string Text() const
    {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        char buffer[1024];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            text.append(buffer, got);
        return text;
    }
    size_t Count(const std::string& needle) const
    {
        const std::string text = Text();
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }

private:
    FILE* file_;
    FILE* previous_;
};

}  // namespace OLKTest
