// The contact and calendar search statements: their text, their bind lists, and the same
// statements run on a real cache with the user's text in every awkward form.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "stores/viewcache/cardsearch/CardSearchSQL.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "tests/stores/viewcache/records/IndexingTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

using Node = std::shared_ptr<QueryExpression>;

// An operand node. With phrase set, a full-text keyword looks for the words next to each other and
// in order; without it, each word has to occur somewhere.
Node Term(QueryKeyword keyword, const std::u16string& value, bool phrase = false)
{
    return MakeQueryOperand(keyword, value, phrase);
}
// Either side may be null; the tests of wrongly shaped trees rely on that.
Node And(Node left, Node right)
{
    return MakeQueryOperator(QueryOperator::And, std::move(left), std::move(right));
}
Node Or(Node left, Node right)
{
    return MakeQueryOperator(QueryOperator::Or, std::move(left), std::move(right));
}

// The text expected when there is no condition. It ends in a space, so a WHERE clause can follow
// directly, and the alias "detail" is the name the caller's own condition uses.
const std::string kContactIds =
    "SELECT detail.ROWID AS ROWID, detail.FOLDERID AS FOLDERROWID FROM ContactDetailsV1 AS detail ";

// Runs the statement as the finder does: the caller's own condition after " AND " or " WHERE ",
// every value bound as UTF-8 text. Row ids joined by ",", or "ERROR: ..." when SQLite fails.
std::string RunSearch(sqlite3* db, const std::string& statement, bool hasCondition, const SearchBindList& binds)
{
    // Every row of SearchCache is in folder 1, so this condition removes none of them; it checks
    // that the statement can be extended in both ways. ORDER BY 1 sorts by the row id, the first
    // column in both statement forms.
    const std::string sql = statement + (hasCondition ? " AND " : " WHERE ") + "detail.FOLDERID > 0 ORDER BY 1;";
    int code = 0;
    DraveneCommon::SQLiteStatement prepared =
        DraveneCommon::SQLitePrepareStatement(db, sql.c_str(), static_cast<int32_t>(sql.size()), &code);
    if (!prepared)
        return "ERROR: prepare " + std::string(sqlite3_errmsg(db)) + " in " + sql;
    // SQLite numbers its parameters from 1, so binds[0] goes to ?1. The byte length is passed
    // along because a value may hold a NUL character.
    for (size_t i = 0; i < binds.size(); ++i) {
        const std::string value = DraveneStringUtilities::WideToUTF8(binds[i]);
        DraveneCommon::SQLiteBindText(prepared, static_cast<int>(i + 1), value.data(),
                                      static_cast<int32_t>(value.size()));
    }
    std::string rows;
    while ((code = sqlite3_step(prepared.get())) == SQLITE_ROW) {
        if (!rows.empty())
            rows += ',';
        rows += reinterpret_cast<const char*>(sqlite3_column_text(prepared.get(), 0));
    }
    // A MATCH expression that SQLite cannot parse fails in the step and not in the prepare.
    // Without this check such a query would look like one that found no rows.
    if (code != SQLITE_DONE)
        return "ERROR: " + std::string(sqlite3_errmsg(db));
    return rows;
}

// The row id is fixed by the caller so that the tests can name the rows they expect. The folder
// must be above 0 for RunSearch to see the contact.
void AddContact(sqlite3* db, int64_t rowId, const std::string& name, const std::string& snippet)
{
    ViewCacheContactRecord record;
    record.FolderID = 1;
    record.UID = "u" + std::to_string(rowId);
    record.FullName = name;
    record.Snippet = snippet;
    ASSERT_EQ(InsertContactRecord(db, record, rowId), rowId);
}

// Works like AddContact, for an event with its organizer and attendees.
void AddEvent(sqlite3* db, int64_t rowId, const std::string& subject, const std::string& snippet,
              const std::string& organizer, std::vector<AttendeeEntry> attendees)
{
    ViewCacheCalendarRecord record;
    record.FolderID = 1;
    record.UID = "e" + std::to_string(rowId);
    record.Subject = subject;
    record.Snippet = snippet;
    record.OrganizerName = organizer;
    // The organizer "Ann" gets the address "Ann@x"; an empty name leaves the address empty too,
    // which gives an event without an organizer.
    record.OrganizerEmail = organizer.empty() ? "" : organizer + "@x";
    record.Attendees = std::move(attendees);
    ASSERT_EQ(InsertCalendarRecord(db, record, rowId), rowId);
}

