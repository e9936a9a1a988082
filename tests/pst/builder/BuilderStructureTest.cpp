// The builder writes the structures the PST tests need: multi-level B-trees, XBLOCK and XXBLOCK
// trees, SIBLOCK sub-node trees, compressed OST blocks, multi-page heaps and tables of more rows than
// one B-tree-on-heap leaf holds. A peer reads the large table back.
#include <gtest/gtest.h>

#include "tests/pst/PeerTools.h"
#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/support/TempDir.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

struct Kinds {
    size_t xblocks = 0, xxblocks = 0, slblocks = 0, siblocks = 0, compressed = 0;
};

Kinds CountBlockKinds(const Bytes& file, const NdbManifest& manifest)
{
    Kinds k;
    for (const auto& b : manifest.blocks) {
        if (b.storedSize < b.inflatedSize)
            ++k.compressed;
        if (!b.internal)
            continue;
        const uint8_t btype = file[b.address];
        const uint8_t level = file[b.address + 1];
        if (btype == 1)
            ++(level == 1 ? k.xblocks : k.xxblocks);
        else if (btype == 2)
            ++(level == 0 ? k.slblocks : k.siblocks);
    }
    return k;
}

TEST(PstBuilderStructure, LimitsProduceEveryTreeShape)
{
    for (Variant variant : {Variant::Ansi, Variant::Unicode, Variant::Ost2013}) {
        StoreOptions options;
        options.ndb.variant = variant;
        options.ndb.xblockEntryLimit = 4;
        options.ndb.blockPayloadLimit = 8000;
        options.ndb.subnodeEntryLimit = 2;
        options.ndb.pageEntryLimit = 4;
        StoreManifest manifest;
        const Bytes file = BuildStore(options, GenerateFolders(2, 6), &manifest);
        const Kinds k = CountBlockKinds(file, manifest.ndb);
        EXPECT_GE(manifest.ndb.nbtLevels, 3u) << VariantName(variant);
        EXPECT_GE(manifest.ndb.bbtLevels, 3u) << VariantName(variant);
        EXPECT_GT(k.xblocks, 0u) << VariantName(variant);
        EXPECT_GT(k.xxblocks, 0u) << VariantName(variant);
        EXPECT_GT(k.slblocks, 0u) << VariantName(variant);
        EXPECT_GT(k.siblocks, 0u) << VariantName(variant);
        EXPECT_EQ(k.compressed > 0, variant == Variant::Ost2013) << VariantName(variant);
    }
}

TEST(PstBuilderStructure, LargeTablesSpanHeapPagesAndIndexLevels)
{
    TempDir dir;
    auto folders = GenerateFolders(1, 460);
    for (auto& m : folders[0].messages) {
        m.body = "short";
        m.attachments.clear();
    }
    // OST 2013 heap pages hold 64 KiB, so the PST variants show the page boundaries.
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        StoreOptions options;
        options.ndb.variant = variant;
        StoreManifest manifest;
        const auto path = WriteBytes(dir / "large.pst", BuildStore(options, folders, &manifest));
        const uint32_t folder = manifest.folders.back().nid;
        const NodeRecord* contents = nullptr;
        for (const auto& n : manifest.ndb.nodes)
            if (n.nid == ((folder & ~0x1Fu) | 0x0E))
                contents = &n;
        ASSERT_NE(contents, nullptr);
        // More than one heap page: the table's values do not fit one block.
        EXPECT_GT(contents->data.size(), NdbFormat::For(variant).maxBlockPayload / 8) << VariantName(variant);
        EXPECT_NE(contents->dataBid & 2, 0u) << VariantName(variant) << ": the heap is an XBLOCK of pages";

        if (!HaveTool("/usr/bin/readpst"))
            continue;
        const auto out = dir / ("out" + std::to_string(int(variant)));
        std::filesystem::create_directories(out);
        RunCommand("/usr/bin/readpst -j 0 -q -r -o " + Quoted(out) + " " + Quoted(path));
        const std::string mbox = ReadFile(out / manifest.storeName / "Folder 01" / "mbox");
        size_t count = 0;
        for (size_t pos = 0; (pos = mbox.find("Subject: Message ", pos)) != std::string::npos; ++pos)
            ++count;
        EXPECT_EQ(count, 460u) << VariantName(variant);
        if (variant != Variant::Unicode || RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode != 0)
            continue;
        const auto run = RunCommand("/usr/bin/python3 -c \"import pypff,sys; f=pypff.file(); f.open(sys.argv[1]); "
                                    "print(f.get_root_folder().get_sub_folder(0).get_sub_folder(0).number_of_sub_messages)\" " +
                                    Quoted(path));
        EXPECT_EQ(run.output, "460\n");
    }
}

}  // namespace
