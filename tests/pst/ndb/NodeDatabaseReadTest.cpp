// Reading the node database of builder files: every node and sub-node against the builder's
// description and manifest (through pstcat nodes and in-process), block sizes at the edges of a
// block, and the damage each check must catch, in its order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "pst/ndb/BTreeWalk.h"
#include "pst/ndb/Block.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Node.h"
#include "pst/ndb/SubnodeBlock.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstReadFixtures.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

// The tests loop over these two lists, so a variant or encoding added here is covered by the
// nine-way read test without further change. The damage tests loop over the variants alone and fix
// one encoding each, as the checks they provoke concern the structure.
const Variant kVariants[] = {Variant::Ansi, Variant::Unicode, Variant::Ost2013};
const Crypt kCrypts[] = {Crypt::None, Crypt::Permute, Crypt::Cyclic};

// A xorshift generator: the same size and seed give the same bytes on every run, so a test can
// rebuild the expected data instead of storing it. The shifts can never leave a state of zero,
// which would fill the result with zeros; the added 7 keeps seed 0, which the callers do pass,
// away from it.
Bytes Pattern(size_t size, uint32_t seed)
{
    Bytes b(size);
    uint32_t s = seed * 2654435761u + 7;
    for (auto& x : b) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        x = uint8_t(s);
    }
    return b;
}

// Nodes whose data sit at the edges of a block (0, 1, M, M + 1 bytes), in an XBLOCK and an
// XXBLOCK, with nested sub-nodes under SIBLOCKs, and enough nodes for B-trees of several levels.
std::vector<Node> EdgeNodes(Variant variant)
{
    // M differs between variants, so the sizes are derived from the format rather than written as
    // numbers. The tests address the result by position: nodes[0] to nodes[4] have the sizes 0, 1,
    // M, M + 1 and 5M + 3, nodes[5] owns the sub-nodes. Inserting a node before these breaks them.
    const size_t m = NdbFormat::For(variant).maxBlockPayload;
    std::vector<Node> nodes;
    const size_t sizes[] = {0, 1, m, m + 1, 5 * m + 3};
    uint32_t index = 1;
    for (size_t size : sizes) {
        Node n;
        // The index fills the bits above the low five, so the ids ascend with the position: 0x24,
        // 0x44, 0x64, 0x84, 0xA4, and then 0xC4 for the owner of the sub-nodes.
        n.nid = (index++ << 5) | 0x04;
        n.parent = 0x122;
        n.data = Pattern(size, n.nid);
        nodes.push_back(n);
    }
    Node owner;
    owner.nid = (index++ << 5) | 0x04;
    owner.data = Pattern(300, 1);
    // Eleven sub-nodes at no more than four entries a block (see SmallFanout) need three leaf
    // blocks, and so a SIBLOCK above them. The third is larger than one block, which puts an
    // XBLOCK below a sub-node; the fourth and the eighth carry a sub-node of their own.
    for (uint32_t s = 1; s <= 11; ++s) {
        Subnode sub;
        sub.nid = (s << 5) | 0x1F;
        sub.data = Pattern(s == 3 ? m + 10 : 40 * s, 100 + s);
        if (s % 4 == 0) {
            Subnode nested;
            // The same id as the first outer sub-node, 0x3F. Sub-node ids need to be unique only
            // within their owner, so a lookup that searched the wrong tree would return other
            // data.
            nested.nid = 0x3F;
            nested.data = Pattern(17, s);
            sub.subnodes.push_back(nested);
        }
        owner.subnodes.push_back(sub);
    }
    nodes.push_back(owner);
    // These fill up the node tree. With the six above there are 46 nodes; at three entries a page
    // they take at least 16 leaves, then 6 and 2 pages above them and a root. The damage tests
    // need a leaf, a level 1 page and a level 2 page to work on.
    for (uint32_t i = 0; i < 40; ++i) {
        Node n;
        n.nid = ((0x400 + i) << 5) | 0x02;
        n.parent = 0x122;
        n.data = Pattern(10 + i, i);
        nodes.push_back(n);
    }
    return nodes;
}

// Low entry limits give deep trees in small files. With three entries per XBLOCK, the six data
// blocks of 5M + 3 bytes need two XBLOCKs and therefore an XXBLOCK, while the two blocks of M + 1
// bytes still fit under a single XBLOCK.
NdbOptions SmallFanout(Variant variant, Crypt crypt)
{
    NdbOptions o;
    o.variant = variant;
    o.crypt = crypt;
    o.pageEntryLimit = 3;
    o.xblockEntryLimit = 3;
    o.subnodeEntryLimit = 4;
    return o;
}

// The manifest receives what the builder wrote and where, and nodes, if given, the descriptions in
// the order of EdgeNodes. Tests take positions from the second and block or page addresses from
// the first.
Bytes BuildEdgeFile(Variant variant, Crypt crypt, NdbManifest* manifest, std::vector<Node>* nodes = nullptr)
{
    NdbFileBuilder builder(SmallFanout(variant, crypt));
    auto list = EdgeNodes(variant);
    for (const auto& n : list)
        builder.AddNode(n);
    if (nodes)
        *nodes = list;
    return builder.Build(manifest);
}

// Writes one line per sub-node in pre-order, each followed at once by its own sub-nodes one level
// deeper. The fourth sub-node gives "1 0x9f 160" and its hash, and directly after it comes "2 0x3f
// 17" and a hash. PstcatNodesEqualsTheManifest reduces the tool's output to the same form, so the
// two texts compare directly.
void ExpectedSubLines(const std::vector<Subnode>& subs, size_t depth, std::ostringstream& out)
{
    auto sorted = subs;
    // The reader iterates in key order, whatever order the description has, so a sorted copy is
    // compared.
    std::sort(sorted.begin(), sorted.end(), [](const Subnode& a, const Subnode& b) { return a.nid < b.nid; });
    for (const auto& s : sorted) {
        const Bytes data = JoinedData(s.data, s.blocks);
        out << depth << " 0x" << std::hex << s.nid << std::dec << " " << data.size() << " " << Hex16(Fnv64(data)) << "\n";
        ExpectedSubLines(s.subnodes, depth + 1, out);
    }
}

