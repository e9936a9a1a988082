// The notes of a PST copied into a plain-text notes folder through the registered note converter,
// as an export into a notes folder does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "converters/ConvertersRegistration.h"
#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTConverterSeams.h"
#include "sources/vcard-ical/TextNoteAssetFolder.h"
#include "tests/converters/ConverterTestStore.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;

namespace {

// Makes a sticky note that carries only the given properties: no body is generated for it, so each
// caller decides which text sources the note has, or passes none as for "d neither".
MessageSpec Note(const std::string& subject, std::vector<PropValue> props)
{
    MessageSpec m;
    m.subject = subject;
    m.withoutBody = true;
    m.messageClass = "IPM.StickyNote";
    m.extraProps = std::move(props);
    return m;
}

}  // namespace

namespace {

// Reads in binary, so that line ends and the byte order mark are compared exactly as written. A
// path that cannot be opened gives an empty string, just as an empty file does, so callers pass
// paths taken from a directory listing.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The contents of the folder's files, in name order.
std::vector<std::string> FolderTexts(const std::filesystem::path& folder)
{
    // A directory iterator gives its entries in no fixed order. The paths are sorted before any
    // file is read, so that index i of the result can be matched to note i.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> texts;
    for (const auto& file : files)
        texts.push_back(FileBytes(file));
    return texts;
}

}  // namespace

// The notes of a PST copied into a plain-text notes folder, as an export does: one UTF-8 file per
// note, or all in the folder's single file; a note whose conversion fails leaves nothing.
TEST(PSTMessageToNote, NotesOfAPSTCopyIntoATextNoteFolder)
{
    RegisterConverters();
    TempDir dir;
    PstBuilder::FolderSpec notes;
    notes.name = "Notes";
    notes.containerClass = "IPF.StickyNote";
    // One note per source of text: a UTF-16 value, an 8-bit value with its code page, HTML alone,
    // and nothing. The byte E9 under code page 1252 must come out as the UTF-8 pair C3 A9. The
    // subjects begin with a to d so that sorting by path or by file name gives this same order.
    notes.messages = {Note("a utf16", {PropValue{0x1000, 0x001F, Utf16Le(u"First line\r\nSecond \u00e9")}}),
                      Note("b string8", {PropValue{0x1000, 0x001E, Raw("caf\xE9")}, LongProp(0x3FFD, 1252)}),
                      Note("c html", {PropValue{0x1013, 0x0102, Raw("<html><body><p>Only html</p></body></html>")}}),
                      Note("d neither", {})};
    const auto path = PstBuilder::WriteBytes(dir / "notes.pst", PstBuilder::BuildStore({}, {notes}));
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Notes", nullptr, 0, u"");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    // The assets are gathered in an inner block, so the folder and the iterator are released
    // before copying begins and only the items live on.
    std::vector<std::shared_ptr<IAsset>> items;
    {
        const auto folder = store->GetRootFolder(0)->GetSubFolderByName(u"Notes");
        ASSERT_TRUE(folder);
        auto it = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        ASSERT_TRUE(it && it->Initialize() == 0);
        for (; it->IsValid(); it->Increment())
            items.push_back(it->Dereference()->GetAsset());
    }
    ASSERT_EQ(items.size(), 4u);
    // Fixes the order of the copies, as the checks below go by position and should not depend on
    // the order in which the iterator yields the notes.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->GetSourcePath() < b->GetSourcePath(); });

    const std::string bom = TextNoteAssetFolder::kByteOrderMark;
    const std::vector<std::string> expected = {"First line\r\nSecond \xC3\xA9", "caf\xC3\xA9", "Only html", ""};
    // The same four assets go through both layouts and must give the same texts, so copying an
    // item must not use it up.
    for (const bool singleFile : {false, true}) {
        const auto out = dir / (singleFile ? "single" : "files");
        std::filesystem::create_directories(out);
        auto folder = std::make_shared<TextNoteAssetFolder>(SystemPath(out), std::weak_ptr<IAssetStore>(),
                                                            std::weak_ptr<AssetFolderBase>(), singleFile, true);
        ASSERT_TRUE(folder->AddAsset(nullptr, nullptr, nullptr, nullptr));
        for (const auto& item : items)
            EXPECT_EQ(folder->UpdateAsset(item, nullptr, nullptr, nullptr, "").status, 0) << singleFile;
        EXPECT_EQ(folder->GetAssetCount(), 4u);
        std::vector<std::string> texts = FolderTexts(out);
        if (singleFile) {
            // One file: the mark, then each note between its header and trailer.
            ASSERT_EQ(texts.size(), 1u);
            // The mark may stand only once, at the start of the file. It is cut off here and put
            // in front of each extracted note further down, so that the checks after the loop
            // serve both layouts.
            std::string whole = texts[0];
            ASSERT_EQ(whole.substr(0, bom.size()), bom);
            whole.erase(0, bom.size());
            texts.clear();
            const std::string header = TextNoteAssetFolder::kNoteHeader;
            const std::string trailer = TextNoteAssetFolder::kNoteTrailer;
            // The loop ends normally only when the last trailer closes the file exactly, because
            // leftover bytes would fail the header comparison. The empty fourth note has its
            // trailer directly after its header, so its length is 0 and its text is the mark
            // alone.
            for (size_t at = 0; at < whole.size();) {
                ASSERT_EQ(whole.compare(at, header.size(), header), 0) << whole;
                const size_t end = whole.find(trailer, at + header.size());
                ASSERT_NE(end, std::string::npos) << whole;
                texts.push_back(bom + whole.substr(at + header.size(), end - at - header.size()));
                at = end + trailer.size();
            }
        }
        ASSERT_EQ(texts.size(), 4u) << singleFile;
        EXPECT_EQ(texts[0], bom + expected[0]);
        EXPECT_EQ(texts[1], bom + expected[1]);
        // Only the words and the absence of tags are checked here, which leaves the converter free
        // in the white space it makes of the HTML.
        EXPECT_NE(texts[2].find("Only html"), std::string::npos) << texts[2];
        EXPECT_EQ(texts[2].find('<'), std::string::npos) << texts[2];
        EXPECT_EQ(texts[3], bom);
    }

    // A conversion that fails half-way: no file, no count, and the folder says the note was not written.
    GetPSTConverterSeams().noteToText = [](std::ostream& out, pstsdk::message&, const PSTConversionContext&, CancelPtr,
                                           LoggerPtr) {
        // Output is already in the stream when the converter returns its error, so the folder has
        // to discard what was begun and not merely skip the note.
        out << "half";
        return 2;
    };
    const auto failed = dir / "failed";
    std::filesystem::create_directories(failed);
    auto folder = std::make_shared<TextNoteAssetFolder>(SystemPath(failed), std::weak_ptr<IAssetStore>(),
                                                        std::weak_ptr<AssetFolderBase>(), false, true);
    // The folder answers with its own status 3, not with the 2 that the converter returned.
    EXPECT_EQ(folder->UpdateAsset(items[0], nullptr, nullptr, nullptr, "").status, 3);
    EXPECT_TRUE(FolderTexts(failed).empty());
    EXPECT_EQ(folder->GetAssetCount(), 0u);
    // The failing lambda was set through a global accessor and would outlast this test, so the
    // converters are registered again before it ends.
    RegisterConverters();
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
}
