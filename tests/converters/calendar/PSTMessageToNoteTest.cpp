// PST notes of a builder store written as plain text: bodies decoded by their stored type, the
// HTML body's text when there is no plain one, nothing for a note with neither, and nothing
// handed over when the conversion fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "converters/ConvertersRegistration.h"
#include "converters/calendar/PSTMessageToNoteConverter.h"
#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTConverterSeams.h"
#include "tests/converters/ConverterTestStore.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;

namespace {

MessageSpec Note(const std::string& subject, std::vector<PropValue> props)
{
    MessageSpec m;
    m.subject = subject;
    m.withoutBody = true;
    m.messageClass = "IPM.StickyNote";
    m.extraProps = std::move(props);
    return m;
}

std::string NoteText(ConverterTestStore& store, size_t index, int expected = 0)
{
    std::ostringstream out;
    EXPECT_EQ(ConvertPSTNoteToText(out, *store.messages.at(index), DraveneStringUtilities::EncodingForCodePage(1252)),
              expected);
    return out.str();
}

}  // namespace

TEST(PSTMessageToNote, BodiesByStoredType)
{
    const std::u16string longBody = std::u16string(3000, u'x') + u"\u00e9\U0001F600 end";
    ConverterTestStore store(
        {Note("utf16", {PropValue{0x1000, 0x001F, Utf16Le(u"Line one\r\nLine \u00e9 two")}}),
         // An 8-bit body in a Unicode file, in the code page its message names.
         Note("string8", {PropValue{0x1000, 0x001E, Raw("caf\xE9 cr\xE8me")}, LongProp(0x3FFD, 1252)}),
         // Without a code page of its own: the file's.
         Note("string8 file", {PropValue{0x1000, 0x001E, Raw("na\xEFve")}}),
         Note("both", {PropValue{0x1000, 0x001F, Utf16Le(u"plain wins")},
                       PropValue{0x1013, 0x0102, Raw("<html><body><p>html loses</p></body></html>")}}),
         Note("html only", {PropValue{0x1013, 0x0102, Raw("<html><body><p>Hello <b>bold</b></p></body></html>")}}),
         Note("neither", {}),
         // Long enough to be read in several pieces, with characters across the piece edges.
         Note("long", {PropValue{0x1000, 0x001F, Utf16Le(longBody)}})});
    EXPECT_EQ(NoteText(store, 0), "Line one\r\nLine \xC3\xA9 two");
    EXPECT_EQ(NoteText(store, 1), "caf\xC3\xA9 cr\xC3\xA8me");
    EXPECT_EQ(NoteText(store, 2), "na\xC3\xAFve");
    EXPECT_EQ(NoteText(store, 3), "plain wins");
    const std::string html = NoteText(store, 4);
    EXPECT_NE(html.find("Hello"), std::string::npos) << html;
    EXPECT_NE(html.find("bold"), std::string::npos) << html;
    EXPECT_EQ(html.find('<'), std::string::npos) << html;
    EXPECT_EQ(NoteText(store, 5), "");
    EXPECT_EQ(NoteText(store, 6), DraveneStringUtilities::UTF16ToUTF8(longBody));
}

TEST(PSTMessageToNote, ReachedThroughTheStoreSeamOnceRegistered)
{
    ResetPSTConverterSeams();
    EXPECT_FALSE(GetPSTConverterSeams().noteToText);
    RegisterConverters();
    ASSERT_TRUE(GetPSTConverterSeams().noteToText);
    ConverterTestStore store({Note("seam", {PropValue{0x1000, 0x001F, Utf16Le(u"via the seam")}})});
    std::ostringstream out;
    PSTConversionContext context{*store.file, true, DraveneStringUtilities::EncodingForCodePage(1252)};
    EXPECT_EQ(GetPSTConverterSeams().noteToText(out, *store.messages[0], context, nullptr, nullptr), 0);
    EXPECT_EQ(out.str(), "via the seam");
}

TEST(PSTMessageToNote, AnsiFileBodyInTheFilesCodePage)
{
    PstBuilder::StoreOptions options;
    options.ndb.variant = PstBuilder::Variant::Ansi;
    MessageSpec note;
    note.subject = "ansi";
    note.body = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65\r\nsecond line";  // written as Windows-1252
    note.messageClass = "IPM.StickyNote";
    ConverterTestStore store({note}, options);
    EXPECT_EQ(store.messages[0]->get_property_bag().get_prop_type(0x1000001F), pstsdk::prop_type_string);
    EXPECT_EQ(NoteText(store, 0), "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65\r\nsecond line");
}