// Compares the ids that iteration yields with the described ones, then looks up each sub-node by
// id and descends into it. An empty list is checked as well: the iteration must then yield
// nothing, and that ends the recursion.
void ExpectSubnodes(const std::shared_ptr<pstsdk::node_impl>& owner, const std::vector<Subnode>& subs, const std::string& what)
{
    std::vector<uint32_t> ids;
    for (auto it = owner->subnode_begin(), end = owner->subnode_end(); it != end; ++it)
        ids.push_back(it->nid);
    auto sorted = subs;
    std::sort(sorted.begin(), sorted.end(), [](const Subnode& a, const Subnode& b) { return a.nid < b.nid; });
    std::vector<uint32_t> expected;
    for (const auto& s : sorted)
        expected.push_back(s.nid);
    // A fatal failure returns from this call only. It keeps the lookups below from running on ids
    // the tree does not hold, while the callers further up go on with their remaining sub-nodes.
    ASSERT_EQ(ids, expected) << what;
    for (const auto& s : sorted) {
        const auto sub = owner->lookup_subnode(s.nid);
        EXPECT_EQ(sub->read_all(), JoinedData(s.data, s.blocks)) << what;
        ExpectSubnodes(sub, s.subnodes, what);
    }
}

// Each entry met in the walk is checked twice: its ids and data against the manifest, its
// sub-nodes against the description. The walk covers the node tree, the reads resolve block ids,
// and the last loop looks up every block of the manifest by its id.
TEST(PstNodeDatabase, EveryNodeAndSubnodeReadsAsWrittenForEveryVariantAndEncoding)
{
    TempDir dir;
    for (Variant variant : kVariants) {
        for (Crypt crypt : kCrypts) {
            const std::string what = VariantName(variant) + " " + CryptName(crypt);
            NdbManifest m;
            std::vector<Node> nodes;
            const auto db = OpenBytes(dir, BuildEdgeFile(variant, crypt, &m, &nodes));
            // With a single level the root would be a leaf, and the walk would never follow a
            // reference to a child page.
            ASSERT_GE(m.nbtLevels, 2u);
            size_t seen = 0;
            pstsdk::for_each_node_entry(*db, [&](const pstsdk::NBTLEAFENTRY_INFO& e) {
                const NodeRecord& r = NodeOf(m, e.nid);
                EXPECT_EQ(e.parent_nid, r.parent) << what;
                EXPECT_EQ(e.data_bid, r.dataBid) << what;
                EXPECT_EQ(e.subnode_bid, r.subnodeBid) << what;
                const auto n = db->open_node(e.nid);
                EXPECT_EQ(n->read_all(), r.data) << what;
                for (const auto& spec : nodes)
                    if (spec.nid == e.nid)
                        ExpectSubnodes(n, spec.subnodes, what);
                ++seen;
            });
            // The checks inside the walk see only the entries it reaches. A walk that skipped a
            // whole leaf would pass them all, so the number of entries has to agree too.
            EXPECT_EQ(seen, m.nodes.size()) << what;
            for (const auto& b : m.blocks)
                EXPECT_EQ(db->find_block_entry(b.bid).ref.address, b.address) << what;
        }
    }
}

TEST(PstNodeDatabase, PstcatNodesEqualsTheManifest)
{
    TempDir dir;
    // Every variant and every encoding once; the in-process test above reads all nine.
    const std::pair<Variant, Crypt> cases[] = {
        {Variant::Ansi, Crypt::Permute}, {Variant::Unicode, Crypt::Cyclic}, {Variant::Ost2013, Crypt::None}};
    for (const auto& [variant, crypt] : cases) {
        {
            // The tool's output is split into two streams, node lines and sub-node lines, so a
            // difference in one does not hide the state of the other.
            NdbManifest m;
            std::vector<Node> nodes;
            const auto path = WriteBytes(dir / "f.pst", BuildEdgeFile(variant, crypt, &m, &nodes));
            ASSERT_GE(m.nbtLevels, 2u);
            const auto run = RunCommand(std::string(VELMOOR_PSTCAT) + " nodes " + Quoted(path));
            ASSERT_EQ(run.exitCode, 0) << VariantName(variant) << " " << CryptName(crypt);

            std::ostringstream expectedNodes, expectedSubs, actualNodes, actualSubs;
            auto records = m.nodes;
            // The walk prints nodes in key order, so the records are put in that order before the
            // texts are compared line for line.
            std::sort(records.begin(), records.end(), [](const NodeRecord& a, const NodeRecord& b) { return a.nid < b.nid; });
            for (const auto& r : records) {
                char line[200];
                // This has to match the tool's line character by character, including lower-case
                // hex and the single spaces, because node lines are compared as text and not
                // parsed.
                std::snprintf(line, sizeof(line), "node 0x%x parent 0x%x data 0x%llx sub 0x%llx size %zu hash %s\n", r.nid,
                              r.parent, static_cast<unsigned long long>(r.dataBid),
                              static_cast<unsigned long long>(r.subnodeBid), r.data.size(), Hex16(Fnv64(r.data)).c_str());
                expectedNodes << line;
                for (const auto& n : nodes)
                    if (n.nid == r.nid)
                        ExpectedSubLines(n.subnodes, 1, expectedSubs);
            }
            std::istringstream lines(run.output);
            for (std::string line; std::getline(lines, line);) {
                // Node lines start in the first column, sub-node lines are indented. Whatever does
                // not start with "node " must parse as a sub-node line below, so an unexpected
                // line in the output fails the test.
                if (line.rfind("node ", 0) == 0) {
                    actualNodes << line << "\n";
                    continue;
                }
                unsigned nid = 0;
                size_t size = 0;
                // Room for sixteen hex digits and the closing zero; the width in %16s keeps the
                // scan within it.
                char hash[17] = {};
                const size_t indent = line.find_first_not_of(' ');
                // The starred conversions skip the two block ids without storing or counting them,
                // so a full match gives 3. Those ids are therefore not compared here; the
                // description does not contain them.
                ASSERT_EQ(std::sscanf(line.c_str() + indent, "sub 0x%x data 0x%*s sub 0x%*s size %zu hash %16s", &nid, &size, hash), 3) << line;
                // Two blanks of indent make one level: a direct sub-node has an indent of 2 and
                // depth 1, a nested one an indent of 4 and depth 2. Only the depth ties a nested
                // line to the owner before it.
                actualSubs << indent / 2 << " 0x" << std::hex << nid << std::dec << " " << size << " " << hash << "\n";
            }
            EXPECT_EQ(actualNodes.str(), expectedNodes.str()) << VariantName(variant) << " " << CryptName(crypt);
            EXPECT_EQ(actualSubs.str(), expectedSubs.str()) << VariantName(variant) << " " << CryptName(crypt);
        }
    }
}

