/*
 * Checks how a typed search token turns into titled groups of suggestions. The builder splits the
 * token and asks a provider for values keyword by keyword; GroupsText flattens the resulting
 * groups into one line, so that order and content are compared together. The builder is first
 * tested against an echoing provider, which shows the questions it asks. The fixture then joins it
 * to the real provider over two seeded view caches, which have to be open before a lookup and are
 * closed in TearDown. The last test calls the provider and the lookup functions directly for
 * limits and for stores that cannot answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/QuerySuggestionProvider.h"
#include "tests/search/SearchCorpus.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;
using K = QueryKeyword;

namespace {

// The groups as "title: item, item | title: ..."; operators by their text.
std::string GroupsText(QuerySuggestionBuilder& builder, const std::vector<QuerySuggestionGroupPtr>& groups)
{
    std::string text;
    for (const auto& group : groups) {
        if (!text.empty())
            text += " | ";
        // A group without items would still print its title and colon, so an expected "" means
        // that there is no group at all.
        text += DraveneStringUtilities::WideToUTF8(group->GetTitle()) + ":";
        for (const auto& item : group->GetItems()) {
            if (item->GetKind() == QuerySuggestionItemKind::Operator) {
                text += " " + DraveneStringUtilities::WideToUTF8(builder.GetOperatorText(
                                  std::static_pointer_cast<QuerySuggestionItemOperator>(item)->GetOperator()));
            } else {
                // Whatever is not an operator is taken for a text item. The cast is unchecked, so
                // a further item kind needs a branch of its own here.
                auto value = std::static_pointer_cast<QuerySuggestionItemText>(item);
                text += " " + DraveneStringUtilities::WideToUTF8(value->GetValue());
            }
        }
    }
    return text;
}

// Answers every keyword with the value and its limit: what the builder asks, and in which order.
class EchoProvider : public IQuerySuggestionProvider {
public:
    std::vector<std::u16string> GetSuggestions(QueryKeyword keyword, std::u16string value, int32_t limit) override
    {
        // With no values for Text, the token "text:x" has to yield no group rather than an empty
        // one.
        if (keyword == K::Text)
            return {};
        return {value + u"/" + DraveneStringUtilities::UTF8ToWide(std::to_string(limit))};
    }
};

class Suggestions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The contact 'ann' equals a token typed later, which shows that a stored value equal to
        // the typed one is not listed a second time. Contacts and the calendar entry are in the
        // first cache alone.
        first.Seed(kCorpus + "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, CONTACTNAME) VALUES (1, 5, 'Anna Smith'),"
                             "(2, 5, 'Annabel'), (3, 5, 'ann');"
                             "INSERT INTO CalendarSummary(rowid, SUMMARY) VALUES (1, 'Planning meeting');");
        second.Seed(kCorpus);
        storeA = first.Make();
        storeB = second.Make();
        ASSERT_EQ(ViewCacheTest::Open(*storeA, false), 0);
        ASSERT_EQ(ViewCacheTest::Open(*storeB, false), 0);
    }
    // One test closes storeB itself, so CloseStore has to bear a second call here.
    void TearDown() override
    {
        storeA->CloseStore(nullptr, nullptr);
        storeB->CloseStore(nullptr, nullptr);
    }

    // The provider takes its asset kind from the builder, because the kind decides which lookup
    // answers a keyword; with a kind that does not fit, just the typed text comes back.
    std::string Suggest(QuerySuggestionBuilder& builder, const std::u16string& token,
                        QuerySuggestionProvider::StoreSet stores)
    {
        auto provider = std::make_shared<QuerySuggestionProvider>(builder.GetAssetKind(), std::move(stores));
        return GroupsText(builder, builder.BuildSuggestions(token, provider));
    }

    ViewCacheTest::CacheFolder first, second;
    std::shared_ptr<DVViewCacheAssetStore> storeA, storeB;
};

}  // namespace

TEST(QuerySuggestionBuilder, GroupsByToken)
{
    QuerySuggestionBuilderEmail email;
    auto echo = std::make_shared<EchoProvider>();
    // A bare word asks each keyword for 4 values, a named keyword asks for 10. "from: ann " loses
    // its outer spaces after the colon, whereas the bare " x" keeps its space. Operators are also
    // offered for "android", and "operator:(" moves the typed operator to the front.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"and", "Operators: AND OR ( ) | from: and/4 | subject: and/4 | attachment_name: and/4 | "
                 "attachment_type: and/4 | everywhere: and/4"},
        {u"operator:(", "Operators: ( AND OR )"},
        {u"operator:", "Operators: AND OR ( )"},
        {u"android", "Operators: AND OR ( ) | from: android/4 | subject: android/4 | attachment_name: android/4 | "
                     "attachment_type: android/4 | everywhere: android/4"},
        {u"from: ann ", "from: ann/10"},
        {u"text:x", ""},
        {u" x", "from:  x/4 | subject:  x/4 | attachment_name:  x/4 | attachment_type:  x/4 | everywhere:  x/4"},
    };
    for (const auto& [token, groups] : cases)
        EXPECT_EQ(GroupsText(email, email.BuildSuggestions(token, echo)), groups)
            << DraveneStringUtilities::WideToUTF8(token);
    // Without a provider there are no values, and the result is empty instead of a crash.
    EXPECT_EQ(GroupsText(email, email.BuildSuggestions(u"from:x", nullptr)), "");
    QuerySuggestionBuilderContact contact;
    EXPECT_EQ(GroupsText(contact, contact.BuildSuggestions(u"smith", echo)), "name: smith/4 | everywhere: smith/4");
    // Here the values are handed in ready-made, and each item has to carry the keyword of its
    // group.
    auto group = email.BuildKeywordGroup(K::AttachmentType, {u"pdf", u"txt"});
    EXPECT_EQ(GroupsText(email, {group}), "attachment_type: pdf txt");
    EXPECT_EQ(std::static_pointer_cast<QuerySuggestionItemText>(group->GetItems()[0])->GetKeyword(), K::AttachmentType);
}

TEST_F(Suggestions, ValuesFromTheViewCaches)
{
    QuerySuggestionBuilderEmail email;
    QuerySuggestionBuilderContact contact;
    QuerySuggestionBuilderCalendar calendar;
    struct Case {
        // A reference, so that the three builder classes can share one table without being sliced.
        QuerySuggestionBuilder& builder;
        std::u16string token;
        bool both;
        std::string groups;
    };
    // The typed text leads unless it is empty, and stored values containing it follow, ignoring
    // case: "b" finds "Berg" inside a name. "Invoice March" is listed once although rows 1 and 6
    // both have it, and the deleted row's subject is offered too. Values are not merged across
    // stores, hence the repeated names with both. For has_attachment and larger the choices are
    // fixed and the typed text does not filter them.
    const Case cases[] = {
        {email, u"from:", false, "from: Anna Berg Bob Stone Carol 100% Lists"},
        {email, u"from:ANNA BERG", false, "from: ANNA BERG"},
        {email, u"from:b", false, "from: b Anna Berg Bob Stone"},
        {email, u"from:b", true, "from: b Anna Berg Bob Stone Anna Berg Bob Stone"},
        {email, u"subject:inv", false, "subject: inv Invoice March Deleted invoice Partial invoice"},
        {email, u"attachment_name:notes", false, "attachment_name: notes notes.txt pdf-notes.txt"},
        {email, u"attachment_type:t", false, "attachment_type: t txt"},
        {email, u"has_attachment:y", false, "has_attachment: y yes no"},
        {email, u"has_attachment:y", true, "has_attachment: y yes no yes no"},
        {email, u"larger:5", false, "larger: 5 100kb 1mb 10mb 25mb"},
        {email, u"text:x", false, "text: x"},
        {email, u"everywhere:x", false, "everywhere: x"},
        {email, u"text:", false, ""},
        // A typed "%" is a wildcard of LIKE: every name is like it, so the second test leaves all out.
        {email, u"from:%", false, "from: %"},
        {email, u"from:'", false, "from: '"},
        {contact, u"ann", false, "name: ann Anna Smith Annabel | everywhere: ann"},
        {calendar, u"subject:plan", false, "subject: plan Planning meeting"},
        {calendar, u"attendee:carol", false, "attendee: carol Carol 100% Lists"},
    };
    for (const auto& c : cases) {
        QuerySuggestionProvider::StoreSet stores {storeA};
        if (c.both)
            stores.insert(storeB);
        EXPECT_EQ(Suggest(c.builder, c.token, stores), c.groups) << DraveneStringUtilities::WideToUTF8(c.token);
    }
}

TEST_F(Suggestions, LimitsAndStoresThatGiveNothing)
{
    QuerySuggestionBuilderEmail email;
    // Four per store for a bare word; the walk stops once a store pushed the list past the limit.
    ViewCacheTest::Exec(storeA->GetCacheDatabase(),
                        "INSERT INTO AddressEntities(NAME) VALUES ('xa'), ('xb'), ('xc'), ('xd'), ('xe');");
    ViewCacheTest::Exec(storeB->GetCacheDatabase(),
                        "INSERT INTO AddressEntities(NAME) VALUES ('xv'), ('xw'), ('xx'), ('xy'), ('xz');");
    // Each store now has five names with an x, so the counts below are the same whichever store
    // comes first.
    auto provider = std::make_shared<QuerySuggestionProvider>(QueryAssetKind::Email,
                                                              QuerySuggestionProvider::StoreSet {storeA, storeB});
    // The typed "x" plus four of the first store's names make 5, which is over the limit of 4, so
    // the other store is not asked.
    EXPECT_EQ(provider->GetSuggestions(K::From, u"x", 4).size(), 5u);
    // 8 names of the first store stay within 10, so the second store adds its 8.
    EXPECT_EQ(provider->GetSuggestions(K::From, u"", 10).size(), 16u);
    // Closed, released, or a kind the provider was not made for: nothing from the store.
    std::weak_ptr<DVViewCacheAssetStore> gone;
    {
        // The only owner ends with this block, which leaves gone expired.
        auto temporary = std::make_shared<DVViewCacheAssetStore>(u"", u"", u"", u"");
        gone = temporary;
    }
    // Has to come after the counts above, which need both stores open.
    storeB->CloseStore(nullptr, nullptr);
    // Even the fixed sizes are missing now: they are added per usable store, and neither of these
    // is one.
    EXPECT_EQ(Suggest(email, u"larger:5", {storeB, gone}), "larger: 5");
    // The lookup functions return stored values alone; putting the typed text first is the
    // provider's work, as the None case below shows.
    EXPECT_EQ(LookupEmailSuggestions(gone, K::From, u"a", 10), std::vector<std::u16string> {});
    EXPECT_EQ(LookupContactSuggestions(storeA, K::From, u"a", 10), std::vector<std::u16string> {});
    EXPECT_EQ(LookupCalendarSuggestions(storeA, K::Text, u"a", 10), std::vector<std::u16string> {});
    EXPECT_EQ(QuerySuggestionProvider(QueryAssetKind::None, {storeA}).GetSuggestions(K::From, u"a", 10),
              std::vector<std::u16string> {u"a"});
    // A statement that does not prepare gives nothing and no error.
    EXPECT_TRUE(RunSuggestionValueQuery(storeA->GetCacheDatabase(), "SELECT FROM nowhere", "a").empty());
}
