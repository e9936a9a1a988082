/*
 * Checks how the lines of an FTP control connection are gathered into one reply and how an MLST
 * reply is read. The collector is made for one reply code, takes the raw lines in order, skips
 * what comes before its reply and ignores what comes after it. The type function works on the text
 * such a collector returns, in which the first line is a heading and the facts follow on the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ftp/FTPReplyCollector.h"

using DraveneMIMEEngineCommon::FTPEntryType;
using DraveneMIMEEngineCommon::FTPMLSTEntryType;
using DraveneMIMEEngineCommon::FTPReplyCollector;

namespace {

// Passes each line with its explicit length and its line end, if it has one, since the collected
// text keeps the CR LF.
FTPReplyCollector Collect(const std::string& code, const std::vector<std::string>& lines)
{
    FTPReplyCollector collector(code);
    for (const auto& line : lines)
        collector.AddLine(line.data(), line.size());
    return collector;
}

}  // namespace

TEST(FTPReplyCollector, CollectsOneBlockOrOneLine)
{
    // "211-" opens the block and "211 " closes it. The greeting before it, the closing line and
    // the late line after it stay out of the text.
    auto feat = Collect("211", {"220 welcome\r\n", "211-Features:\r\n", " MLST type*;\r\n", " UTF8\r\n", "211 End\r\n",
                                "211-late\r\n"});
    EXPECT_TRUE(feat.IsDone());
    EXPECT_EQ(feat.Text(), "Features:\r\n MLST type*;\r\n UTF8\r\n");

    auto single = Collect("250", {"250 done\r\n", "250-more\r\n"});
    EXPECT_TRUE(single.IsDone());
    EXPECT_EQ(single.Text(), "done\r\n");

    // Without a closing "211 " line the reply stays unfinished, even though text has arrived.
    auto open = Collect("211", {"211-Features:\r\n", " UTF8\r\n"});
    EXPECT_FALSE(open.IsDone());

    // Neither another code nor a bare "211" with no separator after it starts a reply.
    auto other = Collect("211", {"500 no\r\n", "211"});
    EXPECT_FALSE(other.IsDone());
    EXPECT_EQ(other.Text(), "");
}

TEST(FTPReplyCollector, MLSTFactsDecideTheType)
{
    // Fact names and values match in any case and at any position. cdir and pdir give Unknown
    // rather than Directory, and so does a lone "type=dir", since it stands in the heading line.
    struct Case {
        const char* collected;
        FTPEntryType type;
    } const cases[] = {
        {"Listing /a\r\n type=dir;size=0; /a\r\n", FTPEntryType::Directory},
        {"Listing /a\r\n Type=Dir;perm=el; /a\r\n", FTPEntryType::Directory},
        {"Listing /a\r\n TYPE=FILE;size=3; /a\r\n", FTPEntryType::File},
        {"Listing /a\r\n size=3;type=file; /a\r\n", FTPEntryType::File},
        {"Listing /x\r\n type=cdir;size=0; /x\r\n", FTPEntryType::Unknown},
        {"Listing /x\r\n type=pdir; /x\r\n", FTPEntryType::Unknown},
        // The path is no fact: a file whose name reads like one stays a file.
        {"Listing /type=dir\r\n type=file;size=1; /type=dir;\r\n", FTPEntryType::File},
        {"Listing\r\n size=1; /d/type=dir;\r\n", FTPEntryType::Unknown},
        {"type=dir", FTPEntryType::Unknown},
        {"", FTPEntryType::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FTPMLSTEntryType(c.collected), c.type) << c.collected;
}