// Checks how data are divided into pages and what happens at the last valid offset and just beyond
// it. The expected pages stand in the order of the first five nodes of EdgeNodes.
TEST(PstNodeDatabase, BlockSizesAtTheEdgesOfABlock)
{
    TempDir dir;
    for (Variant variant : kVariants) {
        NdbManifest m;
        std::vector<Node> nodes;
        const auto db = OpenBytes(dir, BuildEdgeFile(variant, Crypt::Cyclic, &m, &nodes));
        const uint64_t mSize = NdbFormat::For(variant).maxBlockPayload;
        // Sizes 0, 1, M, M + 1 and 5M + 3: pages and their sizes, the whole data and typed reads.
        const std::vector<std::vector<uint64_t>> pages = {{0}, {1}, {mSize}, {mSize, 1}, {mSize, mSize, mSize, mSize, mSize, 3}};
        for (size_t i = 0; i < pages.size(); ++i) {
            const auto n = db->open_node(nodes[i].nid);
            EXPECT_EQ(n->read_all(), nodes[i].data) << VariantName(variant) << " node " << i;
            // A node without data still has one page, of size 0. Code that loops over pages
            // therefore meets an empty page and not an empty list. The assertion also guards the
            // page_size calls below.
            ASSERT_EQ(n->get_page_count(), pages[i].size());
            for (size_t p = 0; p < pages[i].size(); ++p)
                EXPECT_EQ(n->page_size(p), pages[i][p]);
        }
        const auto empty = db->open_node(nodes[0].nid);
        // With size 0 even offset 0 lies outside, so a typed read of an empty node throws instead
        // of returning a zero value.
        EXPECT_TRUE(Threw<std::out_of_range>([&] { empty->read<uint32_t>(0, 0); }, "offset >= size()"));
        const auto full = db->open_node(nodes[2].nid);
        const int32_t s = int32_t(mSize);
        // M - 4 is the last offset where four bytes fit. From M - 3 on the value would need a byte
        // beyond the page, and from M on the offset itself is outside, which is a separate check
        // with its own text.
        EXPECT_EQ(full->read<uint32_t>(0, s - 4), uint32_t(Get(&nodes[2].data[mSize - 4], 4)));
        EXPECT_TRUE(Threw<std::out_of_range>([&] { full->read<uint32_t>(0, s - 3); }, "sizeof(T) + offset >= size()"));
        EXPECT_TRUE(Threw<std::out_of_range>([&] { full->read<uint32_t>(0, s); }, "offset >= size()"));
        std::vector<uint8_t> none;
        // Unlike a typed read, a read into an empty buffer asks for nothing and returns 0, even at
        // an offset 100 bytes past the end of the page.
        EXPECT_EQ(full->read(none, 0, s + 100), 0u);
        // A linear read across the boundary of two blocks.
        const auto two = db->open_node(nodes[3].nid);
        std::vector<uint8_t> across(4);
        // The node has M + 1 bytes, so three remain from offset M - 2: two in the first block and
        // one in the second. Asking for four returns the number actually copied and does not
        // throw.
        EXPECT_EQ(two->read_linear(across.data(), 4, mSize - 2), 3u);
        EXPECT_EQ(std::vector<uint8_t>(across.begin(), across.begin() + 3),
                  std::vector<uint8_t>(nodes[3].data.end() - 3, nodes[3].data.end()));
    }
}

TEST(PstNodeDatabase, SubnodeTreesLookupAndIterate)
{
    TempDir dir;
    NdbManifest m;
    std::vector<Node> nodes;
    const auto db = OpenBytes(dir, BuildEdgeFile(Variant::Unicode, Crypt::None, &m, &nodes));
    const Node& owner = nodes[5];
    const auto n = db->open_node(owner.nid);
    // Confirms that the sub-nodes really hang below a SIBLOCK. With a single leaf block the
    // lookups that follow would never choose between children.
    ASSERT_NE(std::dynamic_pointer_cast<pstsdk::subnode_nonleaf_block>(n->load_subnode_block()), nullptr);
    std::vector<uint32_t> ids;
    for (auto it = n->subnode_begin(), end = n->subnode_end(); it != end; ++it)
        ids.push_back(it->nid);
    std::vector<uint32_t> expected;
    // No sorting is needed here, since EdgeNodes creates the sub-nodes with ascending ids.
    for (const auto& s : owner.subnodes)
        expected.push_back(s.nid);
    EXPECT_EQ(ids, expected);
    // Position 3 is the fourth sub-node, one of the two that have a nested one. The next line
    // looks up 0x3F inside it and must get the 17 nested bytes, not the 40 bytes of the outer
    // sub-node with that id.
    EXPECT_EQ(n->lookup_subnode(owner.subnodes[3].nid)->read_all(), owner.subnodes[3].data);
    EXPECT_EQ(n->lookup_subnode(owner.subnodes[3].nid)->lookup_subnode(0x3F)->read_all(), owner.subnodes[3].subnodes[0].data);
    EXPECT_FALSE(n->load_subnode_block()->lookup(0x1));  // below the first key: no child is read
    // This id lies above the largest one, 0x17F. A node reports a missing sub-node by throwing,
    // whereas the block's own lookup above gives an empty result.
    EXPECT_THROW(n->lookup_subnode(0x7777), pstsdk::key_not_found<unsigned int>);
    // A node without sub-nodes: an empty leaf, begin equals end.
    const auto plain = db->open_node(nodes[0].nid);
    EXPECT_TRUE(plain->subnode_begin() == plain->subnode_end());
}

