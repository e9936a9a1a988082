#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/CodePageTable.h"
#include "core/text/StringConversions.h"
#include "tests/support/LogCapture.h"

using namespace DraveneStringUtilities;

namespace {

bool IcuOpens(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status))
        return false;
    ucnv_close(converter);
    return true;
}

}  // namespace

TEST(CodePageRegistry, LookupsGiveTheTabledEntries)
{
    struct Case {
        int32_t codePage;
        const char* charset;
        const char* display;
    };
    const Case cases[] = {
        {20127, "CP1252", "Windows-1252"},
        {864, "IBM864", "Arabic (864)"},
        {50932, "euc-jp", "Japanese (Auto Select)"},
        {51932, "euc-jp", "Japanese (EUC)"},
        {50220, "iso-2022-jp", "Japanese (JIS)"},
        {50222, "iso-2022-jp", "Japanese (JIS-Allow 1 byte Kana - SO/SI)"},
        {1047, "IBM01047", "IBM Latin-1"},
        {20924, "IBM924", "IBM Latin-1"},
        {1200, "utf-16LE", "Unicode"},
        {65001, "UTF-8", "Unicode (UTF-8)"},
        {50000, "x-user-defined", "User Defined (Windows)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const TextEncodingRef entry = EncodingForCodePage(c.codePage);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->CodePage(), c.codePage);
        EXPECT_EQ(entry->Reserved(), 0);
        EXPECT_EQ(entry->CharsetName(), c.charset);
        EXPECT_EQ(entry->DisplayName(), c.display);
    }
    EXPECT_FALSE(EncodingForCodePage(12345));
    EXPECT_FALSE(EncodingForCodePage(0));
    EXPECT_FALSE(EncodingForCodePage(-1));

    EXPECT_EQ(UTF16LEEncoding(), EncodingForCodePage(1200));
    EXPECT_EQ(UTF32LEEncoding(), EncodingForCodePage(12000));
    EXPECT_EQ(UTF8Encoding(), EncodingForCodePage(65001));
}

TEST(CodePageRegistry, CodePage20127ConvertsAsWindows1252)
{
    const TextEncodingRef entry = EncodingForCodePage(20127);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->IsConverterAvailable());
    // US-ASCII would reject these bytes; the Windows-1252 converter gives the euro sign and quotes.
    EXPECT_EQ(BytesToWide({0x80, 0x93, 0x41, 0x94}, entry), u"\u20AC\u201CA\u201D");
    EXPECT_EQ(WideToBytes(u"\u20AC", entry), std::vector<uint8_t>{0x80});
}

TEST(CodePageRegistry, HoldsEveryRowFlaggedByWhatIcuCanOpen)
{
    const auto table = CodePageTable();
    ASSERT_EQ(table.size(), 143u);
    std::set<int32_t> codePages;
    for (const CodePageRow& row : table) {
        SCOPED_TRACE(row.codePage);
        EXPECT_TRUE(codePages.insert(row.codePage).second);
        const TextEncodingRef entry = EncodingForCodePage(row.codePage);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->CharsetName(), row.charsetName);
        EXPECT_EQ(entry->DisplayName(), row.displayName);
        EXPECT_EQ(entry->IsConverterAvailable(), IcuOpens(row.charsetName));
    }

    // Names that ICU has no converter for stay in the registry, flagged; common ones are usable.
    for (int32_t unknown : {1361, 10001, 20105, 29001, 50000, 50227})
        EXPECT_FALSE(EncodingForCodePage(unknown)->IsConverterAvailable()) << unknown;
    for (int32_t known : {932, 1252, 20127, 28591, 50220, 50225, 57002, 65000, 65001})
        EXPECT_TRUE(EncodingForCodePage(known)->IsConverterAvailable()) << known;
}

TEST(CodePageRegistry, BuildLogsEachUnknownCharsetInStoredOrder)
{
    std::string expected;
    for (const CodePageRow& row : CodePageTable())
        if (!IcuOpens(row.charsetName))
            expected += std::string(" LOG: Conversion not supported for ") + row.charsetName + "\n";
    ASSERT_FALSE(expected.empty());

    std::string logged;
    {
        VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
        CodePageRegistry registry;
        EXPECT_EQ(registry.Entries().size(), 143u);
        logged = log.Text();
    }
    // Drop the time stamps: each line is "<stamp> LOG: ...".
    std::string withoutStamps;
    size_t start = 0;
    while (start < logged.size()) {
        const size_t end = logged.find('\n', start);
        const std::string line = logged.substr(start, end - start + 1);
        withoutStamps += line.substr(line.find(" LOG: "));
        start = end + 1;
    }
    EXPECT_EQ(withoutStamps, expected);

    VelmoorTest::LogCapture quiet(DraveneCommon::LogError);
    CodePageRegistry registry;
    EXPECT_EQ(quiet.Text(), "");
}

TEST(CodePageRegistry, ConcurrentFirstLookupsShareOneRegistry)
{
    std::vector<TextEncodingRef> found(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&found, i] { found[i] = EncodingForCodePage(932); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& entry : found) {
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry, found.front());
    }
}

TEST(CodePageRegistry, ConvertingWithAnUnknownCharsetThrows)
{
    const TextEncodingRef unknown = EncodingForCodePage(29001);
    ASSERT_TRUE(unknown);
    ASSERT_FALSE(unknown->IsConverterAvailable());
    const char bytes[] = "abc";
    try {
        MultiBytesToUTF16LEBytes(bytes, 3, unknown);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "MultiBytesToUTF16LEBytes : ucnv_open failed with x-Europa, invalid target converter.");
    }
    try {
        WideToBytes(u"abc", unknown);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "UTF16LEBytesToMultiBytes : ucnv_open failed with x-Europa, invalid target converter.");
    }
    // An empty input never reaches ICU.
    EXPECT_EQ(MultiBytesToUTF16LEBytes(bytes, 0, unknown), u"");
}
