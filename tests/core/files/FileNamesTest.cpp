/*
 * Checks how text from outside becomes file names and paths: the first two groups make a name
 * legal, the next picks a free path for it in a directory, and the last two rewrite a name's tail
 * and relate two paths. Most tests walk a table of inputs and expected results, and results are
 * often compared as UTF-8 so a failure prints readably. The path tests work on real temporary
 * folders, because which name is free depends on what the disk holds. Paths given to the code
 * under test use backslashes, while files are prepared through std::filesystem in host form.
 */
#include <gtest/gtest.h>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/files/RelativePath.h"
#include "core/files/SafeFileNames.h"
#include "core/files/UniqueFilePath.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace Utilities;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

namespace {

using VelmoorTest::SystemPath;

// SanitizeFileName rewrites its argument in place, so the name is taken by value and the caller's
// table row stays intact for the failure message.
std::string Sanitized(std::u16string name, char16_t replacement = u'_')
{
    SanitizeFileName(name, replacement);
    return WideToUTF8(name);
}

}  // namespace

TEST(MakeSafeFileName, TransliteratesAndReplaces)
{
    // Control characters vanish while forbidden ones turn into an underscore. Outer spaces go
    // before the leading dot is looked at: "  ..  " becomes "..", then "_..". A long name is cut
    // to 64 units, 61 of its own and three dots.
    struct Case {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"Gr\u00f6\u00dfe: Bericht?", u"Grosse_ Bericht_"},
        {u"\u041f\u0440\u0438\u0432\u0435\u0442", u"Privet"},
        {u"\u4e2d\u6587", u"zhong wen"},
        {u".hidden", u"_.hidden"},
        {u"..", u"_.."},
        {u"  ..  ", u"_.."},
        {u"   ", u""},
        {u"a*b/c\\d|e<f>g\"h~i", u"a_b_c_d_e_f_g_h_i"},
        {u"tab\there", u"tabhere"},
        {std::u16string(100, u'x'), std::u16string(61, u'x') + u"..."},
    };
    // A time of 0 puts no date in front, so the rows show the name's own treatment alone.
    for (const auto& c : cases)
        EXPECT_EQ(WideToUTF8(MakeSafeFileName(c.in, 0)), WideToUTF8(c.out)) << WideToUTF8(c.in);
}

TEST(MakeSafeFileName, PrintableASCIIReadsAsTheTransliteratorWritesIt)
{
    // Names of printable ASCII skip the transliterator; what it would make of them is the same.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> reference(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII; [[:^Ascii:][:Control:]] Remove;", UTRANS_FORWARD, status));
    ASSERT_TRUE(U_SUCCESS(status) && reference);
    // The range stops at 0x7E because 0x7F is a control character, which the transliterator's last
    // rule removes.
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        // The character stands once inside the name and once at its end, since spaces, for one,
        // are treated differently there.
        const std::u16string name = std::u16string(u"a") + c + u"b" + c;
        icu::UnicodeString text(name.data(), static_cast<int32_t>(name.size()));
        reference->transliterate(text);
        // The buffer need not end in a null, so the length is passed along.
        const std::u16string viaICU(text.getBuffer(), static_cast<size_t>(text.length()));
        // The same name with one non-ASCII letter in front takes the transliterator's path.
        const std::u16string viaTransliterator = MakeSafeFileName(u"\u00E9" + name, 0);
        // Both sides pass through MakeSafeFileName, so only a difference made by transliteration
        // can show.
        EXPECT_EQ(WideToUTF8(MakeSafeFileName(name, 0)), WideToUTF8(MakeSafeFileName(viaICU, 0))) << int(c);
        EXPECT_EQ(WideToUTF8(viaTransliterator), "e" + WideToUTF8(MakeSafeFileName(name, 0))) << int(c);
    }
}

