// The child of the PST crash test: creates one node per step in a PST file, commits it, and
// prints the node id once the commit returned, until it is killed. It prints "FAILED <reason>"
// and ends when the file refuses a step.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/HostPath.h"
#include "pst/ndb/DbContext.h"
#include "pst/ndb/Node.h"
#include "tests/support/pst/CommittedNodeContent.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    try {
        const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(argv[1]), false);
        if (!db)
            return 3;
        for (;;) {
            const pstsdk::node_id nid = db->allocate_node_id(0x01);
            const std::vector<uint8_t> content = VelmoorTest::CommittedNodeContent(nid);
            auto node = db->create_node(nid);
            node->resize(content.size());
            node->write(content, 0, 0);
            node->save();
            db->commit(true);
            std::printf("%u\n", nid);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::printf("FAILED %s\n", error.what());
        return 1;
    }
}
