// A small reader of PST and OST files for tests and reviewers.
//   pstcat info FILE    the variant, versions, block encoding and both B-tree root references
//   pstcat nodes FILE   every node of the node B-tree with its blocks, size and data hash, and its
//                       sub-nodes (indented) the same way
//   pstcat tree FILE    every folder below the root: path, messages, sub-folders (tab-separated)
//   pstcat dump FILE    every message of every folder with all its properties, recipients and
//                       attachments; binary values as size and hash, read as streams
//   pstcat msgs FILE    through the messaging objects: every folder's normal sub-folders and every
//                       message with its recipients (type, name, address), attachments (name,
//                       method, size, SHA-256 of the bytes read as a stream) and embedded messages
//   pstcat names FILE   every entry of the named-property map: id, property set, number or name
//   pstcat free FILE    the free page and data ranges the allocation map holds, in the form of
//                       pffinfo -a's two lists of unallocated blocks
//   pstcat check FILE   every violation of the written-file invariants (blocks in allocated
//                       space, no overlaps, reference counts, every named block present), one a
//                       line; exit 1 when there is one
//   pstcat new FILE NAME  a new PST file made through the writable store, its store named NAME;
//                       exit 1 when FILE exists already (it is left as it is)
//   pstcat copy SRC DST  every item of the PST or OST file SRC copied into DST, a new PST file made
//                       through the writable store, folder by folder through CreateAssetFolder and
//                       UpdateAsset; prints each item's status (folder, status, name) and the counts
//   pstcat write FILE SPEC.json  folders and messages (recipients, attachments, embedded
//                       messages) described in SPEC.json (tests/tools/PstWriteSpec.h) written into
//                       FILE through the messaging writers and committed; prints the counts
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include <openssl/evp.h>

#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/BTreeWalk.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/store/PSTAssetStore.h"
#include "tests/tools/PstCheck.h"
#include "tests/tools/PstWriteSpec.h"

namespace {

// The ids under which a message's own sub-nodes hold its attachment and recipient tables;
// PrintMessage looks both up.
constexpr pstsdk::node_id kAttachmentTable = 0x671;
constexpr pstsdk::node_id kRecipientTable = 0x692;
// Bounds the recursion of PrintSubnodes, so that a damaged file whose sub-nodes lead back to
// themselves ends in an error and not in an exhausted stack.
constexpr size_t kMaxSubnodeDepth = 8;

// A value outside the three known ones is no error here; PrintInfo prints the number next to the
// name, so it can still be told.
const char* EncodingName(uint8_t crypt)
{
    switch (crypt) {
    case pstsdk::crypt_none: return "none";
    case pstsdk::crypt_permute: return "permutation";
    case pstsdk::crypt_cyclic: return "cyclic";
    default: return "unknown";
    }
}

// Turns a null result into an exception, so callers can use the pointer without a test and main
// reports the message. WriteSpec does not go through here: it passes false where this call passes
// true.
pstsdk::shared_db_ptr OpenDatabase(const std::string& hostPath)
{
    auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(hostPath), true);
    if (!db)
        throw std::runtime_error("no database variant accepts this format version");
    return db;
}

// FNV-1a, 64 bits: a stable fingerprint the tests compute the same way.
struct Fnv {
    // The starting value is also the result for no input, so each empty value prints as hash
    // cbf29ce484222325.
    uint64_t value = 0xcbf29ce484222325ull;
    // May be called piece by piece: the result depends on the sequence of bytes and not on how it
    // was cut up, which lets PrintProperty hash a stream buffer by buffer.
    void Add(const uint8_t* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            // The exclusive-or has to come before the multiplication; the other order is FNV-1 and
            // gives different hashes.
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
    }
};

// uint64_t is unsigned long on some platforms, while %llu and %llx require unsigned long long in a
// variable argument list.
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