TEST(MakeSafeFileName, PutsTheLocalDateInFront)
{
    // The date is local time, so the zone is pinned: 1420470245 is 15:04:05 UTC, one hour later in
    // Berlin in winter. Its colons appear as hyphens, as a file name needs.
    VelmoorTest::DefaultZone fixed("Europe/Berlin");
    EXPECT_EQ(WideToUTF8(MakeSafeFileName(u"Report", 1420470245)), "2015-01-05 16-04-05 Report");
    EXPECT_EQ(WideToUTF8(MakeSafeFileName(u"Report", -5)), "Report");
}

TEST(SanitizeFileName, KeepsLettersAndCutsAtCharacterBoundaries)
{
    // Unlike MakeSafeFileName, accents and "~" stay, and carriage return and line feed are each
    // replaced, not dropped. A name that is empty, or is left empty once its controls are gone,
    // becomes "_".
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"M\u00fcller \u00e9t\u00e9 ~1", "M\xC3\xBCller \xC3\xA9t\xC3\xA9 ~1"},
        {u"a:b", "a_b"},
        {u"a\r\nb", "a__b"},
        {u"../../etc/passwd", ".._.._etc_passwd"},
        {u"", "_"},
        {u".", "_"},
        {u"..", "_"},
        {std::u16string(300, u'a'), std::string(224, 'a')},
        // Every bidirectional control goes: with U+202E "photo_gpj.exe" shows as "photo_exe.jpg".
        {u"photo_\u202Egpj.exe", "photo_gpj.exe"},
        {u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061Ca", "a"},
        {u"\u202E", "_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sanitized(c.in), c.out) << WideToUTF8(c.in);
    EXPECT_EQ(Sanitized(u"a:b", u'-'), "a-b");
    // A replacement that is itself a separator is not used; the underscore takes its place.
    EXPECT_EQ(Sanitized(u"a:b", u'/'), "a_b");
    EXPECT_EQ(Sanitized(u"..", u'.'), "_");

    // Long names in scripts of two, three and four UTF-8 bytes keep their extension, fit one
    // host file-name element and never end in half a character.
    for (const std::u16string& piece : {std::u16string(u"\u00e9"), std::u16string(u"\u4e2d"),
                                        std::u16string(u"\U0001F600"), std::u16string(u"a")}) {
        // The emoji takes two UTF-16 units, so its name starts at 604 units and a cut by units
        // could split a pair.
        std::u16string name;
        for (int i = 0; i < 300; ++i)
            name += piece;
        name += u".pdf";
        SanitizeFileName(name, u'_');
        std::string utf8 = WideToUTF8(name);
        // Two limits hold together. For "a" the 224 units bind first; for three-byte characters
        // the 255 bytes do, leaving room for at most 83 of them beside ".pdf".
        EXPECT_LE(utf8.size(), 255u);
        EXPECT_LE(name.size(), 224u);
        EXPECT_EQ(name.substr(name.size() - 4), u".pdf");
        // Half a surrogate pair has no valid UTF-8 form, so it would not survive the way there and
        // back.
        EXPECT_EQ(UTF8ToWide(utf8), name);
        EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos);

        VelmoorTest::TempDir dir;
        std::ofstream file(dir.Path() / utf8);
        EXPECT_TRUE(file.good()) << "the host accepts the name";
    }
}

TEST(MakeUniqueFilePath, NumbersASeries)
{
    VelmoorTest::TempDir dir;
    std::u16string base = SystemPath(dir.Path());
    dir.WriteFile("report.pdf", "1");
    dir.WriteFile("report (1).pdf", "2");
    EXPECT_EQ(MakeUniqueFilePath(base, u"report", u"pdf"), base + u"\\report (2).pdf");
    EXPECT_EQ(MakeUniqueFilePath(base + u"\\", u"other", u"pdf"), base + u"\\other.pdf");

    // Without an extension no dot is added.
    EXPECT_EQ(MakeUniqueFilePath(base, u"name", u""), base + u"\\name");
    // A directory takes up a name just as a file does.
    std::filesystem::create_directory(dir / "name");
    EXPECT_EQ(MakeUniqueFilePath(base, u"name", u""), base + u"\\name (1)");
    // The link's target does not exist, so a check that follows links would call the name free.
    // The link itself must count as taken.
    std::filesystem::create_symlink(dir / "nowhere", dir / "name (1)");
    EXPECT_EQ(MakeUniqueFilePath(base, u"name", u""), base + u"\\name (2)");
}

