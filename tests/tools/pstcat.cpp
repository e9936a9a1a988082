// A small reader of PST and OST files for tests and reviewers.
//   pstcat info FILE    the variant, versions, block encoding and both B-tree root references
//   pstcat nodes FILE   every node of the node B-tree with its blocks, size and data hash, and its
//                       sub-nodes (indented) the same way
//   pstcat tree FILE    every folder below the root: path, messages, sub-folders (tab-separated)
//   pstcat dump FILE    every message of every folder with all its properties, recipients and
//                       attachments; binary values as size and hash, read as streams
#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/ndb/BTreeWalk.h"
#include "pst/ndb/DatabaseImpl.h"

namespace {

constexpr pstsdk::node_id kAttachmentTable = 0x671;
constexpr pstsdk::node_id kRecipientTable = 0x692;
constexpr size_t kMaxSubnodeDepth = 8;

const char* EncodingName(uint8_t crypt)
{
    switch (crypt) {
    case pstsdk::crypt_none: return "none";
    case pstsdk::crypt_permute: return "permutation";
    case pstsdk::crypt_cyclic: return "cyclic";
    default: return "unknown";
    }
}

pstsdk::shared_db_ptr OpenDatabase(const std::string& hostPath)
{
    auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(hostPath), true);
    if (!db)
        throw std::runtime_error("no database variant accepts this format version");
    return db;
}

// FNV-1a, 64 bits: a stable fingerprint the tests compute the same way.
struct Fnv {
    uint64_t value = 0xcbf29ce484222325ull;
    void Add(const uint8_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
    }
};

unsigned long long Ull(uint64_t v)
{
    return static_cast<unsigned long long>(v);
}

int PrintInfo(const std::string& hostPath)
{
    const auto db = OpenDatabase(hostPath);
    const auto s = pstsdk::summarize_database(db);
    std::printf("variant: %s\n", s.variant);
    std::printf("format version: %u\n", unsigned(s.format_version));
    std::printf("client version: %u\n", unsigned(s.client_version));
    std::printf("encoding: %s (%u)\n", EncodingName(s.crypt_method), unsigned(s.crypt_method));
    std::printf("node b-tree root: id 0x%llx offset 0x%llx\n", Ull(s.nbt_root.id), Ull(s.nbt_root.address));
    std::printf("block b-tree root: id 0x%llx offset 0x%llx\n", Ull(s.bbt_root.id), Ull(s.bbt_root.address));
    return 0;
}

void PrintSubnodes(const std::shared_ptr<pstsdk::node_impl>& owner, size_t depth)
{
    if (depth > kMaxSubnodeDepth)
        throw pstsdk::database_corrupt("sub-nodes nested too deep");
    for (auto it = owner->subnode_begin(), end = owner->subnode_end(); it != end; ++it) {
        const auto sub = owner->lookup_subnode(it->nid);
        const auto data = sub->read_all();
        Fnv hash;
        hash.Add(data.data(), data.size());
        std::printf("%*ssub 0x%x data 0x%llx sub 0x%llx size %zu hash %016llx\n", int(2 * depth), "", it->nid,
                    Ull(it->data_bid), Ull(it->subnode_bid), data.size(), Ull(hash.value));
        PrintSubnodes(sub, depth + 1);
    }
}

int PrintNodes(const std::string& hostPath)
{
    const auto db = OpenDatabase(hostPath);
    pstsdk::for_each_node_entry(*db, [&](const pstsdk::NBTLEAFENTRY_INFO& e) {
        const auto n = std::make_shared<pstsdk::node_impl>(db, e);
        const auto data = n->read_all();
        Fnv hash;
        hash.Add(data.data(), data.size());
        std::printf("node 0x%x parent 0x%x data 0x%llx sub 0x%llx size %zu hash %016llx\n", e.nid, e.parent_nid,
                    Ull(e.data_bid), Ull(e.subnode_bid), data.size(), Ull(hash.value));
        PrintSubnodes(n, 1);
    });
    return 0;
}