// The least a B-tree node needs for the search: keys and their number, with no file behind them.
// The keys must ascend. The lookup finds nothing by design, as only the position search is under
// test.
struct BinarySearchNode : pstsdk::btree_node<unsigned int, int> {
    std::vector<unsigned int> keys;
    std::optional<int> lookup(const unsigned int&) const override { return std::nullopt; }
    unsigned int get_key(size_t pos) const override { return keys[pos]; }
    size_t num_values() const override { return keys.size(); }
};

// The search returns the last position whose key is not above the one sought. With 10, 20, 30 the
// key 15 gives 0, 35 and the largest unsigned value give 2, and 5 gives -1 because no position
// covers it. An empty node gives -1 as well.
TEST(PstNodeDatabase, BinarySearchFindsTheCoveringPosition)
{
    BinarySearchNode n;
    n.keys = {10, 20, 30};
    const std::pair<unsigned, long long> cases[] = {{5, -1}, {10, 0}, {15, 0}, {20, 1}, {35, 2}, {30, 2}, {0xFFFFFFFF, 2}};
    for (const auto& [key, pos] : cases)
        EXPECT_EQ((pstsdk::binary_search<unsigned int, int>(n, key)), pos) << key;
    BinarySearchNode empty;
    EXPECT_EQ((pstsdk::binary_search<unsigned int, int>(empty, 7u)), -1);
}

// Walks every node entry, reading each node's data and sub-nodes.
void ReadEverything(const pstsdk::shared_db_ptr& db)
{
    // Goes one level down into the sub-nodes and does not read nested ones. The damage tests use
    // it to reach every page of the node tree; an exception from any read ends the walk and passes
    // through to the caller.
    pstsdk::for_each_node_entry(*db, [&](const pstsdk::NBTLEAFENTRY_INFO& e) {
        const auto n = std::make_shared<pstsdk::node_impl>(db, e);
        n->read_all();
        for (auto it = n->subnode_begin(), end = n->subnode_end(); it != end; ++it)
            n->lookup_subnode(it->nid)->read_all();
    });
}

// Each case damages a copy of the same good file and names the error expected from reading it. The
// cases with two damages fix the order of the checks: the text thrown shows which of the two was
// found first.
TEST(PstNodeDatabase, DamagedPagesEndInTypedErrorsInTheirOrder)
{
    TempDir dir;
    for (Variant variant : kVariants) {
        NdbManifest m;
        const Bytes good = BuildEdgeFile(variant, Crypt::Permute, &m);
        // Three levels are needed so that a level 2 page exists for the child level case, and so
        // that the level 1 page picked below is not the root.
        ASSERT_GE(m.nbtLevels, 3u);
        const PageRecord* leaf = FindPage(m, 0x81, 0);
        const PageRecord* middle = FindPage(m, 0x81, 1);
        ASSERT_TRUE(leaf && middle);
        // damage edits the bytes of the file in place. expect runs the given call, tells whether
        // the wanted exception type and text came out, and leaves what was caught in the string
        // for the failure message.
        struct Case {
            const char* name;
            std::function<void(Bytes&)> damage;
            std::function<bool(const std::function<void()>&, std::string*)> expect;
        };
        const auto& f = NdbFormat::For(variant);
        // A page that names itself needs no check of its own: a level 1 page expects children of
        // level 0 and finds level 1, so it fails as a level mismatch. The crc case changes a byte
        // of the page and leaves the trailer as it was, so the stored checksum no longer fits.
        const Case cases[] = {
            {"wrong page id", [&](Bytes& b) { DamagePage(b, variant, *leaf, PageDamage::WrongPageId); },
             [](auto call, auto got) { return Threw<pstsdk::unexpected_page>(call, "wrong page id", got); }},
            {"id and repeat: id first",
             [&](Bytes& b) {
                 DamagePage(b, variant, *leaf, PageDamage::TypeRepeat);
                 DamagePage(b, variant, *leaf, PageDamage::WrongPageId);
             },
             [](auto call, auto got) { return Threw<pstsdk::unexpected_page>(call, "wrong page id", got); }},
            {"type repeat", [&](Bytes& b) { DamagePage(b, variant, *leaf, PageDamage::TypeRepeat); },
             [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "ptype != ptype repeat?", got); }},
            {"repeat and signature: repeat first",
             [&](Bytes& b) {
                 DamagePage(b, variant, *leaf, PageDamage::TypeRepeat);
                 DamagePage(b, variant, *leaf, PageDamage::BadSignature);
             },
             [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "ptype != ptype repeat?", got); }},
            {"signature", [&](Bytes& b) { DamagePage(b, variant, *leaf, PageDamage::BadSignature); },
             [](auto call, auto got) { return Threw<pstsdk::sig_mismatch>(call, "page sig mismatch", got); }},
            {"crc", [&](Bytes& b) { b[leaf->address + 1] ^= 0x40; },
             [](auto call, auto got) { return Threw<pstsdk::crc_fail>(call, "page crc mismatch", got); }},
            {"other tree's type", [&](Bytes& b) { DamagePage(b, variant, *leaf, PageDamage::WrongType); },
             [](auto call, auto got) { return Threw<pstsdk::unexpected_page>(call, "page_type != page_type_nbt", got); }},
            {"count over capacity", [&](Bytes& b) { DamagePage(b, variant, *leaf, PageDamage::CountOverCapacity); },
             [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "page entry count exceeds capacity", got); }},
            {"keys descending", [&](Bytes& b) { DamagePage(b, variant, *leaf, PageDamage::KeysDescending); },
             [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "b-tree keys out of order", got); }},
            {"child level", [&](Bytes& b) { DamagePage(b, variant, *FindPage(m, 0x81, 2), PageDamage::WrongChildLevel); },
             [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "b-tree child level mismatch", got); }},
            {"self reference", [&](Bytes& b) { DamagePage(b, variant, *middle, PageDamage::SelfReference); },
             [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "b-tree child level mismatch", got); }},
            {"root level too deep",
             [&](Bytes& b) {
                 // The root is found by the page id in the manifest and not by its level, so the
                 // case holds however many levels the builder produced.
                 const PageRecord* root = nullptr;
                 for (const auto& p : m.pages)
                     if (p.type == 0x81 && p.pid == m.nbtRootId)
                         root = &p;
                 b[root->address + f.cLevel] = 9;
                 // The trailer is computed again after the edit. Otherwise the page would already
                 // fail the checksum test and the level would never be looked at.
                 FixPageTrailer(b, variant, root->address);
             },
             [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "b-tree page level too deep", got); }},
        };
        for (const auto& c : cases) {
            Bytes bytes = good;
            c.damage(bytes);
            // Opening stands outside the expected call: a file with a damaged tree page must still
            // open, and the error must come from the walk.
            const auto db = OpenBytes(dir, bytes);
            const auto started = std::chrono::steady_clock::now();
            std::string got;
            EXPECT_TRUE(c.expect([&] { ReadEverything(db); }, &got)) << VariantName(variant) << " " << c.name << ": " << got;
            // Bounds the time a refusal may take, so a walk that finds the damage only after
            // following it many times fails here. The time is compared after the walk has ended;
            // it does not interrupt one.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
        }
    }
}

