// Random node changes on a writable PST file against a model: nodes created, written, resized
// and deleted, sub-nodes added, changed and deleted, and commits; after each commit the file is
// opened again, every node of the model is read back and compared, and the written-file
// invariants are checked. An input is a little-endian 16-bit length n, n operation bytes, and
// then a PST file prepared as for the walk targets (see PstFuzzInput.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <vector>

#include "fuzz/OpReader.h"
#include "fuzz/PstFuzzInput.h"
#include "pst/ndb/Node.h"
#include "tests/tools/PstCheck.h"

namespace {

// Memory and time per input stay bounded: few operations, small streams, few commits.
constexpr size_t kMaxOps = 128;
constexpr uint32_t kMaxStream = 40000;
constexpr int kMaxCommits = 6;
constexpr size_t kMaxNodes = 24;

[[noreturn]] void Broken(const std::string& what)
{
    std::fprintf(stderr, "pst_write_ops: %s\n", what.c_str());
    std::abort();
}

struct ModelNode {
    std::vector<uint8_t> data;
    std::map<pstsdk::node_id, std::vector<uint8_t>> subnodes;
};
using Model = std::map<pstsdk::node_id, ModelNode>;

void Verify(const std::string& path, const Model& model)
{
    const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), true);
    for (const auto& [nid, expected] : model) {
        const auto node = db->open_node(nid);
        if (node->read_all() != expected.data)
            Broken("node data differs after the commit");
        size_t count = 0;
        for (auto it = node->subnode_begin(), end = node->subnode_end(); it != end; ++it, ++count) {
            const auto found = expected.subnodes.find(it->nid);
            if (found == expected.subnodes.end() || node->lookup_subnode(it->nid)->read_all() != found->second)
                Broken("sub-node differs after the commit");
        }
        if (count != expected.subnodes.size())
            Broken("sub-node count differs after the commit");
    }
    for (const std::string& violation : PstCheck::Checker(db).Run())
        Broken(violation);
}

std::vector<uint8_t> Bytes(uint32_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

void Run(const std::string& path, OpReader ops)
{
    {
        // Damage the writer was never meant to mend: such a file is passed over.
        const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), true);
        if (!db || db->format_version() >= 36 || !PstCheck::Checker(db).Run().empty())
            return;
    }
    auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), false);
    Model model;
    std::map<pstsdk::node_id, std::shared_ptr<pstsdk::node_impl>> open;
    int commits = 0;
    auto node = [&](uint32_t pick) -> std::pair<pstsdk::node_id, std::shared_ptr<pstsdk::node_impl>> {
        if (model.empty())
            return {0, nullptr};
        auto it = model.begin();
        std::advance(it, pick % model.size());
        auto& handle = open[it->first];
        if (!handle)
            handle = db->open_node(it->first);
        return {it->first, handle};
    };
    for (size_t n = 0; n < kMaxOps && ops.more(); ++n) {
        const uint32_t op = ops.take(1) % 8;
        const uint32_t a = ops.take(2);
        const uint32_t b = ops.take(2);
        // Any refusal ends the run: memory may then hold part of a change.
        try {
            switch (op) {
            case 0: {
                if (model.size() >= kMaxNodes)
                    break;
                const pstsdk::node_id nid = db->allocate_node_id(0x01);
                auto created = db->create_node(nid);
                const auto data = Bytes(a % kMaxStream, uint8_t(b));
                created->resize(data.size());
                created->write(data, 0, 0);
                created->save();
                model[nid].data = data;
                open[nid] = created;
                break;
            }
            case 1: {
                auto [nid, handle] = node(a);
                if (!handle || model[nid].data.empty())
                    break;
                auto& data = model[nid].data;
                const uint32_t at = b % uint32_t(data.size());
                const auto bytes = Bytes(std::min<uint32_t>(uint32_t(data.size()) - at, 1 + a % 9000), uint8_t(a));
                handle->write(bytes, 0, int32_t(at));
                std::copy(bytes.begin(), bytes.end(), data.begin() + at);
                handle->save();
                break;
            }
            case 2: {
                auto [nid, handle] = node(a);
                if (!handle)
                    break;
                const uint32_t size = (uint32_t(b) * 7) % kMaxStream;
                handle->resize(size);
                model[nid].data.resize(size, 0);
                handle->save();
                break;
            }
            case 3: {
                auto [nid, handle] = node(a);
                if (!handle)
                    break;
                open.erase(nid);
                handle.reset();
                db->delete_node(nid);
                model.erase(nid);
                break;
            }
            case 4: {
                auto [nid, handle] = node(a);
                if (!handle)
                    break;
                const pstsdk::node_id sid = ((b % 800) + 1) * 32 + 0x1F;
                auto& subs = model[nid].subnodes;
                const auto data = Bytes(b % 3000, uint8_t(a));
                auto sub = subs.count(sid) != 0 ? handle->lookup_subnode(sid) : handle->create_subnode(sid);
                sub->resize(data.size());
                sub->write(data, 0, 0);
                sub->save();
                subs[sid] = data;
                break;
            }
            case 5: {
                auto [nid, handle] = node(a);
                if (!handle || model[nid].subnodes.empty())
                    break;
                auto& subs = model[nid].subnodes;
                auto it = subs.begin();
                std::advance(it, b % subs.size());
                handle->delete_subnode(it->first);
                subs.erase(it);
                break;
            }
            default:
                if (commits++ >= kMaxCommits)
                    return;
                db->commit(true);
                // Node objects hold blocks the commit has written; the file is read afresh.
                open.clear();
                Verify(path, model);
                break;
            }
        } catch (const std::exception&) {
            return;
        }
    }
    try {
        db->commit(true);
    } catch (const std::exception&) {
        return;
    }
    Verify(path, model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t opBytes = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 2);
    const PstFuzz::PreparedFile file(data + 2 + opBytes, size - 2 - opBytes);
    if (!file.ok())
        return 0;
    try {
        Run(file.path(), OpReader(data + 2, opBytes));
    } catch (const std::exception&) {
        // The file refused before the run: nothing to check.
    }
    return 0;
}
