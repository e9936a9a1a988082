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
#include <stdexcept>
#include <string>

#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/MAPIMigration.h"
#include "pst/messaging/Message.h"
#include "tests/mapisim/SimProvider.h"

namespace {

volatile uint64_t benchmarkSink = 0;

// Reads one value as the migration does: fixed-size values in place, the others whole.
uint64_t ReadValue(const pstsdk::const_property_object& object, uint32_t tag)
{
    const uint32_t type = tag & 0xFFFF;
    if (type == 0x000D || !object.prop_exists(tag))
        return 0;
    if (type == 0x0014 || type == 0x0040 || type == 0x0005) {
        benchmarkSink = benchmarkSink + object.read_8byte_value(tag);
        return 8;
    }
    if (type == 0x0002 || type == 0x0003 || type == 0x0004 || type == 0x000B) {
        benchmarkSink = benchmarkSink + object.read_4byte_value(tag);
        return 4;
    }
    return object.read_variable_value(tag).size();
}

uint64_t Touch(pstsdk::const_property_object& object)
{
    uint64_t bytes = 0;
    for (uint32_t tag : object.list_prop_tags())
        bytes += ReadValue(object, tag);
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
                } else {
                    bytes += ReadValue(bag, tag);
                }
            }
            if (bag.prop_exists(0x37050003) && bag.read_4byte_value(0x37050003) == 5)
                bytes += ReadMessage(*attachment->open_as_message());
        }
    }
    return bytes;
}

// Every message of every folder below the root (the root itself holds none).
void WalkMessages(pstsdk::pst& file, const std::function<void(pstsdk::message&)>& visit)
{
    pstsdk::walk_folder_tree(
        file.open_root_folder(),
        [&](const std::shared_ptr<pstsdk::folder>& folder, size_t depth) {
            if (depth == 0)
                return;
            for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
                visit(**it);
        },
        [&](pstsdk::node_id id, const char* reason) {
            throw std::runtime_error(std::string(reason) + " at folder node " + std::to_string(id));
        });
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
        WalkMessages(file, [&](pstsdk::message& message) {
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