TEST(PstNodeDatabase, SelfReferencingPageThatCrashesLspstIsRefused)
{
    TempDir dir;
    NdbManifest m;
    Bytes bytes = BuildEdgeFile(Variant::Unicode, Crypt::None, &m);
    // The level 1 page names itself as a child, so a reader that trusted the reference would
    // descend without end. Both ways in are tried: in-process the walk must throw, and the tool
    // must end with exit code 1 where intact files give 0.
    DamagePage(bytes, Variant::Unicode, *FindPage(m, 0x81, 1), PageDamage::SelfReference);
    const auto db = OpenBytes(dir, bytes);
    EXPECT_THROW(ReadEverything(db), pstsdk::database_corrupt);
    const auto path = WriteBytes(dir / "self.pst", bytes);
    const auto run = RunCommand(std::string(VELMOOR_PSTCAT) + " nodes " + Quoted(path));
    EXPECT_EQ(run.exitCode, 1);
}

// A database that counts the B-tree pages it reads, by file offset.
template <typename T>
class PageCountingDatabase : public pstsdk::database_impl<T> {
public:
    using pstsdk::database_impl<T>::database_impl;
    std::shared_ptr<pstsdk::nbt_page> load_nbt_page(const pstsdk::block_reference& ref) override
    {
        // Counted before the base class loads the page, so a load that then throws is included.
        // Keyed by file offset, two references to the same place add up even if they come from
        // different parents.
        ++reads[ref.address];
        return pstsdk::database_impl<T>::load_nbt_page(ref);
    }
    std::shared_ptr<pstsdk::bbt_page> load_bbt_page(const pstsdk::block_reference& ref) override
    {
        ++reads[ref.address];
        return pstsdk::database_impl<T>::load_bbt_page(ref);
    }
    std::map<uint64_t, int> reads;
};

// Walks one of the two trees and returns how often each page was loaded. The template argument
// selects the file variant and must fit the file at path.
template <typename T>
std::map<uint64_t, int> WalkCountingPages(const std::filesystem::path& path, bool blockTree, std::string* got)
{
    auto db = std::make_shared<PageCountingDatabase<T>>(std::make_shared<pstsdk::file>(SystemPath(path), true));
    size_t entries = 0;
    const bool threw = Threw<pstsdk::database_corrupt>(
        [&] {
            if (blockTree)
                pstsdk::for_each_block_entry(*db, [&](const pstsdk::BBTLEAFENTRY_INFO&) { ++entries; });
            else
                pstsdk::for_each_node_entry(*db, [&](const pstsdk::NBTLEAFENTRY_INFO&) { ++entries; });
        },
        "b-tree page reached twice", got);
    // Reached when the expected error did not come. The number of entries visited is added to the
    // text, so the caller's comparison fails with a message that shows how far the walk went.
    if (!threw)
        *got += ", entries visited: " + std::to_string(entries);
    return db->reads;
}

// Two parent entries naming one child page make a graph, not a cycle: the walk reads every page
// at most once and ends at the second reference as damage, instead of reading the shared subtree
// again for every path to it (exponential in the depth of a crafted file).
TEST(PstNodeDatabase, PageSharedByTwoParentEntriesIsReadOnceAndRefused)
{
    TempDir dir;
    for (Variant variant : kVariants) {
        NdbManifest m;
        const Bytes good = BuildEdgeFile(variant, Crypt::None, &m);
        // The page types of the node tree and the block tree. Both trees are walked by their own
        // function and load their pages through different overrides, so each is damaged and walked
        // separately.
        for (const uint8_t type : {uint8_t(0x81), uint8_t(0x80)}) {
            const std::string what = VariantName(variant) + (type == 0x81 ? " node tree" : " block tree");
            const uint64_t rootId = type == 0x81 ? m.nbtRootId : m.bbtRootId;
            const PageRecord* root = nullptr;
            for (const auto& p : m.pages)
                if (p.type == type && p.pid == rootId)
                    root = &p;
            // The damage needs a root with at least two entries to make two of them name one
            // child. A root that is a leaf has no child pages at all.
            ASSERT_TRUE(root && root->level >= 1 && root->entries >= 2) << what;
            Bytes bytes = good;
            DamagePage(bytes, variant, *root, PageDamage::SharedChild);
            const auto path = WriteBytes(dir / "shared.pst", bytes);
            std::string got;
            // The variant is a run-time value here but a template argument of the database, hence
            // the branch for each of the three.
            std::map<uint64_t, int> reads;
            if (variant == Variant::Ansi)
                reads = WalkCountingPages<unsigned int>(path, type == 0x80, &got);
            else if (variant == Variant::Unicode)
                reads = WalkCountingPages<unsigned long long>(path, type == 0x80, &got);
            else
                reads = WalkCountingPages<pstsdk::ost2013_type>(path, type == 0x80, &got);
            // The whole text has to be equal, so the addition WalkCountingPages makes when the
            // walk was not refused also fails this check.
            EXPECT_EQ(got, "b-tree page reached twice") << what;
            size_t pagesOfTree = 0;
            for (const auto& p : m.pages)
                pagesOfTree += p.type == type;
            EXPECT_LE(reads.size(), pagesOfTree) << what;
            // The second reference must be refused before the page is loaded. If the walk loaded
            // it first and noticed the repetition afterwards, its count would be 2.
            for (const auto& [address, count] : reads)
                EXPECT_EQ(count, 1) << what << " page at " << address;
        }
    }
}