std::string Utf8(const DVWString& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

uint64_t SubFolderCount(const std::shared_ptr<pstsdk::folder>& f)
{
    uint64_t count = 0;
    const auto range = f->child_folders();
    for (auto it = range.begin(); it != range.end(); ++it)
        ++count;
    return count;
}

// Walks the folders below the root; returns 1 when a hierarchy cycle or an over-deep tree was met.
int WalkFolders(pstsdk::pst& file, const std::function<void(const std::shared_ptr<pstsdk::folder>&, const std::string&)>& visit)
{
    int status = 0;
    const auto root = file.open_root_folder();
    std::vector<std::string> path;
    pstsdk::walk_folder_tree(
        root,
        [&](const std::shared_ptr<pstsdk::folder>& f, size_t depth) {
            if (depth == 0)
                return;
            path.resize(depth - 1);
            path.push_back(Utf8(f->get_name()));
            std::string joined;
            for (size_t i = 0; i < path.size(); ++i)
                joined += (i == 0 ? "" : "/") + path[i];
            visit(f, joined);
        },
        [&](pstsdk::node_id id, const char* reason) {
            std::fprintf(stderr, "pstcat: %s at folder node 0x%x\n", reason, id);
            status = 1;
        });
    return status;
}

int PrintTree(const std::string& hostPath)
{
    pstsdk::pst file(OpenDatabase(hostPath));
    return WalkFolders(file, [](const std::shared_ptr<pstsdk::folder>& f, const std::string& path) {
        std::printf("F\t%s\t%llu\t%llu\n", path.c_str(), Ull(f->get_contents_table()->size()), Ull(SubFolderCount(f)));
    });
}

std::string Escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FileTimeText(uint64_t filetime)
{
    const long long seconds = static_cast<long long>(filetime / 10000000ull) - 11644473600ll;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

void PrintProperty(pstsdk::const_property_object& object, uint32_t tag)
{
    const uint16_t type = object.get_prop_type(tag);
    const uint32_t shown = (tag & 0xFFFF0000u) | type;
    switch (type) {
    case pstsdk::prop_type_short:
        std::printf("  %08x\t%llu\n", shown, Ull(object.read_2byte_value(tag) & 0xFFFF));
        return;
    case pstsdk::prop_type_boolean:
        std::printf("  %08x\t%llu\n", shown, Ull((object.read_1byte_value(tag) & 0xFF) != 0));
        return;
    case pstsdk::prop_type_long:
    case pstsdk::prop_type_float:
    case pstsdk::prop_type_error:
        std::printf("  %08x\t%llu\n", shown, Ull(object.read_4byte_value(tag) & 0xFFFFFFFFu));
        return;
    case pstsdk::prop_type_systime: {
        const uint64_t value = object.read_8byte_value(tag);
        std::printf("  %08x\t%llu\t%s\n", shown, Ull(value), FileTimeText(value).c_str());
        return;
    }
    case pstsdk::prop_type_longlong:
    case 0x0005:
    case 0x0006:
    case 0x0007:
        std::printf("  %08x\t%llu\n", shown, Ull(object.read_8byte_value(tag)));
        return;
    case pstsdk::prop_type_string:
    case pstsdk::prop_type_wstring:
        std::printf("  %08x\t%s\n", shown, Escaped(Utf8(object.read_string_prop(tag))).c_str());
        return;
    default: {
        // Any other value, however large, is read as a stream.
        auto stream = object.open_prop_stream(tag);
        Fnv hash;
        uint64_t size = 0;
        static std::vector<char> buffer(1 << 16);
        for (std::streamsize n; (n = stream.read(buffer.data(), std::streamsize(buffer.size()))) > 0;) {
            hash.Add(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(n));
            size += uint64_t(n);
        }
        std::printf("  %08x\tsize %llu hash %016llx\n", shown, Ull(size), Ull(hash.value));
    }
    }
}

void PrintProperties(pstsdk::const_property_object& object)
{
    for (const uint32_t tag : object.list_prop_tags())
        PrintProperty(object, tag);
}

void PrintTableRows(const std::shared_ptr<pstsdk::table_impl>& table, const char* kind)
{
    for (auto it = table->begin(), end = table->end(); it != end; ++it) {
        auto row = *it;
        std::printf("%s\t0x%x\n", kind, row.get_row_id());
        PrintProperties(row);
    }
}

void PrintMessage(const pstsdk::shared_db_ptr& db, uint32_t id, const std::string& path)
{
    const auto n = db->open_node(id);
    std::printf("message\t%s\t0x%x\n", path.c_str(), id);
    pstsdk::property_bag bag{pstsdk::node(n)};
    PrintProperties(bag);
    if (n->load_subnode_block()->lookup(kRecipientTable))
        PrintTableRows(pstsdk::open_table(pstsdk::node(n->lookup_subnode(kRecipientTable))), "recipient");
    if (!n->load_subnode_block()->lookup(kAttachmentTable))
        return;
    const auto attachments = pstsdk::open_table(pstsdk::node(n->lookup_subnode(kAttachmentTable)));
    for (uint64_t row = 0; row < attachments->size(); ++row) {
        const uint32_t attachmentId = attachments->get_row_id(row);
        std::printf("attachment\t0x%x\n", attachmentId);
        pstsdk::property_bag attachment{pstsdk::node(n->lookup_subnode(attachmentId))};
        PrintProperties(attachment);
    }
}

int PrintDump(const std::string& hostPath)
{
    pstsdk::pst file(OpenDatabase(hostPath));
    const auto db = file.get_db();
    return WalkFolders(file, [&](const std::shared_ptr<pstsdk::folder>& f, const std::string& path) {
        const auto contents = f->get_contents_table();
        for (uint64_t row = 0; row < contents->size(); ++row)
            PrintMessage(db, contents->get_row_id(row), path);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc == 3 ? argv[1] : "";
    int (*run)(const std::string&) = command == "info"    ? PrintInfo
                                     : command == "nodes" ? PrintNodes
                                     : command == "tree"  ? PrintTree
                                     : command == "dump"  ? PrintDump
                                                          : nullptr;
    if (run == nullptr) {
        std::fprintf(stderr, "usage: %s info|nodes|tree|dump FILE\n", argv[0]);
        return 2;
    }
    // Long bodies are converted through buffers of some 100 KB; without a higher trim threshold
    // every one of them would hand memory back to the system and ask for it again.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 4 << 20);
    try {
        return run(argv[2]);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "pstcat: %s: %s\n", argv[2], e.what());
        return 1;
    }
}
