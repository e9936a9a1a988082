/*
 * Checks the predicates that test parsed mail, contact and calendar objects in memory against a
 * query, with no database involved. Token lists go through the query parser, or operands are built
 * by hand, and the resulting expression is turned into a callable that is run on sample items. For
 * mail, the answers over three fixed messages are joined into a string of ones and zeros, so one
 * comparison covers hits and misses together. A mail subclass counts address lookups, which shows
 * whether fields are cached within a test and skipped when the answer is already known.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/VCFContactAsset.h"
#include "assets/mime/EMLEmailAsset.h"
#include "search/ItemPredicates.h"
#include "streams/MimeLibrary.h"
#include "tests/search/SampleMessages.h"
#include "tests/search/SearchCorpus.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;
using K = QueryKeyword;

namespace {

std::shared_ptr<std::vector<uint8_t>> Bytes(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

// Behaves like the real mail asset but counts virtual GetAddresses calls. The counter is never
// reset by the class, so a test that reuses a mail must zero it or allow for earlier calls.
class CountingEmail : public EMLEmailAsset {
public:
    using EMLEmailAsset::EMLEmailAsset;
    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) override
    {
        ++addressCalls;
        return EMLEmailAsset::GetAddresses(kinds);
    }
    int addressCalls = 0;
};

std::shared_ptr<CountingEmail> Mail(const std::string& text)
{
    // Runs for every mail built, before its asset is constructed, so repeated initialisation has
    // to stay harmless.
    InitMimeLibrary();
    return std::make_shared<CountingEmail>(Bytes(text), 0);
}

// One digit per mail, in list order: "101" means the first and third match. Reordering the list
// changes the meaning of every expected string.
std::string Matches(const EmailPredicate& predicate, const std::vector<std::shared_ptr<CountingEmail>>& mails)
{
    std::string text;
    for (const auto& mail : mails)
        text += predicate(mail) ? "1" : "0";
    return text;
}

}  // namespace

TEST(ItemPredicates, EmailTerms)
{
    const std::vector<std::shared_ptr<CountingEmail>> mails {Mail(kInvoice), Mail(kLunch), Mail(kNotes)};
    const std::string day = std::to_string(kDay);
    // Taken from the message itself so the bound is exact. Lunch matches "larger" at its own size
    // and not "smaller", so "larger" includes the bound and "smaller" excludes it.
    const std::string lunchSize = std::to_string(mails[1]->GetSize());
    struct Case {
        std::vector<std::string> tokens;
        std::string matches;
    };
    // Digits stand for invoice, lunch, notes. An empty "cc:" still matches the third mail, an
    // empty "has_attachment:" acts like "no", and a size with a unit but no digits matches nothing
    // in either direction.
    const Case cases[] = {
        {{"from:ANNA"}, "100"},
        {{"from:berg"}, "100"},
        {{"from:lists.example"}, "001"},
        {{"to:anna"}, "010"},
        {{"cc:anna"}, "001"},
        {{"cc:"}, "001"},
        {{"list:anna"}, "111"},
        {{"subject:invoice"}, "100"},
        // Only the HTML-family body is text: a plain body is invisible to text terms.
        {{"text:invoice"}, "100"},
        {{"text:plain"}, "000"},
        {{"text:lunch"}, "000"},
        {{"text:numbers"}, "001"},
        {{"lunch"}, "010"},
        {{"notes"}, "001"},
        // The received date; the day is [N, N + 86400), after is strict, before is strict.
        {{"operator:(", "date:0", "operator:)"}, "000"},
        {{"attachment_type:pdf"}, "101"},
        {{"attachment_name:PDF"}, "101"},
        {{"attachment:notes"}, "001"},
        {{"has_attachment:yes"}, "101"},
        {{"has_attachment:no"}, "010"},
        {{"has_attachment:"}, "010"},
        {{"larger:" + lunchSize}, "111"},
        {{"smaller:" + lunchSize}, "000"},
        {{"larger:mb"}, "000"},
        {{"smaller:mb"}, "000"},
        {{"from:anna", "operator:OR", "cc:anna"}, "101"},
        {{"operator:(", "from:bob", "operator:OR", "to:bob", "operator:)", "has_attachment:yes"}, "100"},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> tokens;
        std::string joined;
        for (const auto& t : c.tokens) {
            tokens.push_back(DraveneStringUtilities::UTF8ToWide(t));
            joined += t + " ";
        }
        EXPECT_EQ(Matches(MakeEmailPredicate(EmailQuery(tokens)), mails), c.matches) << joined;
    }
    // Builds a single operand directly, so the raw value reaches the predicate without passing
    // through the token parser.
    auto term = [](K keyword, const std::string& value) {
        return MakeEmailPredicate(MakeQueryOperand(keyword, DraveneStringUtilities::UTF8ToWide(value)));
    };
    EXPECT_EQ(Matches(term(K::Date, day), mails), "110");
    // Lunch is inside the day yet neither after nor before its start, so it was received at
    // exactly kDay; moving the bound to kDay + 1 makes "before" accept it.
    EXPECT_EQ(Matches(term(K::After, day), mails), "101");
    EXPECT_EQ(Matches(term(K::Before, day), mails), "000");
    EXPECT_EQ(Matches(term(K::Before, std::to_string(kDay + 1)), mails), "010");
    EXPECT_EQ(Matches(term(K::Date, "soon"), mails), "000");
    // Adding a day's length to the largest 64-bit value would overflow, so this start must give no
    // match rather than a wrapped range.
    EXPECT_EQ(Matches(term(K::Date, "9223372036854775807"), mails), "000");
}

TEST(ItemPredicates, SizesAtTheBoundary)
{
    std::string text = "Subject: x\r\n\r\n";
    // The header and blank line take 14 bytes, so 1010 letters of body bring the message to
    // exactly 1024.
    text += std::string(1024 - text.size(), 'a');
    auto mail = Mail(text);
    ASSERT_EQ(mail->GetSize(), 1024u);
    EXPECT_TRUE(MakeEmailPredicate(EmailQuery({u"larger:1k"}))(mail));
    EXPECT_FALSE(MakeEmailPredicate(EmailQuery({u"smaller:1k"}))(mail));
    // This bound is beyond 64 bits; if the multiplication wrapped, it could become a small limit
    // and reject the mail.
    EXPECT_TRUE(MakeEmailPredicate(EmailQuery({u"smaller:99999999t"}))(mail));
}

// A part that cannot be evaluated fails the test with an error, unless the answer came first.
TEST(ItemPredicates, UnevaluablePartsRaise)
{
    auto invoice = Mail(kInvoice);
    auto lunch = Mail(kLunch);
    EXPECT_THROW(MakeEmailPredicate(EmailQuery({u"subject:a", u"operator:AND"}))(invoice), QueryNotEvaluable);
    EXPECT_THROW(MakeEmailPredicate(nullptr)(invoice), QueryNotEvaluable);
    EXPECT_THROW(MakeEmailPredicate(MakeQueryOperand(K::Attendee, u"x"))(invoice), QueryNotEvaluable);
    auto node = MakeQueryOperatorNode(QueryOperator::Or);
    // Order matters: the invoice matches on the first child, so the contact keyword after it is
    // never reached. Lunch fails the first child, reaches the second and raises.
    node->children = {MakeQueryOperand(K::Subject, u"invoice"), MakeQueryOperand(K::Name, u"x")};
    const EmailPredicate early = MakeEmailPredicate(node);
    EXPECT_TRUE(early(invoice));
    EXPECT_THROW(early(lunch), QueryNotEvaluable);
}

// Each field is computed once per test, and early exits skip the fields they do not need.
TEST(ItemPredicates, FieldsComputedOncePerTest)
{
    auto mail = Mail(kInvoice);
    EXPECT_FALSE(MakeEmailPredicate(EmailQuery({u"from:qq", u"operator:OR", u"to:qq", u"operator:OR", u"cc:qq",
                                                u"operator:OR", u"bcc:qq", u"operator:OR", u"list:qq"}))(mail));
    // All five terms fail, so the OR has to try each one, yet two lookups serve them all.
    EXPECT_EQ(mail->addressCalls, 2);
    // The right-hand operand is tested first: the subject, which fails, so no address is read.
    mail->addressCalls = 0;
    EXPECT_FALSE(MakeEmailPredicate(EmailQuery({u"from:anna", u"to:bob", u"subject:nothing"}))(mail));
    EXPECT_EQ(mail->addressCalls, 0);
    // A new test starts with an empty cache.
    const EmailPredicate fromAnna = MakeEmailPredicate(EmailQuery({u"from:anna"}));
    EXPECT_TRUE(fromAnna(mail));
    EXPECT_TRUE(fromAnna(mail));
    // One lookup for each of the two runs since the reset; a cache kept between runs would leave
    // the count at 1.
    EXPECT_EQ(mail->addressCalls, 2);
}

TEST(ItemPredicates, ContactsAndEvents)
{
    auto contact = std::make_shared<VCFContactAsset>(
        Bytes("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:John Smith\r\nEMAIL:js@example.com\r\nEND:VCARD\r\n"));
    auto contactBuilder = std::make_shared<QuerySuggestionBuilderContact>();
    auto contactMatches = [&](std::vector<std::u16string> tokens) {
        return MakeContactPredicate(ParseQueryTokens(tokens, contactBuilder))(contact);
    };
    EXPECT_TRUE(contactMatches({u"name:SMITH"}));
    // The name term ignores the e-mail address, whereas the bare word below does find it there.
    EXPECT_FALSE(contactMatches({u"name:example"}));
    EXPECT_TRUE(contactMatches({u"example.com"}));
    EXPECT_FALSE(contactMatches({u"nobody"}));
    auto event = std::make_shared<ICSCalendarEventAsset>(
        Bytes("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20240101T100000Z\r\n"
              "SUMMARY:Planning meeting\r\nORGANIZER;CN=Carol:mailto:carol@example.net\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n"));
    auto calendarBuilder = std::make_shared<QuerySuggestionBuilderCalendar>();
    auto eventMatches = [&](std::vector<std::u16string> tokens) {
        return MakeCalendarPredicate(ParseQueryTokens(tokens, calendarBuilder))(event);
    };
    EXPECT_TRUE(eventMatches({u"subject:PLANNING"}));
    EXPECT_TRUE(eventMatches({u"from:carol"}));
    EXPECT_FALSE(eventMatches({u"attendee:zed"}));
    // Carol appears only as the organizer, so attendee terms must look at the organizer too.
    EXPECT_TRUE(eventMatches({u"meeting", u"operator:AND", u"attendee:carol"}));
}

TEST(ItemPredicates, Contains)
{
    EXPECT_TRUE(QueryTextContains(u"Anna Berg", u"BERG"));
    // Case folding has to reach beyond ASCII: U+00E9 and U+00C9 count as the same letter.
    EXPECT_TRUE(QueryTextContains(u"Caf\u00e9", u"CAF\u00c9"));
    EXPECT_TRUE(QueryTextContains(u"x", u""));
    // Empty text contains nothing, not even the empty string, unlike an ordinary substring search.
    // A missing field therefore cannot match an empty value.
    EXPECT_FALSE(QueryTextContains(u"", u""));
    EXPECT_FALSE(QueryTextContains(u"ab", u"abc"));
}
