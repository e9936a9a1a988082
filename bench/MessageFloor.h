// What the floors under the local message readers share: a file read whole with one open and one
// read, and bytes parsed once by GMime through the stream bridge with the default options.
#pragma once

#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/RunTimes.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"

namespace VelmoorBench {

// The file's bytes; null when it cannot be opened.
inline std::shared_ptr<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(info.st_size));
    const ssize_t got = ::read(fd, bytes->data(), bytes->size());
    ::close(fd);
    bytes->resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// The parsed message (the caller unrefs it), or null.
inline GMimeMessage* ParseOnce(std::shared_ptr<std::vector<uint8_t>> bytes)
{
    GMimeStream* stream =
        DraveneMIMEEngineCommon::CreateGMimeStreamOnData(std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>(std::move(bytes)));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

// "(floor: ...)" beside a rate goal: the floor's rate as a multiple of the peer's, and ours as a
// share of the floor's; nothing when a side did not run.
inline void PrintRateFloor(const RunTimesReporter& times, const char* floor, const char* what, const char* peer,
                           const char* ours)
{
    const double floorSeconds = times.Seconds(floor);
    const double peerSeconds = times.Seconds(peer);
    const double ourSeconds = times.Seconds(ours);
    if (floorSeconds > 0 && peerSeconds > 0 && ourSeconds > 0)
        std::printf("(floor: %s, %s, %.2f x %s's rate; %s %.2f of the floor's rate)\n", floor, what,
                    peerSeconds / floorSeconds, peer, ours, floorSeconds / ourSeconds);
}

}  // namespace VelmoorBench
