// The child of the crash-safety test: pushes items into one archive file for ever and prints
// "<ItemID> <CollectionID>" after each push returned, until it is killed. It prints "LOCKED" or
// "FAILED" and ends when the archive takes no more pushes. With a batch size, the pushes are
// deferred and the index flushed after every batch: an item is printed only once flushed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/HostPath.h"
#include "streams/ContainerData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "stores/archive/Archive.h"
#include "tests/support/archive/PushedContent.h"

using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string path = argv[1];
    const uint64_t firstId = std::strtoull(argv[2], nullptr, 10);
    const bool encrypted = argc > 3 && std::string(argv[3]) == "encrypted";
    const uint64_t batch = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0;
    DVFileSystem::DVPath file(std::make_shared<DVFileSystem::DVPathTraitsFile>(), DVPlatform::FromHostPath(path));
    std::shared_ptr<DVDataStreamIn> stream;
    if (DVFileSystem::OpenStream(file, stream, 1) != 1)
        return 3;
    DVAESKey key;
    if (encrypted)
        key = std::make_shared<std::vector<uint8_t>>(32, uint8_t(0x5A));
    std::shared_ptr<Archive> archive;
    try {
        archive = std::make_shared<Archive>(std::dynamic_pointer_cast<DVDataReadable>(stream), Email, 9, UUIDBytes {},
                                            UUIDBytes {}, key, nullptr);
    } catch (const std::exception& error) {
        std::printf("FAILED %s\n", error.what());
        return 4;
    }
    if (archive->IsLocked()) {
        std::printf("LOCKED\n");
        std::fflush(stdout);
        return 0;
    }
    archive->DeferIndexWrites(batch > 0);
    std::string flushed;
    for (uint64_t id = firstId;; ++id) {
        auto content = std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(VelmoorTest::PushedContent(id)));
        PropertyMap properties;
        properties[1] = std::make_shared<std::vector<uint8_t>>(8, static_cast<uint8_t>(id));
        const int64_t itemId = archive->PushItem(content, properties, Email, ContentItem, UUIDBytes {}, id);
        if (itemId < 0) {
            std::printf("FAILED\n");
            std::fflush(stdout);
            return 5;
        }
        flushed += std::to_string(itemId) + " " + std::to_string(id) + "\n";
        if (batch > 0 && (id - firstId + 1) % batch != 0)
            continue;
        if (batch > 0 && !archive->FlushIndex()) {
            std::printf("FAILED flush\n");
            std::fflush(stdout);
            return 6;
        }
        std::fputs(flushed.c_str(), stdout);
        std::fflush(stdout);
        flushed.clear();
    }
}