// Prints each sub-node ahead of its own sub-nodes, so the indentation of two spaces per level
// reads as a tree. PrintNodes starts it at depth 1, which sets the first level in from the node's
// line.
void PrintSubnodes(const std::shared_ptr<pstsdk::node_impl>& owner, size_t depth)
{
    if (depth > kMaxSubnodeDepth)
        throw pstsdk::database_corrupt("sub-nodes nested too deep");
    for (auto it = owner->subnode_begin(), end = owner->subnode_end(); it != end; ++it) {
        const auto sub = owner->lookup_subnode(it->nid);
        // Size and hash cover the whole data of the sub-node, which is held in memory at once,
        // unlike the property values that `dump` reads as streams.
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
    // Each node is built straight from the leaf entry the walk delivers, so no second search by id
    // is needed. An exception from a damaged node leaves the walk and ends the command; lines
    // already printed stay.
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

// Counts by stepping through child_folders. PrintMessages counts from subfolder_begin to
// subfolder_end instead, so the figures of `tree` and `msgs` come from different ranges.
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
            // The root has depth 0 and is not reported; its children have depth 1 and start the
            // path.
            if (depth == 0)
                return;
            // Cuts the path back to the parent before the folder's own name is added, which relies
            // on a parent being visited before its children. After A/B at depth 2, a folder D at
            // depth 2 keeps one name and gives A/D, while a folder C at depth 1 keeps none and
            // gives C.
            path.resize(depth - 1);
            path.push_back(Utf8(f->get_name()));
            std::string joined;
            for (size_t i = 0; i < path.size(); ++i)
                joined += (i == 0 ? "" : "/") + path[i];
            visit(f, joined);
        },
        [&](pstsdk::node_id id, const char* reason) {
            // Goes to stderr so that the listing on stdout keeps its format; the status becomes
            // the exit code of the command.
            std::fprintf(stderr, "pstcat: %s at folder node 0x%x\n", reason, id);
            status = 1;
        });
    return status;
}

int PrintTree(const std::string& hostPath)
{
    pstsdk::pst file(OpenDatabase(hostPath));
    // The message count is the number of rows in the contents table; no message is opened for it.
    return WalkFolders(file, [](const std::shared_ptr<pstsdk::folder>& f, const std::string& path) {
        std::printf("F\t%s\t%llu\t%llu\n", path.c_str(), Ull(f->get_contents_table()->size()), Ull(SubFolderCount(f)));
    });
}

// Keeps a value on one line and inside its tab-separated field. Doubling the backslash keeps the
// result unambiguous: a tab becomes \t, while a backslash followed by a t becomes \\t.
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
    // The input counts units of 100 nanoseconds; the division drops fractions of a second.
    // 116444736000000000 becomes 11644473600 seconds and then 0, printed as 1970-01-01 00:00:00.
    // The cast to a signed type comes before the subtraction, so earlier times turn negative
    // instead of wrapping.
    const long long seconds = static_cast<long long>(filetime / 10000000ull) - 11644473600ll;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // UTC and not local time, so the output does not depend on the time zone of the machine.
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

void PrintProperty(pstsdk::const_property_object& object, uint32_t tag)
{
    // The type is asked of the object and not taken from the tag, and the printed tag is put
    // together from both: the upper half of `tag` is the property id, the lower half the type
    // found. Tag 0x0037001F with a found type of 0x001E prints as 0037001e.
    const uint16_t type = object.get_prop_type(tag);
    const uint32_t shown = (tag & 0xFFFF0000u) | type;
    switch (type) {
    case pstsdk::prop_type_short:
        // The mask limits the output to the width of the type, so bits above it, such as those of
        // a sign extension, do not show.
        std::printf("  %08x\t%llu\n", shown, Ull(object.read_2byte_value(tag) & 0xFFFF));
        return;
    case pstsdk::prop_type_boolean:
        // Looks at the low byte only, and prints 1 for any value of it other than zero.
        std::printf("  %08x\t%llu\n", shown, Ull((object.read_1byte_value(tag) & 0xFF) != 0));
        return;
    case pstsdk::prop_type_long:
    case pstsdk::prop_type_float:
    case pstsdk::prop_type_error:
        // A float is printed as its 32-bit pattern read as an integer, which avoids rounding in
        // the output. The eight-byte types below are treated the same way.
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
        // Static, so the 64 KB are allocated once and reused for each value. The function is
        // therefore not fit for use from several threads.
        static std::vector<char> buffer(1 << 16);
        // The loop ends on zero or a negative count, since a stream device may report its end as
        // -1. The hash takes only the `n` bytes just read, as the rest of the buffer still holds
        // older data.
        for (std::streamsize n; (n = stream.read(buffer.data(), std::streamsize(buffer.size()))) > 0;) {
            hash.Add(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(n));
            size += uint64_t(n);
        }
        std::printf("  %08x\tsize %llu hash %016llx\n", shown, Ull(size), Ull(hash.value));
    }
    }
}

