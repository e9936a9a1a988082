#include <gtest/gtest.h>

#include <string>

#include "core/text/IMAPModifiedUTF7.h"

namespace {

struct NamePair {
    std::u16string wide;
    std::string encoded;
};

const NamePair kPairs[] = {
    {u"INBOX", "INBOX"},
    {u"Entwürfe", "Entw&APw-rfe"},
    {u"A&B", "A&-B"},
    {u"&", "&-"},
    {u"Café", "Caf&AOk-"},
    {u"~peter/mail/台北/日本語", "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
    {u"Отправленные", "&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-"},
    {u"\U0001F600 fun", "&2D3eAA- fun"},
    {u"tab\there", "tab&AAk-here"},
    {u"", ""},
};

}  // namespace

TEST(IMAPModifiedUTF7, TableRoundTrips)
{
    for (const NamePair& pair : kPairs) {
        SCOPED_TRACE(pair.encoded);
        EXPECT_EQ(EncodeIMAPModifiedUTF7(pair.wide), pair.encoded);
        EXPECT_EQ(DecodeIMAPModifiedUTF7(pair.encoded), pair.wide);
    }
}

TEST(IMAPModifiedUTF7, DecodingEdgeCases)
{
    struct Case {
        std::string encoded;
        std::u16string wide;
    };
    const Case cases[] = {
        // Each run is decoded on its own bits.
        {"Caf&AOk-&AOk-", u"Caf\u00E9\u00E9"},
        {"&-&-", u"&&"},
        // Bytes outside a run are taken as they come, one unit each.
        {"Caf\xE9", u"Caf\u00E9"},
        // Malformed: a run left open, a character outside the alphabet, '&' at the very end.
        {"&AOk", u""},
        {"&A*k-", u""},
        {"abc&", u""},
        {"ok&AOk-then&AO/-", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(DecodeIMAPModifiedUTF7(c.encoded), c.wide);
    }
}

TEST(IMAPModifiedUTF7, EncodingClosesEveryRun)
{
    for (const std::u16string name : {u"Grüß", u"日本", u"x\U0001F600", u"\u00E9"}) {
        const std::string encoded = EncodeIMAPModifiedUTF7(name);
        ASSERT_FALSE(encoded.empty());
        EXPECT_EQ(encoded.back(), '-');
        EXPECT_EQ(DecodeIMAPModifiedUTF7(encoded), name);
    }
}
