// The value forms every card and event writer shares: what item text may and may not do to the
// lines around it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "converters/contacts/CardText.h"

namespace {

using namespace DraveneMIMEEngineCommon;

TEST(CardText, ParameterValuesLoseLineBreaksControlsAndQuotes)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Dana Scully", "Dana Scully"},
        {"Eve\r\nATTENDEE:x", "EveATTENDEE:x"},
        {"say \"hi\"", "say 'hi'"},
        {std::string("a\0b\tc\x7f", 6) + "d", "abcd"},
        {"Zoë; a,b:c", "Zoë; a,b:c"},  // inside quotes these are plain text
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardParameterValue(c.in), c.out) << c.in;
}

TEST(CardText, ListsKeepCommasInsideEntriesApartFromTheSeparators)
{
    EXPECT_EQ(CardTextList({}), "");
    EXPECT_EQ(CardTextList({"A,B", "C;D", "E\nF"}), "A\\,B,\r\n C\\;D,\r\n E\\nF");
    EXPECT_EQ(CardTextValue("x\r\ny"), "x\\ny");
}

TEST(CardText, Base64IsWrittenInContinuationLinesOf72)
{
    std::string data;
    for (int i = 0; i < 150; ++i)
        data += static_cast<char>('A' + i % 26);
    std::string out;
    AppendBase64Lines(data, out);
    EXPECT_EQ(out, "\r\n " + data.substr(0, 72) + "\r\n " + data.substr(72, 72) + "\r\n " + data.substr(144));
    out.clear();
    AppendBase64Lines("", out);
    EXPECT_EQ(out, "");
}

TEST(CardText, StableUIDsFollowTheItemIdAndDifferBetweenItems)
{
    const std::string one = CardStableUID("AAMkAGI2TG93AAA=");
    EXPECT_EQ(one, CardStableUID("AAMkAGI2TG93AAA="));
    EXPECT_EQ(one.size(), 36u);
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i)
        seen.insert(CardStableUID("AAMkItem" + std::to_string(i)));
    EXPECT_EQ(seen.size(), 2000u);
    // Ids that differ only in a byte at the end of a word, or in zero bytes the words are padded
    // with, and ids longer than the words kept at hand.
    const std::string longId(300, 'q');
    for (const std::string& id : {std::string("a"), std::string("a\0", 2), std::string("abcdefg"),
                                  std::string("abcdefgh"), std::string("abcdefgh\0", 9), std::string("abcdefghi"),
                                  std::string("abcdefgi"), longId, longId + "r", longId + "s"})
        EXPECT_TRUE(seen.insert(CardStableUID(id)).second) << id.size();
    // The suffix is taken as joined to the id, wherever the two meet and whatever their lengths.
    std::vector<std::string> joined = {longId + "tail"};
    for (size_t length = 1; length <= 40; ++length)
        joined.push_back(std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCD", length));
    for (const std::string& id : joined)
        for (size_t cut = 0; cut <= id.size(); ++cut) {
            std::string out = "x";
            AppendCardStableUID(out, std::string_view(id).substr(0, cut), std::string_view(id).substr(cut));
            EXPECT_EQ(out, "x" + CardStableUID(id)) << id.size() << " " << cut;
        }
    // Alarm UIDs are kept in backups: the same event's stays the same from version to version.
    for (const auto& [id, uid] : {std::pair {"single-review", "54a42b15-2ad1-b66f-820e-f38d540e8699"},
                                  {"d267aad3-9059-f8f3-d88d-fe4c1550c269", "fc07c179-b176-3a5e-c533-d199293aa82b"}}) {
        std::string out;
        AppendCardStableUID(out, id, "/alarm");
        EXPECT_EQ(out, uid) << id;
    }
    // Without an id every call is a new one.
    EXPECT_NE(CardStableUID(""), CardStableUID(""));
    EXPECT_EQ(CardUUIDText(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull), "01234567-89ab-cdef-fedc-ba9876543210");
    EXPECT_EQ(CardUUIDText(0, 0), "00000000-0000-0000-0000-000000000000");
}

TEST(CardText, GenderAndPriorityForms)
{
    EXPECT_STREQ(CardGenderText(1), "F");
    EXPECT_STREQ(CardGenderText(2), "M");
    EXPECT_STREQ(CardGenderText(0), "");
    EXPECT_STREQ(CardGenderText(3), "");
    EXPECT_EQ(CardPriority(CardImportance::Low), 9);
    EXPECT_EQ(CardPriority(CardImportance::Normal), 5);
    EXPECT_EQ(CardPriority(CardImportance::High), 1);
}

}  // namespace
