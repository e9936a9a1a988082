// Shared helpers of the Outlook for Mac reader tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "sources/olk/OLKFile.h"
#include "sources/olk/OLKStore.h"
#include "sources/olk/OLKWrappedData.h"
#include "streams/ContainerData.h"
#include "tests/olkbuilder/OLKBuilder.h"
#include "tests/support/LogCapture.h"

namespace OLKTest {

using olkbuild::Bytes;

// A value stream over bytes in memory, in the byte order of layout v.
inline olkintp::OLKWrappedDataPtr Wrap(const Bytes& bytes, int v)
{
    // The stream shares ownership of its own copy, so the caller's bytes may be a temporary.
    auto data = std::make_shared<std::vector<uint8_t>>(bytes);
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> stream =
        std::make_shared<DraveneMIMEEngineCommon::DVContainerData<std::vector<uint8_t>>>(data);
    // Layout 0 and layout 1 differ in byte order; the last argument selects the one for layout 0.
    return olkintp::MakeOLKWrappedData(DraveneMIMEEngineCommon::LockDataStream(stream), v == 0);
}

inline std::u16string SystemPath(const std::filesystem::path& path)
{
    return DVPlatform::FromHostPath(path.string());
}

// Rewinds first, so the result does not depend on how far the stream was read before. A null
// stream gives an empty string, the same as an empty one.
inline std::string ReadAll(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream)
{
    std::string out;
    if (!stream)
        return out;
    auto handle = DraveneMIMEEngineCommon::LockDataStream(stream);
    handle->Seek_UnLocked(0, DraveneMIMEEngineCommon::DVSeekBegin);
    char buffer[4096];
    for (;;) {
        // A read may return less than the buffer holds; just the bytes received are appended, zero
        // bytes included, and a read of 0 ends the loop.
        const uint64_t got = handle->Read_UnLocked(buffer, sizeof buffer);
        if (got == 0)
            break;
        out.append(buffer, got);
    }
    return out;
}

using VelmoorTest::LogCapture;

}  // namespace OLKTest