// Works on the common property interface, so the same code prints a message's property bag, an
// attachment's bag and a table row.
void PrintProperties(pstsdk::const_property_object& object)
{
    for (const uint32_t tag : object.list_prop_tags())
        PrintProperty(object, tag);
}

void PrintTableRows(const std::shared_ptr<pstsdk::table_impl>& table, const char* kind)
{
    for (auto it = table->begin(), end = table->end(); it != end; ++it) {
        // The row needs a name of its own, because PrintProperties takes a non-const reference and
        // cannot bind to a temporary.
        auto row = *it;
        std::printf("%s\t0x%x\n", kind, row.get_row_id());
        PrintProperties(row);
    }
}

// Reads the message at the level of nodes and tables, without the messaging objects that
// PrintMessageObject uses, so `dump` and `msgs` reach the same data by different routes.
void PrintMessage(const pstsdk::shared_db_ptr& db, uint32_t id, const std::string& path)
{
    const auto n = db->open_node(id);
    std::printf("message\t%s\t0x%x\n", path.c_str(), id);
    pstsdk::property_bag bag{pstsdk::node(n)};
    PrintProperties(bag);
    // A message may lack either table, so its presence is looked up in the sub-node block before
    // the table is opened.
    if (n->load_subnode_block()->lookup(kRecipientTable))
        PrintTableRows(pstsdk::open_table(pstsdk::node(n->lookup_subnode(kRecipientTable))), "recipient");
    if (!n->load_subnode_block()->lookup(kAttachmentTable))
        return;
    const auto attachments = pstsdk::open_table(pstsdk::node(n->lookup_subnode(kAttachmentTable)));
    for (uint64_t row = 0; row < attachments->size(); ++row) {
        // The row id in the attachment table is also the id of the sub-node that holds the
        // attachment's property bag; the properties printed come from that bag and not from the
        // row.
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
        // The row id in a folder's contents table is the message's node id, which PrintMessage
        // opens directly from the database.
        for (uint64_t row = 0; row < contents->size(); ++row)
            PrintMessage(db, contents->get_row_id(row), path);
    });
}