// Four contacts and three events, each there for certain cases. "Joanne" contains "ann" inside a
// word and has "fair" without "trade"; contact 3 holds a real percent sign and underscore. Ann
// organizes event 10 but only attends event 11, which separates From from Attendee. Changing a
// text here can change the expected rows of many cases.
struct SearchCache : CacheDb {
    SearchCache()
    {
        AddContact(get(), 1, "Ann Lee", "Ann Lee\nfair trade\n");
        AddContact(get(), 2, "Bo \"The Boss\" O'Neil", "quoted words\n");
        AddContact(get(), 3, "100% Cotton_Co", "percent sign\n");
        AddContact(get(), 4, "Joanne", "Ann fair\n");
        AddEvent(get(), 10, "Budget review", "Room 4\n", "Ann", {{"Bo", "bo@x"}});
        AddEvent(get(), 11, "Team (offsite)", "beach\n", "Cy", {{"Ann", "ann@x"}});
        AddEvent(get(), 12, "Alone", "", "", {});
    }
};

}  // namespace

TEST(CardSearchSQL, TextsOfThePartsExamples)
{
    SearchBindList binds;
    // Starts as true so that the check below shows the builder setting it to false.
    bool where = true;
    EXPECT_EQ(BuildContactSearchQuery(nullptr, true, binds, where), kContactIds);
    EXPECT_FALSE(where);
    EXPECT_TRUE(binds.empty());

    // A name is searched with LIKE as a part of the text, so "ann" is bound as "%ann%". The ESCAPE
    // clause lets a percent sign or underscore typed by the user stand for itself.
    EXPECT_EQ(BuildContactSearchQuery(Term(QueryKeyword::Name, u"ann"), true, binds, where),
              kContactIds + "WHERE detail.ROWID IN (\nSELECT ROWID FROM ContactDetailsV1 WHERE CONTACTNAME LIKE ?1 "
                            "ESCAPE '\\'\n)");
    EXPECT_TRUE(where);
    EXPECT_EQ(binds, SearchBindList {u"%ann%"});

    // OR of two predicates: no wrapping; an operator child is wrapped. Values follow the text.
    binds.clear();
    // Both operands are plain predicates here, so they can stand on either side of UNION as they
    // are.
    const std::string orText = BuildContactQuerySQL(Or(Term(QueryKeyword::Name, u"a"), Term(QueryKeyword::Text, u"b")), binds);
    EXPECT_EQ(orText.find("SELECT * FROM ("), std::string::npos);
    EXPECT_NE(orText.find("\n\nUNION\n\n"), std::string::npos) << orText;
    binds.clear();
    const std::string andText = BuildCalendarQuerySQL(
        And(Term(QueryKeyword::Subject, u"x"), Or(Term(QueryKeyword::From, u"y"), Term(QueryKeyword::Text, u"z"))),
        binds);
    // The grammar stores the right-hand operand first; the text and the values follow that order.
    const std::string textZ = "\nSELECT ROWID FROM CalendarContent WHERE TEXT MATCH ?1\n";
    // From compares one pattern with the name and the address, so it binds the value twice, as ?2
    // and ?3. ATTENDEETYPE=0 limits it to organizers.
    const std::string fromY =
        "\nSELECT DISTINCT atnd.EVENTID FROM CalendarAttendees AS atnd,\t\t\t\t\t AddressEntities AS aent ON "
        "aent.ROWID = atnd.ATTENDEEID AND (aent.NAME like ?2 ESCAPE '\\' OR aent.EMAIL like ?3 ESCAPE '\\') AND "
        "atnd.ATTENDEETYPE=0\n";
    // The number is 4 because one value for z and two for y come before it.
    const std::string subjectX = "\nSELECT ROWID FROM CalendarSummary WHERE SUMMARY MATCH ?4\n";
    // SQLite groups a chain of UNION and INTERSECT from left to right, without precedence between
    // them. The SELECT * FROM (...) around an operator child keeps its grouping wherever it
    // stands.
    EXPECT_EQ(andText, "\nSELECT * FROM (" + textZ + "\nUNION\n" + fromY + ")\n\nINTERSECT\n" + subjectX);
    EXPECT_EQ(binds, (SearchBindList {u"\"z\"", u"%y%", u"%y%", u"\"x\""}));

    // An attendee predicate after two values takes ?3 and ?4.
    binds = {u"one", u"two"};
    // The builder appends to the list and numbers its placeholders from the list's size: with two
    // values present, the next are ?3 and ?4. Values already in the list must stay, or the numbers
    // would no longer fit.
    const std::string attendee = BuildCalendarPredicateSQL(*Term(QueryKeyword::Attendee, u"x"), binds);
    EXPECT_EQ(attendee,
              "\nSELECT DISTINCT atnd.EVENTID FROM CalendarAttendees AS atnd,\t\t\t\t\t AddressEntities AS aent ON "
              "aent.ROWID = atnd.ATTENDEEID AND (aent.NAME like ?3 ESCAPE '\\' OR aent.EMAIL like ?4 ESCAPE '\\') AND "
              "(atnd.ATTENDEETYPE=0 OR  atnd.ATTENDEETYPE=1)\n");
    EXPECT_EQ(binds, (SearchBindList {u"one", u"two", u"%x%", u"%x%"}));

    // Exact phrase: one quoted phrase; otherwise each word quoted on its own.
    binds.clear();
    // The three calls append one value each to the same list. The phrase keeps its double space,
    // while the word form drops extra blanks.
    BuildContactPredicateSQL(*Term(QueryKeyword::Text, u"fair  trade", true), binds);
    BuildContactPredicateSQL(*Term(QueryKeyword::Text, u" fair  trade\t", false), binds);
    // Quotes typed by the user are dropped, so say "hi" gives two quoted words. A star at the end
    // of a word makes a prefix search and leaves that word unquoted, as in fai*; the star inside
    // f*x does not, so that word is quoted.
    BuildContactPredicateSQL(*Term(QueryKeyword::Text, u"say \"hi\" fai* f*x OR* \u00e9t\u00e9*", false), binds);
    EXPECT_EQ(binds, (SearchBindList {u"\"fair  trade\"", u"\"fair\" \"trade\"",
                                      u"\"say\" \"hi\" fai* \"f*x\" OR* \u00e9t\u00e9*"}));
}

