// The cards of one vCard file, each from its BEGIN to the END that closes it.
#include <gtest/gtest.h>

#include "assets/cards/VCardSplitter.h"

namespace {

using DraveneMIMEEngineCommon::SplitVCards;

TEST(VCardSplitter, EachCardOfAFileOnItsOwn)
{
    const std::string ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n";
    // A vCard 2.1 AGENT holds a card of its own inside the card: it stays part of it.
    const std::string bob = "begin:vcard\r\nversion:2.1\r\nfn:Bob\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Helper\r\nEND:VCARD\r\n"
                            "end:vcard\r\n";
    // A folded line that reads "END:VCARD" after its fold is no end.
    const std::string cy = "BEGIN : VCARD\r\nNOTE:text\r\n END:VCARD\r\nFN:Cy\r\nEND:VCARD\r\n";
    const struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> cards;
    } cases[] = {
        {"one card", ann, {ann}},
        {"three cards with lines between them", "junk\r\n" + ann + "\r\n" + bob + "PRODID:x\r\n" + cy, {ann, bob, cy}},
        {"a card the text never ends", ann + "BEGIN:VCARD\r\nFN:Dee\r\n", {ann, "BEGIN:VCARD\r\nFN:Dee\r\n"}},
        {"a calendar", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", {}},
        {"bare properties", "cn:Someone\r\nmail:someone@example.org\r\n", {}},
        {"an END without a BEGIN", "END:VCARD\r\n", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitVCards(c.text), c.cards) << c.name;
}

}  // namespace
