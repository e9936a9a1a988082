// Every message of a PST file read through the messaging objects, or migrated into the in-memory
// MAPI, for the migration benchmark (test support, not product).
//   pstmigrate read FILE      reads what the migration reads: every property value, every
//                             recipient row, every attachment's properties and data stream, and
//                             embedded messages, writing nothing
//   pstmigrate migrate FILE   migrates every message into a new message of the in-memory MAPI,
//                             saves it and lets it go
// Prints the message count, the migrations that answered 2 and the seconds taken.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/MAPIMigration.h"
#include "pst/messaging/Message.h"
#include "tests/mapisim/SimProvider.h"

namespace {

uint64_t Touch(pstsdk::const_property_object& object)
{
    uint64_t bytes = 0;
    for (uint32_t tag : object.list_prop_tags()) {
        if ((tag & 0xFFFF) == 0x000D || !object.prop_exists(tag))
            continue;
        bytes += object.read_variable_value(tag).size();
    }
    return bytes;
}

uint64_t ReadMessage(pstsdk::message& message)
{
    uint64_t bytes = Touch(message.get_property_bag());
    if (message.recipient_count() > 0)
        for (auto it = message.recipient_begin(); it != message.recipient_end(); ++it)
            bytes += Touch(**it);
    if (message.attachment_count() > 0) {
        for (auto it = message.attachment_begin(); it != message.attachment_end(); ++it) {
            auto attachment = *it;
            auto& bag = attachment->get_property_bag();
            for (uint32_t tag : bag.list_prop_tags()) {
                if (tag == 0x37010102) {
                    auto stream = bag.open_prop_stream(tag);
                    char piece[512];
                    for (std::streamsize got; (got = stream.read(piece, sizeof piece)) > 0;)
                        bytes += static_cast<uint64_t>(got);
                } else if ((tag & 0xFFFF) != 0x000D && bag.prop_exists(tag)) {
                    bytes += bag.read_variable_value(tag).size();
                }
            }
            if (bag.prop_exists(0x37050003) && bag.read_4byte_value(0x37050003) == 5)
                bytes += ReadMessage(*attachment->open_as_message());
        }
    }
    return bytes;
}

void WalkMessages(pstsdk::folder& folder, const std::function<void(pstsdk::message&)>& visit)
{
    for (auto it = folder.message_begin(); it != folder.message_end(); ++it)
        visit(**it);
    for (auto it = folder.subfolder_begin(); it != folder.subfolder_end(); ++it)
        WalkMessages(**it, visit);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "read") != 0 && std::strcmp(argv[1], "migrate") != 0)) {
        std::fprintf(stderr, "usage: pstmigrate read|migrate FILE\n");
        return 2;
    }
    const bool migrate = std::strcmp(argv[1], "migrate") == 0;
    try {
        pstsdk::pst file(DVPlatform::FromHostPath(argv[2]));
        mapisim::Provider provider;
        auto store = provider.CreateStore();
        uint64_t messages = 0;
        uint64_t failed = 0;
        uint64_t bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        WalkMessages(*file.open_root_folder(), [&](pstsdk::message& message) {
            ++messages;
            if (!migrate) {
                bytes += ReadMessage(message);
                return;
            }
            IMessage* target = store->CreateMessage(store);
            if (DraveneMIMEEngineCommon::MigratePSTMessageToMAPI(message, file, target) != 0 ||
                target->SaveChanges(0) < 0)
                ++failed;
            target->Release();
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("messages\t%llu\tfailed\t%llu\tbytes\t%llu\tseconds\t%.3f\n",
                    static_cast<unsigned long long>(messages), static_cast<unsigned long long>(failed),
                    static_cast<unsigned long long>(bytes), seconds);
        return failed == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pstmigrate: %s\n", e.what());
        return 1;
    }
}