// Returns the digest in lowercase hex and sets `size` to the number of bytes read. The data passes
// through a fixed buffer, so its length does not affect memory use.
std::string Sha256Hex(pstsdk::hnid_stream_device device, uint64_t& size)
{
    // The smart pointer frees the context also when reading the stream throws.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    pstsdk::hnid_istream in(device);
    static std::vector<char> buffer(1 << 16);
    size = 0;
    // A read that fills only part of the buffer makes the stream false, so gcount has to be tested
    // as well or the tail would be lost. For 70000 bytes the rounds deliver 65536 and 4464; the
    // next one gets 0 and ends the loop.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(in.gcount()));
        size += uint64_t(in.gcount());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    std::string hex;
    // Two hex digits and the terminator that snprintf writes.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// An absent property gives the same empty text as an empty one, so the number of fields in a line
// stays fixed.
std::string StringOr(const pstsdk::const_property_object& object, uint32_t tag)
{
    return object.prop_exists(tag) ? Escaped(Utf8(object.read_string_prop(tag))) : "";
}

// Reads every value of the object once, multi-valued ones element by element, so damage anywhere
// shows; the values themselves are not printed.
void ReadEveryValue(pstsdk::const_property_object& object, uint32_t readLater = 0)
{
    for (const uint32_t tag : object.list_prop_tags()) {
        // The type comes from the lower half of the listed tag; PrintProperty asks the object for
        // it instead.
        const uint16_t type = uint16_t(tag);
        if (tag == readLater)
            continue;
        // This bit marks a multi-valued type: it is set in 0x101F and clear in 0x001F.
        if (type & 0x1000) {
            if (type == 0x101E || type == 0x101F)
                object.read_mv_string_prop(tag);
            else if (type == 0x1102)
                object.read_mv_binary_prop(tag);
            else
                object.read_mv_int64_prop(tag);
        } else if (type == pstsdk::prop_type_string || type == pstsdk::prop_type_wstring) {
            // The results of this and the other reads are dropped on purpose: what counts is that
            // a value that cannot be read throws and so ends the command or, inside an embedded
            // message, may be reported by the caller.
            object.read_string_prop(tag);
        } else if (type == 0x0005 || type == 0x0006 || type == 0x0007 || type == pstsdk::prop_type_longlong ||
                   type == pstsdk::prop_type_systime) {
            object.read_8byte_value(tag);
        } else if (type == pstsdk::prop_type_short || type == pstsdk::prop_type_long || type == pstsdk::prop_type_float ||
                   type == pstsdk::prop_type_error || type == pstsdk::prop_type_boolean) {
            object.read_4byte_value(tag);
        } else {
            // Read through, not hashed: only attachment data is printed with its digest.
            auto device = object.open_prop_stream(tag);
            static std::vector<char> buffer(1 << 16);
            while (device.read(buffer.data(), std::streamsize(buffer.size())) > 0) {
            }
        }
    }
}

// Prints one M line, then an R line for each recipient and an A line for each attachment, two
// spaces further in. An embedded message goes through the same function four spaces in, below its
// A line. All values of the message are read before its M line, so one whose own properties are
// damaged prints none.
void PrintMessageObject(const std::shared_ptr<pstsdk::message>& m, int indent)
{
    auto& bag = m->get_property_bag();
    ReadEveryValue(bag);
    std::printf("%*sM\t0x%x\t%s\t%s\t%zu\t%zu\n", indent, "", m->get_id(), StringOr(bag, 0x001A001F).c_str(),
                StringOr(bag, 0x0037001F).c_str(), m->recipient_count(), m->attachment_count());
    if (m->recipient_count() > 0) {
        for (auto it = m->recipient_begin(); it != m->recipient_end(); ++it) {
            auto r = *it;
            ReadEveryValue(*r);
            // A recipient without a type is printed with 0, as an attachment without a method is
            // below.
            const uint32_t type = r->prop_exists(0x0C150003) ? uint32_t(r->read_4byte_value(0x0C150003)) : 0;
            // The second property is used only when the first is absent; a first one that exists
            // but is empty is printed as empty. The attachment name below differs: there an empty
            // value also leads to the second property.
            const std::string address = r->prop_exists(0x39FE001F) ? StringOr(*r, 0x39FE001F) : StringOr(*r, 0x3003001F);
            std::printf("%*sR\t%u\t%s\t%s\n", indent + 2, "", type, StringOr(*r, 0x3001001F).c_str(), address.c_str());
        }
    }
    if (m->attachment_count() == 0)
        return;
    for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it) {
        auto a = *it;
        auto& abag = a->get_property_bag();
        // The attachment's data is read once, for its digest, below.
        ReadEveryValue(abag, 0x37010102);
        const uint32_t method = abag.prop_exists(pstsdk::tag_attach_method) ? uint32_t(abag.read_4byte_value(pstsdk::tag_attach_method)) : 0;
        std::string name = StringOr(abag, 0x3707001F);
        if (name.empty())
            name = StringOr(abag, 0x3704001F);
        // An embedded message has no size or digest in its A line; its content follows as lines of
        // its own.
        if (method == pstsdk::attach_method_embedded) {
            std::printf("%*sA\t%s\t%u\tembedded\n", indent + 2, "", name.c_str(), method);
            try {
                // Only embedded_message_error is caught: it becomes an E line and the loop goes on
                // with the next attachment. Any other exception passes through to main and ends
                // the run.
                PrintMessageObject(a->open_as_message(), indent + 4);
            } catch (const pstsdk::embedded_message_error& e) {
                std::printf("%*sE\t%s\n", indent + 4, "", e.what());
            }
            continue;
        }
        uint64_t size = 0;
        // Has to stay a statement of its own: Sha256Hex sets `size`, and the order in which the
        // arguments of a single printf call are evaluated is not fixed. Without the data property
        // the digest field is empty, whereas data of zero length gives size 0 with the digest of
        // empty input.
        const std::string sha = abag.prop_exists(0x37010102) ? Sha256Hex(abag.open_prop_stream(0x37010102), size) : "";
        std::printf("%*sA\t%s\t%u\t%llu\t%s\n", indent + 2, "", name.c_str(), method, Ull(size), sha.c_str());
    }
}