TEST(MakeUniqueFilePath, KeepsMailSuppliedNamesInsideTheDirectory)
{
    VelmoorTest::TempDir dir;
    std::u16string base = SystemPath(dir.Path());
    // Name and extension are each sanitized before joining, so separators in either become
    // underscores and cannot lead out of the base directory.
    struct Case {
        std::u16string name, extension, file;
    } cases[] = {
        {u"..", u"", u"_"},
        {u"", u"txt", u"_.txt"},
        {u"..\\..\\evil", u"exe", u".._.._evil.exe"},
        {u"a/b", u"x/y", u"a_b.x_y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeUniqueFilePath(base, c.name, c.extension), base + u"\\" + c.file);

    // 400 letters of two bytes each make 800 bytes, far over the limit for one element.
    std::u16string longName(400, u'\u00e9');
    std::u16string path = MakeUniqueFilePath(base, longName, u"eml");
    std::u16string file = path.substr(base.size() + 1);
    EXPECT_LE(WideToUTF8(file).size(), 255u);
    EXPECT_EQ(file.substr(file.size() - 4), u".eml");
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // next name is asked for.
    std::ofstream(DVPlatform::ToHostPath(path)) << "x";
    std::u16string next = MakeUniqueFilePath(base, longName, u"eml");
    EXPECT_NE(next, path);
    EXPECT_LE(WideToUTF8(next.substr(base.size() + 1)).size(), 255u);
    // The counter goes before the extension and must survive the cut, so the long stem gives up
    // room for it.
    EXPECT_EQ(next.substr(next.size() - 8), u" (1).eml");
}

TEST(ReplaceNameTailWithCounter, WritesTheCounterInLetters)
{
    // Each decimal digit becomes a letter, 0 as A up to 9 as J, and overwrites the end of the
    // name: 12 gives BC, so ABCDEFGH becomes ABCDEFBC. A counter with more digits than the name
    // has letters replaces it whole and makes it longer, as 345 does with AB.
    struct Case {
        std::u16string name;
        uint32_t counter;
        std::u16string out;
    } cases[] = {
        {u"ABCDEFGH", 12, u"ABCDEFBC"},
        {u"ABCDEFGH", 0, u"ABCDEFGA"},
        {u"ABCDEFGH", 9876543, u"AJIHGFED"},
        {u"AB", 345, u"DEF"},
        {u"", 7, u"H"},
        {u"ABCDEFGHIJKL", 4294967295u, u"ABECJEJGHCJF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceNameTailWithCounter(c.name, c.counter), c.out) << c.counter;
    // The last two units are the emoji's low half and "d". Overwriting just these would leave a
    // lone high half, so that goes too.
    EXPECT_EQ(ReplaceNameTailWithCounter(u"abc\U0001F600d", 12), u"abcBC");
}

TEST(MakeRelativePath, WalksSystemPathTexts)
{
    // The base counts as a directory, and each of its elements beyond the common part costs one
    // "..". Elements are compared with case, a trailing separator on the base adds no element, and
    // the result keeps the separator style of the input.
    struct Case {
        std::u16string base, target, out;
    } cases[] = {
        {u"C:\\a\\b", u"C:\\a\\c\\d", u"..\\c\\d"},
        {u"C:\\a\\b", u"C:\\a\\b", u""},
        {u"\\home\\me", u"\\home\\me\\mail\\inbox", u"mail\\inbox"},
        {u"\\home\\me\\", u"\\home\\you", u"..\\you"},
        {u"\\home\\Me", u"\\home\\me", u"..\\me"},
        {u"/backups/a", u"/backups/b/c", u"../b/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideToUTF8(MakeRelativePath(c.base, c.target)), WideToUTF8(c.out));
}