// A tree that cannot be turned into SQL as a whole gives the plain statement, the same as no query
// at all.
TEST(CardSearchSQL, NodesOfAWrongShapeGiveNoCondition)
{
    const Node name = Term(QueryKeyword::Name, u"ann");
    // Put together by hand because MakeQueryOperator takes two operands.
    auto oneChild = std::make_shared<QueryExpression>();
    oneChild->op = QueryOperator::And;
    oneChild->children = {name};
    const Node cases[] = {
        nullptr,
        oneChild,
        And(name, nullptr),
        Or(nullptr, name),
        Term(QueryKeyword::From, u"x"),                       // not a contact keyword
        And(name, Term(QueryKeyword::Subject, u"x")),         // one side without SQL: no dangling INTERSECT
        MakeQueryOperator(QueryOperator::OpenParenthesis, name, name),
    };
    // The list must be empty as well. In And(name, Subject) the left side is valid on its own, but
    // its "%ann%" may not stay behind without a placeholder in the text.
    for (const Node& node : cases) {
        SearchBindList binds;
        bool where = true;
        EXPECT_EQ(BuildContactSearchQuery(node, true, binds, where), kContactIds);
        EXPECT_FALSE(where);
        EXPECT_TRUE(binds.empty());
    }
}

// One case runs a contact query and an event query. A null query means no condition, and the rows
// are written as RunSearch joins them, with "" for no match.
struct RunCase {
    const char* what;
    Node contactQuery;
    const char* contactRows;
    Node eventQuery;
    const char* eventRows;
};