int PrintMessages(const std::string& hostPath)
{
    pstsdk::pst file(OpenDatabase(hostPath));
    return WalkFolders(file, [&](const std::shared_ptr<pstsdk::folder>& f, const std::string& path) {
        // The sub-folders are counted in a loop ahead of the messages because the F line carries
        // the count and comes first.
        uint64_t subfolders = 0;
        for (auto it = f->subfolder_begin(); it != f->subfolder_end(); ++it)
            ++subfolders;
        std::printf("F\t%s\t%llu\t%llu\n", path.c_str(), Ull(f->get_contents_table()->size()), Ull(subfolders));
        for (auto it = f->message_begin(); it != f->message_end(); ++it)
            PrintMessageObject(*it, 2);
    });
}

std::string GuidText(const pstsdk::guid& g)
{
    // The text has 32 digits and 4 hyphens, 36 characters and a terminator, so it fits. The first
    // three fields are printed as numbers, the last eight bytes in the order they are stored.
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

int PrintNames(const std::string& hostPath)
{
    pstsdk::pst file(OpenDatabase(hostPath));
    const auto map = file.get_name_id_map();
    std::printf("buckets\t%u\n", map->get_bucket_count());
    const uint32_t count = map->get_entry_count();
    // Ids start at 0x8000 and have 16 bits, so entry 0x7FFF, printed as 0xffff, is the last that
    // can have one. The second limit also stops the loop when a damaged map claims more entries.
    for (uint32_t k = 0; k < count && k < 0x8000; ++k) {
        const auto p = map->named_prop_at(k);
        if (p.is_string)
            std::printf("0x%04x\t%s\tname\t%s\n", 0x8000 + k, GuidText(p.set_guid).c_str(), Escaped(Utf8(p.name)).c_str());
        else
            std::printf("0x%04x\t%s\tid\t0x%x\n", 0x8000 + k, GuidText(p.set_guid).c_str(), p.id);
    }
    return 0;
}

// The end of a range is exclusive, offset plus size: offset 1024 with size 512 prints 00001024
// (0x00000400) - 00001536 (0x00000600) size: 512. An empty list prints N/A, which PrintFree uses
// for the page blocks.
void PrintRanges(const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    if (ranges.empty())
        std::printf("\tN/A\n");
    for (const auto& [offset, size] : ranges) {
        const unsigned long long from = offset, to = offset + size;
        std::printf("\t%08llu (0x%08llx) - %08llu (0x%08llx) size: %llu\n", from, from, to, to,
                    static_cast<unsigned long long>(size));
    }
}

int PrintFree(const std::string& path)
{
    const auto db = OpenDatabase(path);
    const auto map = db->allocation_map();
    // Every page the PMap pages describe is in use: the engine keeps no free pages there.
    std::printf("Unallocated page blocks:\n");
    PrintRanges({});
    std::printf("\nUnallocated data blocks:\n");
    PrintRanges(map->free_ranges());
    std::printf("\n");
    return 0;
}

// Violations go to stdout and give status 1. A file that cannot be opened also gives 1, through
// the handler in main, but with its message on stderr.
int PrintCheck(const std::string& path)
{
    const auto db = OpenDatabase(path);
    const std::vector<std::string> violations = PstCheck::Checker(db).Run();
    for (const std::string& line : violations)
        std::printf("%s\n", line.c_str());
    return violations.empty() ? 0 : 1;
}

int CreateNew(const std::string& path, const std::string& name)
{
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing counts as taken; a
    // test that followed it would find nothing there. An error other than a missing path is
    // refused too, since it leaves open whether something exists.
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found ||
        (error && error != std::errc::no_such_file_or_directory)) {
        std::fprintf(stderr, "pstcat: %s: the path is taken (or cannot be checked); nothing was written\n",
                     path.c_str());
        return 1;
    }
    auto store = std::make_shared<DraveneMIMEEngineCommon::PSTAssetStore>(
        DVPlatform::FromHostPath(path), DraveneStringUtilities::UTF8ToWide(name), nullptr, 0, u"");
    // The fifth argument is true here and for the target in CopyFile, the two stores that are made
    // new, and false for the source, which must exist.
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "pstcat: %s: the new PST file could not be made\n", path.c_str());
        return 1;
    }
    // The result of closing is checked as well: a store that opened but did not close properly is
    // reported as not written.
    if (store->CloseStore(nullptr, nullptr) != 0) {
        std::fprintf(stderr, "pstcat: %s: the new PST file could not be written\n", path.c_str());
        return 1;
    }
    return 0;
}