// The clean pages held in the slots below a page (the loaded part of its subtree).
template <typename K, typename V>
size_t LoadedChildPages(const pstsdk::bt_nonleaf_page<K, V>& page)
{
    // Descends only through slots that hold a page; an empty slot counts as nothing. The page
    // passed in is not counted, so the totals below leave out both roots.
    size_t count = 0;
    for (size_t i = 0; i < page.num_values(); ++i)
        if (const auto& child = page.child_slot(i)) {
            ++count;
            if (const auto nonleaf = std::dynamic_pointer_cast<pstsdk::bt_nonleaf_page<K, V>>(child))
                count += LoadedChildPages(*nonleaf);
        }
    return count;
}

// The lookups of one item fall on the same few pages: a page a lookup lets go is not read again
// by the next lookups, and however many keys are looked up, the pages kept in memory stay few.
TEST(PstNodeDatabase, LookupsKeepRecentPagesInABoundedNumber)
{
    TempDir dir;
    NdbOptions options = SmallFanout(Variant::Unicode, Crypt::None);
    NdbFileBuilder builder(options);
    std::vector<uint32_t> nids;
    // At three entries a page, 1500 nodes take at least 500 leaves. Each node has a small data
    // block of its own, so the block tree grows to a similar size.
    for (uint32_t i = 0; i < 1500; ++i) {
        Node n;
        n.nid = (i + 1) * 32 + 4;
        n.data = Pattern(8, i);
        builder.AddNode(n);
        nids.push_back(n.nid);
    }
    const auto path = WriteBytes(dir / "many.pst", builder.Build());
    auto db = std::make_shared<PageCountingDatabase<unsigned long long>>(
        std::make_shared<pstsdk::file>(SystemPath(path), true));
    // Four neighbouring keys cannot share one leaf of three entries, so every round moves between
    // at least two leaves. The first round loads them; the four after it must find them still in
    // memory.
    for (int round = 0; round < 5; ++round)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(db->find_node_entry(nids[k]).nid, nids[k]);
    // This has to come before the pass over all keys. That pass pushes pages out again, after
    // which a count above 1 would be legitimate.
    for (const auto& [address, count] : db->reads)
        EXPECT_EQ(count, 1) << "page at " << address << " read again";
    for (const uint32_t nid : nids) {
        const auto entry = db->find_node_entry(nid);
        EXPECT_EQ(entry.nid, nid);
        // Looking up the data block of each node drives the block tree through the same load, so
        // both trees compete for the bounded number of pages.
        EXPECT_EQ(db->find_block_entry(entry.data_bid).ref.id, entry.data_bid);
    }
    const auto nbtRoot = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page());
    const auto bbtRoot = std::dynamic_pointer_cast<pstsdk::bbt_nonleaf_page>(db->bbt_root_page());
    ASSERT_TRUE(nbtRoot && bbtRoot);
    const size_t kept = LoadedChildPages(*nbtRoot) + LoadedChildPages(*bbtRoot);
    // Without this the bound below would also hold if nothing at all were kept.
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, pstsdk::db_context::released_page_capacity);
    // The map has one entry per distinct page, so its size is the number of different pages
    // touched. It must be well above the capacity, or staying under the bound would prove nothing.
    EXPECT_GT(db->reads.size(), 2 * pstsdk::db_context::released_page_capacity) << "a tree larger than the bound";
}

// Small reads are served from a window read ahead: a write through the same file shows in every
// read after it, and a window the end of the file cuts short still answers what it holds.
TEST(PstNodeDatabase, FileReadsSeeTheirOwnWritesAndTheEndOfTheFile)
{
    TempDir dir;
    Bytes bytes(200000);
    // The product alone repeats every 256 bytes. The second term changes it, so bytes 256 apart
    // differ and a read served from a wrong offset shows.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    const auto path = WriteBytes(dir / "plain.bin", bytes);
    pstsdk::file f(SystemPath(path), false);
    const auto readAt = [&f](uint64_t at, size_t size) {
        std::vector<uint8_t> out(size);
        f.read(out, at);
        return out;
    };
    const auto expected = [&bytes](uint64_t at, size_t size) {
        return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + size));
    };
    EXPECT_EQ(readAt(0, 512), expected(0, 512));
    // This read has to come before the write: it brings the old bytes of the range into the
    // window, and 4100 to 4102 lie inside it. A window not refreshed by the write would then
    // return them in the repeated read below.
    EXPECT_EQ(readAt(4096, 512), expected(4096, 512));
    const std::vector<uint8_t> change = {0xAB, 0xCD, 0xEF};
    f.write(change, 4100);
    // The expected bytes are changed in the same way, so all later comparisons include the write.
    std::copy(change.begin(), change.end(), bytes.begin() + 4100);
    EXPECT_EQ(readAt(4096, 512), expected(4096, 512));
    EXPECT_EQ(readAt(30000, 70000), expected(30000, 70000)) << "a large read past the window";
    // Ends exactly at byte 200000, the end of the file, as does the next read of 100 bytes.
    // Reading up to the end is allowed.
    EXPECT_EQ(readAt(199000, 1000), expected(199000, 1000));
    EXPECT_EQ(readAt(199900, 100), expected(199900, 100));
    std::vector<uint8_t> past(512);
    // 199900 + 512 is 412 bytes past the end. A read that cannot be filled completely throws
    // instead of returning the 100 bytes there are, and the file stays usable for the read after
    // it.
    EXPECT_THROW(f.read(past, 199900), std::out_of_range);
    EXPECT_EQ(readAt(100, 64), expected(100, 64)) << "far from the last read";
}