TEST(CardSearchSQL, StatementsRunOnARealCache)
{
    SearchCache cache;
    // In "and of or", the name part "o" fits contacts 2, 3 and 4, and the texts "quoted" or
    // "percent" fit 2 and 3, which leaves "2,3". In "underscore is no wildcard", an unescaped "e_"
    // would match the "ee" of "Ann Lee", so the empty result shows the escaping at work.
    const RunCase cases[] = {
        {"everything", nullptr, "1,2,3,4", nullptr, "10,11,12"},
        {"name part", Term(QueryKeyword::Name, u"ann"), "1,4", Term(QueryKeyword::From, u"ann"), "10"},
        {"attendee or organizer", Term(QueryKeyword::Text, u"FAIR"), "1,4", Term(QueryKeyword::Attendee, u"ann"),
         "10,11"},
        {"phrase", Term(QueryKeyword::Text, u"fair trade", true), "1", Term(QueryKeyword::Subject, u"review budget", true),
         ""},
        {"words in any order", Term(QueryKeyword::Text, u"trade fair"), "1", Term(QueryKeyword::Subject, u"review budget"),
         "10"},
        {"and of or", And(Term(QueryKeyword::Name, u"o"), Or(Term(QueryKeyword::Text, u"quoted"), Term(QueryKeyword::Text, u"percent"))),
         "2,3", And(Term(QueryKeyword::Text, u"room"), Or(Term(QueryKeyword::From, u"ann"), Term(QueryKeyword::From, u"cy"))),
         "10"},
        {"quotes", Term(QueryKeyword::Name, u"\"The Boss\""), "2", Term(QueryKeyword::Subject, u"\"budget"), "10"},
        {"apostrophe", Term(QueryKeyword::Name, u"O'Neil"), "2", Term(QueryKeyword::Text, u"'; DROP TABLE x; --"), ""},
        {"percent is no wildcard", Term(QueryKeyword::Name, u"100%"), "3", Term(QueryKeyword::From, u"%"), ""},
        {"underscore is no wildcard", Term(QueryKeyword::Name, u"e_"), "", Term(QueryKeyword::Attendee, u"_"), ""},
        {"underscore itself", Term(QueryKeyword::Name, u"n_C"), "3", Term(QueryKeyword::Attendee, u"bo@"), "10"},
        {"backslash", Term(QueryKeyword::Name, u"\\"), "", Term(QueryKeyword::Attendee, u"\\%"), ""},
                // The tokenizer keeps punctuation as words of their own, in the texts as in the query.
        {"parentheses", Term(QueryKeyword::Text, u"(fair"), "", Term(QueryKeyword::Subject, u"(offsite)"), "11"},
        {"trailing AND as a word", Term(QueryKeyword::Text, u"fair AND"), "", Term(QueryKeyword::Subject, u"team AND"),
         ""},
        {"operators as words", Term(QueryKeyword::Text, u"fair OR -trade NEAR *"), "", Term(QueryKeyword::Text, u"NOT beach"),
         ""},
        {"keywords with a star", Term(QueryKeyword::Text, u"NEAR* NOT* fair"), "", Term(QueryKeyword::Subject, u"OR* AND*"),
         ""},
        {"only quotes", Term(QueryKeyword::Text, u"\"\""), "", Term(QueryKeyword::Subject, u"\"", true), ""},
        {"control characters", Term(QueryKeyword::Text, std::u16string(u"fa\0ir\x01", 7)), "",
         Term(QueryKeyword::Subject, std::u16string(u"\"bud\0get", 9), true), ""},
        {"empty text", Term(QueryKeyword::Text, u""), "", Term(QueryKeyword::Subject, u"   "), ""},
        {"prefix star stays inside its quotes", Term(QueryKeyword::Text, u"fai*"), "1,4", Term(QueryKeyword::Subject, u"bud*"),
         "10"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both column forms must find the same rows; RunSearch reads the first column, which is
        // the row id in each.
        for (bool idsOnly : {true, false}) {
            SearchBindList binds;
            bool where = false;
            const std::string contacts = BuildContactSearchQuery(c.contactQuery, idsOnly, binds, where);
            EXPECT_EQ(RunSearch(cache.get(), contacts, where, binds), c.contactRows);
            // The builders append, so values left from the contact query would shift the
            // placeholder numbers of the event query. The flag needs no reset, as each build sets
            // it.
            binds.clear();
            const std::string events = BuildCalendarSearchQuery(c.eventQuery, idsOnly, binds, where);
            EXPECT_EQ(RunSearch(cache.get(), events, where, binds), c.eventRows);
        }
    }
}

TEST(CardSearchSQL, FullRowsCarryTheNamedColumns)
{
    SearchCache cache;
    SearchBindList binds;
    bool where = false;
    // No condition was built, so the test may add a WHERE of its own.
    const std::string contact = BuildContactSearchQuery(nullptr, false, binds, where) + " WHERE detail.ROWID = ?1;";
    // Query is given finished SQL without values, so the closing semicolon is cut off and the two
    // characters "?1" are replaced by the literal 1. The position found in the full text still
    // fits, because only its end was cut.
    EXPECT_EQ(Query(cache.get(), contact.substr(0, contact.size() - 1).replace(contact.find("?1") , 2, "1")),
              "1|1|Ann Lee||||0|0");
    const std::string event = BuildCalendarSearchQuery(nullptr, false, binds, where);
    // The outer SELECT names the columns, so it fails if the statement does not provide them.
    // Event 11 shows its organizer Cy and not its attendee Ann, and event 12 stays in the result
    // although its organizer is empty.
    EXPECT_EQ(Query(cache.get(), "SELECT ROWID, NAME, SUBJECT, RECURRENCETYPE FROM (" + event + ") ORDER BY 1"),
              "10|Ann|Budget review|0;11|Cy|Team (offsite)|0;12||Alone|0");
}