// One object is passed by reference through the whole recursion of CopyFolder, so the figures
// cover all folders.
struct CopyCounts {
    uint64_t items = 0;
    uint64_t copied = 0;
};

// Copies the items of a folder first, then makes each sub-folder in the target and calls itself
// for the pair. A failed item or folder is printed and passed over, so one failure does not stop
// the copy.
void CopyFolder(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& source,
                const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable>& target, const std::string& path,
                CopyCounts& counts)
{
    using namespace DraveneMIMEEngineCommon;
    // A folder that gives no usable iterator adds nothing to the counts, but its sub-folders are
    // still handled below.
    if (auto items = source->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr); items && items->Initialize() == 0) {
        for (; items->IsValid(); items->Increment()) {
            const auto asset = items->Dereference()->GetAsset();
            // Counted before the test for null, so unreadable items show as a difference between
            // the two totals.
            ++counts.items;
            if (!asset) {
                std::printf("%s\tunreadable\n", path.c_str());
                continue;
            }
            const int status = target->UpdateAsset(asset, nullptr, nullptr, nullptr, "").status;
            // Two statuses count as copied, 0 and 5; the line printed below shows which one it
            // was.
            counts.copied += status == 0 || status == 5 ? 1 : 0;
            std::string name = DraveneStringUtilities::WideToUTF8(asset->GetDisplayName());
            // Line breaks and tabs become spaces so that the name stays in the last field of its
            // line. Unlike Escaped, this cannot be undone by a reader of the output.
            std::replace_if(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
            std::printf("%s\t%d\t%s\n", path.c_str(), status, name.c_str());
        }
    }
    // Called once for the folder after all its items, not once per item, and before the
    // sub-folders are made.
    target->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    for (const auto& child : source->GetSubFolders()) {
        std::shared_ptr<IAssetFolderMutable> made;
        const std::string childPath = path + "/" + DraveneStringUtilities::WideToUTF8(child->GetName());
        // When a folder cannot be made, everything below it is skipped, and the items in there do
        // not enter the counts.
        if (target->CreateAssetFolder(child->GetName(), child->GetFolderType(), "", nullptr, nullptr, made) != 0 || !made) {
            std::printf("%s\tfolder not made\n", childPath.c_str());
            continue;
        }
        CopyFolder(child, made, childPath, counts);
    }
}

