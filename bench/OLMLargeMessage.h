// An Outlook for Mac archive of one message entry with a large plain body, for the benchmarks of
// large entries, written with minizip.
#pragma once

#include <minizip/zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace VelmoorBench {

// The message's `fields`, then a plain body of `bodyBytes` of numbered lines (every sixteenth a
// "From " line, each with characters the quoted-printable encoding escapes), in one entry that is
// stored, as Outlook for Mac writes its archives, or deflated (some ten times, well within the
// reader's ratio bound).
inline bool WriteLargeMessageArchive(const std::filesystem::path& path, uint64_t bodyBytes, bool deflated,
                                     const std::string& fields)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    zip_fileinfo info {};
    if (zipOpenNewFileInZip64(zip, "Local/com.microsoft.__Messages/Inbox/message_00000.xml", &info, nullptr, 0,
                              nullptr, 0, nullptr, deflated ? Z_DEFLATED : 0, deflated ? 1 : 0, 1) != ZIP_OK) {
        zipClose(zip, nullptr);
        return false;
    }
    const std::string head = "<emails><email>" + fields + "<OPFMessageCopyBody>";
    const std::string tail = "</OPFMessageCopyBody></email></emails>";
    bool written = zipWriteInFileInZip(zip, head.data(), static_cast<unsigned>(head.size())) == ZIP_OK;
    std::string piece;
    uint64_t line = 0;
    for (uint64_t done = 0; written && done < bodyBytes;) {
        piece.clear();
        while (piece.size() < (1u << 20)) {
            char text[96];
            const int n = std::snprintf(text, sizeof text, "%sline %010llu of a long message body = caf\xC3\xA9\n",
                                        line % 16 == 0 ? "From " : "",
                                        static_cast<unsigned long long>(line * 2654435761ull % 10000000000ull));
            ++line;
            piece.append(text, static_cast<size_t>(n));
        }
        piece.resize(static_cast<size_t>(std::min<uint64_t>(piece.size(), bodyBytes - done)));
        written = zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(piece.size())) == ZIP_OK;
        done += piece.size();
    }
    written = written && zipWriteInFileInZip(zip, tail.data(), static_cast<unsigned>(tail.size())) == ZIP_OK;
    written = zipCloseFileInZip(zip) == ZIP_OK && written;
    return zipClose(zip, nullptr) == ZIP_OK && written;
}

}  // namespace VelmoorBench