TEST(PstNodeDatabase, PageAtTheEndOfTheFileIsReadOneByteFurtherIsNot)
{
    TempDir dir;
    NdbManifest m;
    Bytes bytes = BuildEdgeFile(Variant::Ansi, Crypt::None, &m);
    // An ANSI page takes 512 bytes, so this is the first offset after the root page. Only the end
    // recorded in the header is moved; the bytes of the file stay. A page ending exactly there is
    // accepted, and with one byte less it is refused.
    const uint64_t end = m.nbtRootAddress + 512;
    SetHeaderField(bytes, Variant::Ansi, 168, 4, end);
    EXPECT_NO_THROW(OpenBytes(dir, bytes)->nbt_root_page());
    SetHeaderField(bytes, Variant::Ansi, 168, 4, end - 1);
    EXPECT_TRUE(Threw<pstsdk::unexpected_page>([&] { OpenBytes(dir, bytes)->nbt_root_page(); },
                                               "nonsensical page location; past eof"));
}

// Damages the block of a single node and checks two things: the victim fails with the error of the
// right check, and the other nodes of the same open database are unaffected.
TEST(PstNodeDatabase, DamagedBlocksFailOnlyTheirNodeWithTypedErrors)
{
    TempDir dir;
    for (Variant variant : kVariants) {
        NdbManifest m;
        std::vector<Node> nodes;
        const Bytes good = BuildEdgeFile(variant, Crypt::Permute, &m, &nodes);
        const uint32_t victim = nodes[1].nid;  // one byte in one external block
        const auto& block = BlockOf(m, NodeOf(m, victim).dataBid);
        // The trailer fields are edited directly, each at its place in the file, so that one field
        // is wrong while the rest, including the checksum, still fits the data.
        const TrailerFields t = TrailerOf(variant, block);
        const size_t mSize = NdbFormat::For(variant).maxBlockPayload;
        struct Case {
            const char* name;
            std::function<void(Bytes&)> damage;
            std::function<bool(const std::function<void()>&, std::string*)> expect;
        };
        // The flipped byte is the only byte of data the block has, with the stored checksum left
        // as it was. In the last case the block itself is intact: its size is changed in the block
        // tree entry, to one byte more than a block may hold.
        const Case cases[] = {
            {"flipped data byte", [&](Bytes& b) { b[block.address] ^= 1; },
             [](auto call, auto got) { return Threw<pstsdk::crc_fail>(call, "block crc mismatch", got); }},
            {"wrong id", [&](Bytes& b) { Put(&b[t.bid], t.idWidth, block.bid + 4); },
             [](auto call, auto got) { return Threw<pstsdk::unexpected_block>(call, "wrong block id", got); }},
            {"id and size: id first",
             [&](Bytes& b) {
                 Put(&b[t.bid], t.idWidth, block.bid + 4);
                 Put(&b[t.cb], 2, block.storedSize + 1);
             },
             [](auto call, auto got) { return Threw<pstsdk::unexpected_block>(call, "wrong block id", got); }},
            {"size", [&](Bytes& b) { Put(&b[t.cb], 2, block.storedSize + 1); },
             [](auto call, auto got) { return Threw<pstsdk::unexpected_block>(call, "wrong block size", got); }},
            {"signature", [&](Bytes& b) { Put(&b[t.sig], 2, Get(&b[t.sig], 2) + 1); },
             [](auto call, auto got) { return Threw<pstsdk::sig_mismatch>(call, "block sig mismatch", got); }},
            {"size over M", [&](Bytes& b) { SetBlockEntrySize(b, variant, m, block.bid, uint16_t(mSize + 1)); },
             [](auto call, auto got) { return Threw<pstsdk::unexpected_block>(call, "nonsensical block size", got); }},
        };
        for (const auto& c : cases) {
            Bytes bytes = good;
            c.damage(bytes);
            const auto db = OpenBytes(dir, bytes);
            std::string got;
            EXPECT_TRUE(c.expect([&] { db->open_node(victim)->read_all(); }, &got)) << VariantName(variant) << " " << c.name << ": " << got;
            // Every other node still reads as written.
            for (const auto& n : nodes)
                if (n.nid != victim)
                    EXPECT_EQ(db->open_node(n.nid)->read_all(), n.data) << c.name;
        }
        // The size check comes before the location: M bytes still fit, the block of M + 1 does not.
        Bytes bytes = good;
        // The counterpart of the "size over M" case: M itself is a permitted size, so the read
        // gets past that check and is refused by a later one, still as an unexpected block.
        SetBlockEntrySize(bytes, variant, m, block.bid, uint16_t(mSize));
        std::string got;
        EXPECT_TRUE(Threw<pstsdk::unexpected_block>([&] { OpenBytes(dir, bytes)->open_node(victim)->read_all(); }, "", &got)) << got;
    }
}

