#include "assets/mime/MessageTextHelpers.h"

#include <cstring>
#include <fstream>

#include "platform/HostPath.h"
#include "streams/LockedData.h"
#include "streams/SubDataReadable.h"

namespace DraveneMIMEEngineCommon {

bool IsMBOXFile(const std::u16string& path)
{
    try {
        std::ifstream file(DVPlatform::ToHostPath(path), std::ios::binary);
        if (!file)
            return false;
        char head[256];
        file.read(head, sizeof head);
        const std::streamsize got = file.gcount();
        if (got == 0)
            return !file.bad();
        return got >= 5 && std::memcmp(head, "From ", 5) == 0;
    } catch (...) {
        return false;
    }
}

bool ReadLineCRLF(std::istream& input, std::vector<uint8_t>& line)
{
    line.clear();
    int c = input.get();
    if (c == std::char_traits<char>::eof())
        return false;
    while (c != std::char_traits<char>::eof()) {
        if (c == '\n')
            break;
        if (c == '\r') {
            if (input.peek() == '\n')
                input.get();
            break;
        }
        line.push_back(static_cast<uint8_t>(c));
        c = input.get();
    }
    return true;
}

std::shared_ptr<DVDataReadable> GetMessageHeaderStream(const std::shared_ptr<DVDataReadable>& source)
{
    if (!source)
        return nullptr;
    uint64_t end = 0;
    bool found = false;
    {
        auto handle = LockDataStream(source);
        handle->Seek_UnLocked(0, DVSeekBegin);
        uint64_t offset = 0;
        bool atLineStart = true;
        bool afterCR = false;
        bool emptyLineCR = false;  // an empty line ended in CR; a LF may still belong to it
        char block[4096];
        uint64_t got;
        while (!found && (got = handle->Read_UnLocked(block, sizeof block)) > 0) {
            for (uint64_t i = 0; i < got; ++i, ++offset) {
                const char c = block[i];
                if (emptyLineCR) {
                    end = c == '\n' ? offset + 1 : offset;
                    found = true;
                    break;
                }
                if (afterCR && c == '\n') {
                    afterCR = false;
                    continue;
                }
                afterCR = false;
                if (c == '\r' || c == '\n') {
                    if (atLineStart) {
                        if (c == '\n') {
                            end = offset + 1;
                            found = true;
                            break;
                        }
                        emptyLineCR = true;
                        continue;
                    }
                    atLineStart = true;
                    afterCR = c == '\r';
                } else {
                    atLineStart = false;
                }
            }
        }
        if (!found && emptyLineCR) {
            end = offset;
            found = true;
        }
        handle->Seek_UnLocked(0, DVSeekBegin);
    }
    if (!found)
        return source;
    return std::make_shared<DVSubDataReadable>(source, 0, end);
}

}  // namespace DraveneMIMEEngineCommon