int CopyFile(const std::string& sourcePath, const std::string& targetPath)
{
    using namespace DraveneMIMEEngineCommon;
    // Tested before either store is opened, so a taken path ends the command without touching the
    // file there.
    if (std::filesystem::exists(targetPath)) {
        std::fprintf(stderr, "pstcat: %s: the path is taken; nothing was written\n", targetPath.c_str());
        return 1;
    }
    auto source = std::make_shared<PSTAssetStore>(DVPlatform::FromHostPath(sourcePath), u"", nullptr, 0, u"");
    if (source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        throw std::runtime_error("the source cannot be opened");
    auto target = std::make_shared<PSTAssetStore>(DVPlatform::FromHostPath(targetPath), u"", nullptr, 0, u"");
    if (target->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        throw std::runtime_error("the target cannot be made");
    CopyCounts counts;
    CopyFolder(source->GetRootFolder(0), target->GetRootFolderMutable(), "", counts);
    // The target is closed and checked before the totals are printed, so the totals line appears
    // only for a file that was written. Items that failed do not change the exit status; they show
    // in their own lines and in the totals.
    if (target->CloseStore(nullptr, nullptr) != 0)
        throw std::runtime_error("the target could not be written");
    source->CloseStore(nullptr, nullptr);
    std::printf("items %llu copied %llu\n", Ull(counts.items), Ull(counts.copied));
    return 0;
}

int WriteSpec(const std::string& path, const std::string& specPath)
{
    // The spec is opened ahead of the database, so an unreadable spec ends the command before FILE
    // is opened.
    std::ifstream spec(specPath);
    if (!spec)
        throw std::runtime_error("cannot read " + specPath);
    auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), false);
    if (!db)
        throw std::runtime_error("no database variant accepts this format version");
    pstsdk::pst file(db);
    const PstWriteSpec::Counts counts = PstWriteSpec::Write(file, spec);
    // Reached only when the whole spec was written without an exception; the counts are printed
    // after the commit and so stand for committed content.
    db->commit(true);
    std::printf("folders %llu messages %llu\n", Ull(counts.folders), Ull(counts.messages));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The three commands with two operands are handled first, each with its own handler that names
    // the file concerned and returns 1. The commands below take one operand and share a signature.
    if (argc == 4 && std::string(argv[1]) == "write") {
        try {
            return WriteSpec(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pstcat: %s: %s\n", argv[2], e.what());
            return 1;
        }
    }
    if (argc == 4 && std::string(argv[1]) == "copy") {
        try {
            return CopyFile(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pstcat: %s: %s\n", argv[2], e.what());
            return 1;
        }
    }
    if (argc == 4 && std::string(argv[1]) == "new") {
        try {
            return CreateNew(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pstcat: %s: %s\n", argv[2], e.what());
            return 1;
        }
    }
    // Any other argument count leaves the command empty, which matches no name below and leads to
    // the usage text with status 2. It also keeps argv[1] from being used when it is not there.
    const std::string command = argc == 3 ? argv[1] : "";
    int (*run)(const std::string&) = command == "info"    ? PrintInfo
                                     : command == "nodes" ? PrintNodes
                                     : command == "tree"  ? PrintTree
                                     : command == "dump"  ? PrintDump
                                     : command == "msgs"  ? PrintMessages
                                     : command == "names" ? PrintNames
                                     : command == "free"  ? PrintFree
                                     : command == "check" ? PrintCheck
                                                          : nullptr;
    if (run == nullptr) {
        std::fprintf(stderr, "usage: %s info|nodes|tree|dump|msgs|names|free|check FILE\n"
                             "       %s copy SRC DST\n"
                             "       %s new FILE NAME\n"
                             "       %s write FILE SPEC.json\n", argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    // Long bodies are converted through buffers of some 100 KB; without a higher trim threshold
    // every one of them would hand memory back to the system and ask for it again.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Makes the heap grow by 4 MB more than a request needs, so that fewer requests reach the
    // system. Both settings come before the command runs, since they affect only later
    // allocations.
    mallopt(M_TOP_PAD, 4 << 20);
    try {
        return run(argv[2]);
    } catch (const std::exception& e) {
        // stdout may be buffered while stderr is not; flushing first puts the lines already
        // produced ahead of the error message when both go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "pstcat: %s: %s\n", argv[2], e.what());
        return 1;
    }
}