TEST(PstNodeDatabase, DamagedBlockTreesAreRefusedNotFollowed)
{
    TempDir dir;
    for (Variant variant : kVariants) {
        NdbManifest m;
        std::vector<Node> nodes;
        const Bytes good = BuildEdgeFile(variant, Crypt::None, &m, &nodes);
        // Block ids take 4 bytes in one variant and 8 in the others, so the offsets and widths
        // below are derived from this.
        const size_t w = NdbFormat::For(variant).idWidth;
        const auto& xx = BlockOf(m, NodeOf(m, nodes[4].nid).dataBid);  // 5M + 3 bytes with three children per XBLOCK
        // These assertions confirm the type byte and the level byte of each block before it is
        // damaged. If the builder laid out the data differently, the cases would edit unrelated
        // bytes and prove nothing.
        ASSERT_EQ(good[xx.address], 1);
        ASSERT_EQ(good[xx.address + 1], 2);
        // The child ids of an extended block begin at offset 8, so this is the first XBLOCK below
        // the XXBLOCK.
        const auto& x = BlockOf(m, Get(&good[xx.address + 8], w));
        ASSERT_EQ(good[x.address + 1], 1);
        const auto& sub = BlockOf(m, NodeOf(m, nodes[5].nid).subnodeBid);
        ASSERT_EQ(good[sub.address], 2);
        ASSERT_EQ(good[sub.address + 1], 1);
        // block is the one whose trailer is recomputed after the damage, node the one whose
        // reading must then fail, and text the message of the check that has to catch it.
        struct Case {
            const char* name;
            const BlockRecord* block;
            std::function<void(Bytes&)> damage;
            uint32_t node;
            const char* text;
        };
        // A block naming itself is caught by what its child must be: the XXBLOCK expects level 1
        // and finds 2, the XBLOCK expects external data. In the SIBLOCK the first entry starts at
        // offset 4 with 4-byte ids and at 8 otherwise, and the child id follows the key, so it
        // lies at 8 or 16.
        const Case cases[] = {
            {"XXBLOCK naming itself", &xx, [&](Bytes& b) { Put(&b[xx.address + 8], w, xx.bid); }, nodes[4].nid,
             "extended block child level mismatch"},
            {"XBLOCK naming itself", &x, [&](Bytes& b) { Put(&b[x.address + 8], w, x.bid); }, nodes[4].nid,
             "External BID expected"},
            {"XBLOCK level 3", &xx, [&](Bytes& b) { b[xx.address + 1] = 3; }, nodes[4].nid, "extended block level invalid"},
            {"lcbTotal past its children", &x, [&](Bytes& b) { Put(&b[x.address + 4], 4, 0x7FFFFFFF); }, nodes[4].nid,
             "extended block total size exceeds its children"},
            {"btype", &x, [&](Bytes& b) { b[x.address] = 3; }, nodes[4].nid, "extended block expected"},
            {"SIBLOCK naming itself", &sub, [&](Bytes& b) { Put(&b[sub.address + (w == 4 ? 4 : 8) + w], w, sub.bid); },
             nodes[5].nid, "psub->level != 0"},
        };
        for (const auto& c : cases) {
            Bytes bytes = good;
            c.damage(bytes);
            // With a fitting trailer the damaged block passes the checksum, so the error must come
            // from the check on its content.
            FixBlockTrailer(bytes, variant, *c.block);
            const auto db = OpenBytes(dir, bytes);
            std::string got;
            EXPECT_TRUE(Threw<pstsdk::database_corrupt>(
                [&] {
                    const auto n = db->open_node(c.node);
                    n->read_all();
                    for (auto it = n->subnode_begin(), end = n->subnode_end(); it != end; ++it)
                        n->lookup_subnode(it->nid)->read_all();
                },
                c.text, &got))
                << VariantName(variant) << " " << c.name << ": " << got;
        }
        // An XBLOCK whose count claims more entries than its bytes hold keeps the entries it has.
        Bytes bytes = good;
        // The count field says 60000 while the block has three children. The reader takes no more
        // entries than the stored bytes contain, so the node still reads in full.
        Put(&bytes[x.address + 2], 2, 60000);
        FixBlockTrailer(bytes, variant, x);
        EXPECT_EQ(OpenBytes(dir, bytes)->open_node(nodes[4].nid)->read_all(), nodes[4].data);
        // So does a sub-node block: its trailer bytes are never entries.
        bytes = good;
        // The sub-node count is raised to 1000 in the same way. Iteration must still give exactly
        // the eleven sub-nodes, with nothing made up from the bytes behind the last entry.
        Put(&bytes[sub.address + 2], 2, 1000);
        FixBlockTrailer(bytes, variant, sub);
        const auto n = OpenBytes(dir, bytes)->open_node(nodes[5].nid);
        size_t count = 0;
        for (auto it = n->subnode_begin(), end = n->subnode_end(); it != end; ++it)
            ++count;
        EXPECT_EQ(count, nodes[5].subnodes.size());
    }
}

// The inflated length must equal the one in the block tree entry: a stream that ends early and one
// that yields too much are both refused with the same error.
TEST(PstNodeDatabase, CompressedOstBlocksInflateExactlyOrFail)
{
    TempDir dir;
    NdbManifest m;
    std::vector<Node> nodes;
    NdbFileBuilder builder(SmallFanout(Variant::Ost2013, Crypt::Permute));
    Node n;
    n.nid = 0x24;
    // Long runs of one letter compress well, and a changing byte at every seventh position makes
    // lost or shifted data visible.
    n.data = Bytes(20000, 'z');
    for (size_t i = 0; i < n.data.size(); i += 7)
        n.data[i] = uint8_t(i);
    builder.AddNode(n);
    const Bytes good = builder.Build(&m);
    const auto& block = BlockOf(m, NodeOf(m, 0x24).dataBid);
    // Makes sure the block was really stored compressed. An uncompressed block would read
    // correctly without the inflate step ever running.
    ASSERT_LT(block.storedSize, block.inflatedSize);
    EXPECT_EQ(OpenBytes(dir, good)->open_node(0x24)->read_all(), n.data);

    Bytes truncated = good;
    TruncateCompressedStream(truncated, Variant::Ost2013, block);
    EXPECT_TRUE(Threw<pstsdk::database_corrupt>([&] { OpenBytes(dir, truncated)->open_node(0x24)->read_all(); },
                                                "block inflate failed"));

    // A stream that inflates to more than the entry's inflated size.
    Bytes overlong = good;
    // The inflated size is stored in the leaf entry of the block tree, so the leaf pages are
    // searched for the entry of this block. The stream itself stays untouched.
    for (const auto& page : m.pages) {
        if (page.type != 0x80 || page.level != 0)
            continue;
        for (size_t i = 0; i < page.entries; ++i) {
            uint8_t* e = &overlong[page.address + i * 24];
            if (Get(e, 8) == block.bid) {
                // One byte less than the stream yields, the smallest excess there can be. The
                // stored size keeps its value, so the compressed bytes are still read whole and
                // only the inflated length disagrees.
                Put(e + 18, 2, block.inflatedSize - 1);
                // Without a new trailer the page would fail its own checksum, and the block would
                // never be inflated.
                FixPageTrailer(overlong, Variant::Ost2013, page.address);
            }
        }
    }
    EXPECT_TRUE(Threw<pstsdk::database_corrupt>([&] { OpenBytes(dir, overlong)->open_node(0x24)->read_all(); },
                                                "block inflate failed"));
}

}  // namespace
