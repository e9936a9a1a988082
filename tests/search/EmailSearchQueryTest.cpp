/*
 * Checks the SQL that email searches turn into, in two ways: by comparing statement texts and
 * bound values exactly, and by running the statements on a small SQLite view cache and comparing
 * the message ids found. Query trees are built directly with Term and Node, or from typed tokens
 * with EmailQuery. BuildEmailSearchQuery turns a tree into the SELECT and fills the parameter
 * list, and BuildStoreConditions supplies the view, folder, time and sort part that follows it. An
 * empty tree means no search condition, whereas a tree that cannot be evaluated yields no
 * statement at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/EmailSearchQuery.h"
#include "search/FinderRowQuery.h"
#include "search/SearchValues.h"
#include "tests/search/SearchCorpus.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;
using K = QueryKeyword;

namespace {

// Addresses first, then their recipient rows: the join form ran the LIKE pair once per recipient row.
const std::string R1 =
    "SELECT DISTINCT rcp_sq.MESSAGEID FROM MessageRecipients AS rcp_sq WHERE rcp_sq.RECIPIENTID IN (SELECT "
    "ae_sq.ROWID FROM AddressEntities AS ae_sq WHERE ae_sq.NAME like ?1 ESCAPE '\\' OR ae_sq.EMAIL like ?2 ESCAPE '\\')";
// The whole statement when there is no search tree. The space at its end counts, as the WHERE or a
// JOIN is appended directly.
const std::string kIdsBase = "SELECT DISTINCT detail.ROWID,detail.FOLDERID AS FOLDERROWID FROM MessageDetailsV1 AS detail ";

// A search only ever narrows detail.ROWID through one IN list, so each term has to select message
// row ids under whatever column name its table uses.
std::string Where(const std::string& inner)
{
    return kIdsBase + "WHERE detail.ROWID IN (" + inner + ")";
}

QueryExpressionPtr Term(K keyword, std::u16string value)
{
    return MakeQueryOperand(keyword, std::move(value));
}

// Keeps the operands in the given order. That order decides both the order of the SQL parts and
// the numbers of the bound values, so swapping two arguments changes the expected text.
QueryExpressionPtr Node(QueryOperator op, QueryExpressionPtr first, QueryExpressionPtr second)
{
    auto node = MakeQueryOperatorNode(op);
    node->children = {std::move(first), std::move(second)};
    return node;
}

// Puts the values in binding order into one string: the first is ?1, the next ?2. A LIKE pair on
// name and address binds its value twice, which is why from:anna gives "%anna%|%anna%".
std::string Join(const SearchParameters& parameters)
{
    std::string text;
    for (const auto& p : parameters)
        text += (text.empty() ? "" : "|") + DraveneStringUtilities::WideToUTF8(p);
    return text;
}

}  // namespace

TEST(EmailSearchQuery, StatementTexts)
{
    // The comparison is exact down to the spaces, including the two before ">=".
    const std::string M = "SELECT md_sq.ROWID FROM MessageDetailsV1 as md_sq WHERE ";
    const std::string S = "SELECT ms_sq.ROWID FROM MessageDetailsV1 as ms_sq WHERE ";
    const std::string A = "SELECT DISTINCT ma_sq.MESSAGEID FROM MessageAttachments AS ma_sq";
    struct Case {
        QueryExpressionPtr tree;
        std::string sql;
        std::string parameters;
    };
    // Worked values: the day 1704067200 ends before 1704067200 + 86400 = 1704153600; 10k is 10 *
    // 1024 = 10240; 2G is 2 * 1024^3 = 2147483648. A date or size that cannot be read becomes the
    // condition 0, which matches no row but still leaves a valid statement. Nested chains are
    // wrapped in SELECT * FROM (...) because SQLite gives UNION and INTERSECT equal rank and
    // groups them from the left, so without the wrapping an OR on the right of an AND would be
    // split up.
    const Case cases[] = {
        {nullptr, kIdsBase, ""},
        {Term(K::From, u"anna"), Where(R1 + " AND (rcp_sq.RECIPIENTTYPE=0 OR rcp_sq.RECIPIENTTYPE=1)"), "%anna%|%anna%"},
        {Term(K::To, u"b"), Where(R1 + " AND rcp_sq.RECIPIENTTYPE=2"), "%b%|%b%"},
        {Term(K::Bcc, u"b"), Where(R1 + " AND rcp_sq.RECIPIENTTYPE=4"), "%b%|%b%"},
        {Term(K::List, u"anna"), Where(R1), "%anna%|%anna%"},
        {Term(K::Subject, u"invoice"), Where("SELECT ROWID FROM Conversation as con_sq WHERE con_sq.Conversation MATCH ?1"),
         "invoice"},
        {Term(K::Text, u"a (b"), Where("SELECT ROWID FROM MessageContent as mc_sq WHERE mc_sq.MessageContent MATCH ?1"),
         "\"a\" \"(b\""},
        {Term(K::Date, u"1704067200"), Where(M + "md_sq.DATESENT  >= 1704067200 AND md_sq.DATESENT < 1704153600"), ""},
        {Term(K::Before, u"-86400"), Where(M + "md_sq.DATESENT < -86400"), ""},
        {Term(K::After, u"1704067200"), Where(M + "md_sq.DATESENT  >= 1704067200"), ""},
        {Term(K::After, u"1 OR 1=1"), Where(M + "0"), ""},
        {Term(K::Attachment, u"ignored"), Where(A), ""},
        {Term(K::AttachmentName, u"PDF"),
         Where(A + " WHERE ma_sq.ATTACHMENTID IN (SELECT an_sq.ROWID FROM AttachmentNames AS an_sq WHERE "
                   "an_sq.FILENAME like ?1 ESCAPE '\\')"),
         "%PDF%"},
        {Term(K::AttachmentType, u"PDF"),
         Where(A + " WHERE ma_sq.ATTACHMENTID IN (SELECT an_sq.ROWID FROM AttachmentNames AS an_sq WHERE "
                   "an_sq.EXTENSION = ?1)"),
         "PDF"},
        {Term(K::HasAttachment, u"True"), Where(A), ""},
        {Term(K::HasAttachment, u"no"),
         Where("SELECT DISTINCT ha_md.ROWID FROM MessageDetailsV1 AS ha_md WHERE ha_md.ROWID NOT IN (" + A + ")"), ""},
        {Term(K::Larger, u"10k"), Where(S + "ms_sq.SIZE  >= 10240"), ""},
        {Term(K::Smaller, u"2G"), Where(S + "ms_sq.SIZE < 2147483648"), ""},
        {Term(K::Larger, u"mb"), Where(S + "0"), ""},
        // (from:a OR to:b) AND subject:c
        {Node(QueryOperator::And, Term(K::Subject, u"c"),
              Node(QueryOperator::Or, Term(K::To, u"b"), Term(K::From, u"a"))),
         Where("SELECT ROWID FROM Conversation as con_sq WHERE con_sq.Conversation MATCH ?1 INTERSECT SELECT * FROM ("
               "SELECT DISTINCT rcp_sq.MESSAGEID FROM MessageRecipients AS rcp_sq WHERE rcp_sq.RECIPIENTID IN ("
               "SELECT ae_sq.ROWID FROM AddressEntities AS ae_sq WHERE ae_sq.NAME like ?2 ESCAPE '\\' OR ae_sq.EMAIL like ?3 ESCAPE '\\') "
               "AND rcp_sq.RECIPIENTTYPE=2 UNION SELECT DISTINCT rcp_sq.MESSAGEID FROM MessageRecipients AS rcp_sq "
               "WHERE rcp_sq.RECIPIENTID IN (SELECT ae_sq.ROWID FROM AddressEntities AS ae_sq WHERE ae_sq.NAME like "
               "?4 ESCAPE '\\' OR ae_sq.EMAIL like ?5 ESCAPE '\\') AND (rcp_sq.RECIPIENTTYPE=0 OR rcp_sq.RECIPIENTTYPE=1))"),
         "c|%b%|%b%|%a%|%a%"},
        // A bare word: the OR chain that is the whole IN list adds its parts with UNION ALL, the
        // body's look-up first; the values keep the numbers of the tree's order (attachment name,
        // list, body, subject).
        {EmailQuery({u"report"}),
         Where("SELECT ROWID FROM MessageContent as mc_sq WHERE mc_sq.MessageContent MATCH ?4 UNION ALL " + A +
               " WHERE ma_sq.ATTACHMENTID IN (SELECT an_sq.ROWID FROM AttachmentNames AS an_sq WHERE an_sq.FILENAME "
               "like ?1 ESCAPE '\\') UNION ALL SELECT DISTINCT rcp_sq.MESSAGEID FROM MessageRecipients AS rcp_sq WHERE "
               "rcp_sq.RECIPIENTID IN (SELECT ae_sq.ROWID FROM AddressEntities AS ae_sq WHERE ae_sq.NAME like ?2 ESCAPE "
               "'\\' OR ae_sq.EMAIL like ?3 ESCAPE '\\') UNION ALL SELECT ROWID FROM Conversation as con_sq WHERE con_sq.Conversation "
               "MATCH ?5"),
         "%report%|%report%|%report%|report|report"},
        // Under an AND the chain is not the list: UNION, in the query's order.
        {Node(QueryOperator::And, Node(QueryOperator::Or, Term(K::Subject, u"a"), Term(K::Text, u"b")),
              Term(K::Text, u"c")),
         Where("SELECT * FROM (SELECT ROWID FROM Conversation as con_sq WHERE con_sq.Conversation MATCH ?1 UNION "
               "SELECT ROWID FROM MessageContent as mc_sq WHERE mc_sq.MessageContent MATCH ?2) INTERSECT SELECT "
               "ROWID FROM MessageContent as mc_sq WHERE mc_sq.MessageContent MATCH ?3"),
         "a|b|c"},
    };
    for (const auto& c : cases) {
        // A new list for each case, so that numbering starts at ?1 again.
        SearchParameters parameters;
        const auto sql = BuildEmailSearchQuery(c.tree, true, parameters, {});
        // Stops the test before an empty optional is dereferenced below, and names the statement
        // that was expected.
        ASSERT_TRUE(sql.has_value()) << c.sql;
        EXPECT_EQ(*sql, c.sql);
        EXPECT_EQ(Join(parameters), c.parameters) << c.sql;
    }
}

// The readable date terms of one AND chain become one sent-date range where the first of them
// stands; OR chains, unreadable values and date terms under another operator keep their own parts,
// and the values of the other terms keep their numbers.
TEST(EmailSearchQuery, DateTermsOfOneAndChainAreOneRange)
{
    const std::string M = "SELECT md_sq.ROWID FROM MessageDetailsV1 as md_sq WHERE ";
    const std::string C = "SELECT ROWID FROM Conversation as con_sq WHERE con_sq.Conversation MATCH ";
    // Short forms that let the cases below read like the queries they stand for.
    const auto And = [](QueryExpressionPtr a, QueryExpressionPtr b) { return Node(QueryOperator::And, a, b); };
    const auto Or = [](QueryExpressionPtr a, QueryExpressionPtr b) { return Node(QueryOperator::Or, a, b); };
    struct Case {
        const char* name;
        QueryExpressionPtr tree;
        std::string sql;
        std::string parameters;
    };
    // The range takes the highest lower end and the lowest upper end. In "narrowest ends win" the
    // lower ends are 100 and 86400 and the upper ends 86400 + 86400 = 172800 and 90000, which
    // leaves 86400 to 90000. In "last day saturates" adding a day would pass the largest 64-bit
    // value, so the upper end stops at 9223372036854775807 instead of wrapping to a negative
    // number. A range whose ends have crossed is written as it is and simply matches no row.
    const Case cases[] = {
        {"after and before", And(Term(K::After, u"86400"), Term(K::Before, u"864000")),
         Where(M + "md_sq.DATESENT  >= 86400 AND md_sq.DATESENT < 864000"), ""},
        {"before first", And(Term(K::Before, u"864000"), Term(K::After, u"86400")),
         Where(M + "md_sq.DATESENT  >= 86400 AND md_sq.DATESENT < 864000"), ""},
        {"narrowest ends win", And(And(Term(K::After, u"100"), Term(K::Date, u"86400")), Term(K::Before, u"90000")),
         Where(M + "md_sq.DATESENT  >= 86400 AND md_sq.DATESENT < 90000"), ""},
        {"disjoint stays a range", And(Term(K::Before, u"100"), Term(K::After, u"200")),
         Where(M + "md_sq.DATESENT  >= 200 AND md_sq.DATESENT < 100"), ""},
        {"two lower ends", And(Term(K::After, u"-5"), Term(K::After, u"-9")), Where(M + "md_sq.DATESENT  >= -5"), ""},
        {"last day saturates",
         And(Term(K::Date, u"9223372036854775800"), Term(K::After, u"1")),
         Where(M + "md_sq.DATESENT  >= 9223372036854775800 AND md_sq.DATESENT < 9223372036854775807"), ""},
        {"at the first date term, values keep their numbers",
         And(And(Term(K::Subject, u"a"), Term(K::After, u"10")), And(Term(K::Subject, u"b"), Term(K::Before, u"20"))),
         Where(C + "?1 INTERSECT " + M + "md_sq.DATESENT  >= 10 AND md_sq.DATESENT < 20 INTERSECT " + C + "?2"),
         "a|b"},
        {"unreadable keeps its own part", And(Term(K::After, u"x"), And(Term(K::After, u"10"), Term(K::Before, u"20"))),
         Where(M + "0 INTERSECT " + M + "md_sq.DATESENT  >= 10 AND md_sq.DATESENT < 20"), ""},
        {"or chain keeps its parts", Or(Term(K::After, u"10"), Term(K::Before, u"20")),
         Where(M + "md_sq.DATESENT  >= 10 UNION ALL " + M + "md_sq.DATESENT < 20"), ""},
        {"under another operator unchanged",
         And(Term(K::After, u"10"), Or(Term(K::Before, u"20"), Term(K::Subject, u"a"))),
         Where(M + "md_sq.DATESENT  >= 10 INTERSECT SELECT * FROM (" + M + "md_sq.DATESENT < 20 UNION " + C + "?1)"),
         "a"},
    };
    for (const auto& c : cases) {
        SearchParameters parameters;
        const auto sql = BuildEmailSearchQuery(c.tree, true, parameters, {});
        ASSERT_TRUE(sql.has_value()) << c.name;
        EXPECT_EQ(*sql, c.sql) << c.name;
        EXPECT_EQ(Join(parameters), c.parameters) << c.name;
    }
    // A chain with a part that cannot be built still selects nothing, with no values left behind.
    SearchParameters parameters;
    // The subject term in the middle can be built and has a value to bind, so the empty list
    // checked below shows that a failed build does not leave the values of its good parts behind.
    EXPECT_FALSE(BuildEmailSearchQuery(And(Term(K::After, u"10"), And(Term(K::Subject, u"a"), Term(K::Name, u"x"))),
                                       true, parameters, {})
                     .has_value());
    EXPECT_TRUE(parameters.empty());
}

// A present expression that cannot be evaluated selects nothing, and the caller runs nothing.
TEST(EmailSearchQuery, UnevaluableQueriesSelectNoRows)
{
    // Operators that lack an operand, an opening parenthesis with nothing after it, keywords this
    // search has no statement for, and an operator number set by a cast. The last case shows that
    // one such part spoils an OR as well: the good side is not searched alone. This differs from
    // an unreadable date or size, which only makes its own term match nothing.
    const QueryExpressionPtr cases[] = {
        EmailQuery({u"subject:a", u"operator:AND"}),
        EmailQuery({u"operator:OR"}),
        EmailQuery({u"to:a", u"operator:("}),
        Term(K::Attendee, u"x"),
        Term(K::Name, u"x"),
        Term(K::Everywhere, u"x"),
        Node(static_cast<QueryOperator>(7), Term(K::To, u"a"), Term(K::To, u"b")),
        Node(QueryOperator::Or, Term(K::To, u"a"), Term(K::Attendee, u"b")),
    };
    for (const auto& tree : cases) {
        // A null tree would mean "no condition" and select everything, so the cases count only if
        // the tokens really gave a tree.
        ASSERT_TRUE(tree);
        SearchParameters parameters;
        EXPECT_FALSE(BuildEmailSearchQuery(tree, true, parameters, {}).has_value());
        // Both settings of the flag have to refuse the tree. The same list goes through both
        // calls, so a value left by either one would show up in the check below.
        EXPECT_FALSE(BuildEmailSearchQuery(tree, false, parameters, {}).has_value());
        EXPECT_TRUE(parameters.empty());
    }
}

TEST(EmailSearchQuery, SortKeysAddTheColumnsTheyNeed)
{
    SearchParameters parameters;
    // Sorting by attachments needs only a computed column, the lowest bit of FLAGS. Sorting by
    // name needs two joins, to the recipient row of type 0 and on to its address. They are LEFT
    // joins, so a message without such a row is still listed.
    EXPECT_EQ(*BuildEmailSearchQuery(nullptr, true, parameters,
                                     {{DatabaseColumns::HasAttachments, true}, {DatabaseColumns::Name, false}}),
              "SELECT DISTINCT detail.ROWID,detail.FOLDERID AS FOLDERROWID ,(detail.FLAGS & 0X1) AS HASATTACHMENTS "
              "FROM MessageDetailsV1 AS detail LEFT JOIN MessageRecipients AS fr ON fr.MESSAGEID = detail.ROWID AND "
              "fr.RECIPIENTTYPE=0 LEFT JOIN AddressEntities AS ae ON ae.ROWID = fr.RECIPIENTID ");
    // The finder's worked example: folders {7, 5}, normal view, now, sorted by date down then name.
    const FinderSortKeys keys {{DatabaseColumns::Date, false}, {DatabaseColumns::Name, true}};
    // The same keys go to both builders: the first adds the joins, the second the ORDER BY that
    // uses their alias ae. With different keys the statement could sort by a table it never
    // joined. The folder ids are given as 7, 5 and come out sorted as IN (5, 7).
    const std::string sql = *BuildEmailSearchQuery(nullptr, true, parameters, keys) +
                            BuildStoreConditions(false, {7, 5}, 0, 4, keys, 0, {0, 0});
    EXPECT_EQ(sql,
              "SELECT DISTINCT detail.ROWID,detail.FOLDERID AS FOLDERROWID FROM MessageDetailsV1 AS detail LEFT JOIN "
              "MessageRecipients AS fr ON fr.MESSAGEID = detail.ROWID AND fr.RECIPIENTTYPE=0 LEFT JOIN "
              "AddressEntities AS ae ON ae.ROWID = fr.RECIPIENTID  WHERE  detail.FOLDERID IN (5, 7) AND  "
              "(detail.FLAGS & 0x00000002) = 0 AND detail.DATECREATED > 0 AND detail.DATEEXPIRED IS NULL ORDER BY "
              "detail.DATESENT DESC,ae.NAME COLLATE NOCASE;");
    VelmoorTest::TempDir dir;
    auto db = OpenCorpus((dir / "cache.db").string());
    // Running the text as well proves that SQLite accepts the two halves put together, which a
    // text comparison cannot show.
    EXPECT_EQ(RunStatement(db.get(), sql, {}), "1,2,3,5");
}

TEST(EmailSearchQuery, StoreConditions)
{
    struct Case {
        int32_t mode;
        int64_t snapshot;
        RowIdRange range;
        int32_t kind;
        FinderSortKeys keys;
        std::string text;
    };
    // The snapshot picks the time condition: -1 asks for rows whose FLAGS are 0 above bit 23, 0
    // for rows that have not expired, and a moment such as 95 for rows created by then and not
    // expired until later. A range end of 0 sets no limit on that side. The sort cases show that a
    // key the given kind has no column for is dropped: with kind 2 the date key vanishes and only
    // SIZE is left, and with kind 3 the name key leaves no ORDER BY at all.
    const Case cases[] = {
        {2, -1, {0, 0}, 4, {}, " WHERE  (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0x2;"},
        {3, -1, {0, 0}, 4, {}, " WHERE  (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0x2;"},
        {1, 0, {10, 0}, 4, {},
         " WHERE  (detail.FLAGS & 0x00000006) = 0x4 AND detail.ROWID >= 10 AND detail.DATECREATED > 0 AND "
         "detail.DATEEXPIRED IS NULL;"},
        {0, 95, {0, 20}, 4, {},
         " WHERE  (detail.FLAGS & 0x00000002) = 0 AND detail.ROWID <= 20 AND detail.DATECREATED <= 95 AND "
         "(detail.DATEEXPIRED >95 OR detail.DATEEXPIRED IS NULL);"},
        {0, -1, {0, 0}, 2, {{DatabaseColumns::Date, true}, {DatabaseColumns::Size, false}},
         " WHERE  (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0 ORDER BY detail.SIZE DESC;"},
        {0, -1, {0, 0}, 1, {{DatabaseColumns::Name, true}, {DatabaseColumns::Subject, true}, {DatabaseColumns::RowId, false}},
         " WHERE  (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0 ORDER BY ae.NAME  COLLATE NOCASE,"
         "sumry.SUMMARY  COLLATE NOCASE,detail.ROWID DESC;"},
        {0, -1, {0, 0}, 2, {{DatabaseColumns::Name, true}},
         " WHERE  (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0 ORDER BY detail.CONTACTNAME  COLLATE "
         "NOCASE;"},
        {0, -1, {0, 0}, 3, {{DatabaseColumns::Name, true}}, " WHERE  (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildStoreConditions(false, {}, c.mode, c.kind, c.keys, c.snapshot, c.range), c.text);
}

// Runs typed tokens through parsing, statement building and SQLite, so it catches texts that look
// right but find the wrong messages.
TEST(EmailSearchQuery, SearchesOnARealViewCache)
{
    VelmoorTest::TempDir dir;
    auto db = OpenCorpus((dir / "cache.db").string());
    const std::u16string day = u"1704067200";
    struct Case {
        std::vector<std::u16string> tokens;
        std::string ids;
    };
    // An empty string means that the statement ran and found nothing, while "none" in the last
    // case marks a query that was not evaluated. Attachment names ignore case because they use
    // LIKE, but types are compared with "=", so PDF finds message 1 and pdf finds nothing.
    // "larger:10 mb" is read as 10 bytes, since the space ends the number, and so finds all the
    // messages of the normal view. "larger:mb" matches nothing by itself, yet under OR it leaves
    // the hits of from:bob alone.
    const Case cases[] = {
        {{}, "1,2,3,5"},
        {{u"from:anna"}, "1,5"},
        {{u"from:BERG"}, "1,5"},
        {{u"to:anna"}, "2"},
        {{u"list:anna"}, "1,2,3,5"},
        {{u"cc:carol"}, "2"},
        {{u"bcc:EXAMPLE.COM"}, "3"},
        {{u"from:lists.example"}, "3"},
        {{u"from:100%"}, "3"},
        // The user's "%", "_" and "\" are themselves, never wildcards.
        {{u"list:%"}, "2,3"},
        {{u"list:_"}, ""},
        {{u"list:\\"}, ""},
        {{u"attachment_name:_"}, ""},
        {{u"attachment_name:%.txt"}, ""},
        {{u"subject:INVOICE"}, "1,5"},
        {{u"text:invoice"}, "1,5"},
        {{u"text:\"invoice"}, "1,5"},
        {{u"text:(urgent)"}, "1"},
        {{u"text:(urgent"}, "1"},
        {{u"text:AND"}, "1"},
        {{u"text:invoice OR lunch"}, "1,2,5"},
        // The tokenizer keeps punctuation as words: a quoted ")" finds the text that holds one.
        {{u"text:)"}, "1"},
        {{u"text:NEAR"}, ""},
        {{u"lunch"}, "2"},
        {{u"notes"}, "3"},
        // Found by several parts of the bare word's OR (subject and body; subject and attachment
        // name): each message once.
        {{u"invoice"}, "1,5"},
        {{u"report"}, "1,3"},
        {{u"attachment_name:PDF"}, "1"},
        // "pdf-notes.txt" is a name no message uses: it selects nothing, alone or beside others.
        {{u"attachment_name:pdf-notes"}, ""},
        {{u"attachment_name:notes", u"operator:OR", u"subject:invoice"}, "1,3,5"},
        {{u"attachment_name:notes", u"operator:AND", u"attachment_type:txt"}, "3"},
        {{u"attachment_type:PDF"}, "1"},
        {{u"attachment_type:pdf"}, ""},
        {{u"attachment:"}, "1,3"},
        {{u"has_attachment:yes"}, "1,3"},
        {{u"has_attachment:True"}, "1,3"},
        {{u"has_attachment:no"}, "2,5"},
        {{u"has_attachment:"}, "2,5"},
        {{u"larger:2k"}, "2,3"},
        {{u"smaller:2k"}, "1,5"},
        {{u"larger:10 mb"}, "1,2,3,5"},
        {{u"larger:mb"}, ""},
        {{u"larger:mb", u"operator:OR", u"from:bob"}, "2"},
        {{u"from:anna", u"subject:invoice"}, "1,5"},
        {{u"operator:(", u"from:bob", u"operator:OR", u"to:bob", u"operator:)", u"has_attachment:yes"}, "1"},
        {{u"from:'; DROP TABLE MessageDetailsV1; --"}, ""},
        {{u"subject:a", u"operator:AND"}, "none"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& t : c.tokens)
            joined += DraveneStringUtilities::WideToUTF8(t) + " ";
        // The joined tokens serve only as the label of a failing case.
        EXPECT_EQ(SearchIds(db.get(), EmailQuery(c.tokens)), c.ids) << joined;
    }
    // Dates as the parser writes them: the day is [N, N + 86400), before is strict, after is not.
    EXPECT_EQ(SearchIds(db.get(), Term(K::Date, day)), "1,2,5");
    // Message 3 is found by After but not by Date, so it was sent a day or more later; none of the
    // four was sent before the day began.
    EXPECT_EQ(SearchIds(db.get(), Term(K::Before, day)), "");
    EXPECT_EQ(SearchIds(db.get(), Term(K::After, day)), "1,2,3,5");
    // An unreadable date finds nothing; it is not ignored, which would return the whole view.
    EXPECT_EQ(SearchIds(db.get(), Term(K::After, u"soon")), "");
    // The views and the history: deleted, partial, the backup at a past moment, no date condition.
    EXPECT_EQ(SearchIds(db.get(), nullptr, 2), "4");
    // Message 5 also belongs to the normal view above: mode 0 excludes deleted rows but not
    // partial ones.
    EXPECT_EQ(SearchIds(db.get(), nullptr, 1), "5");
    EXPECT_EQ(SearchIds(db.get(), nullptr, 0, 95), "7");
    // Message 6 is there at 60 and gone at 90. Expiry is compared with ">", so a row is no longer
    // part of the backup at the very moment it expires.
    EXPECT_EQ(SearchIds(db.get(), nullptr, 0, 60), "6,7");
    EXPECT_EQ(SearchIds(db.get(), nullptr, 0, 90), "7");
    EXPECT_EQ(SearchIds(db.get(), nullptr, 0, 150), "1,2,3,5,7");
    // The search and the past moment work together: the same words find 1 and 5 in the current
    // view, but only 6 at moment 60.
    EXPECT_EQ(SearchIds(db.get(), EmailQuery({u"subject:invoice"}), 0, 60), "6");
    // A 256th expiry generation is not a current row.
    ViewCacheTest::Exec(db.get(), "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS, DATECREATED) "
                                  "VALUES (8, 5, 4294967296, 100);");
    // 4294967296 is 2^32, and shifted right by 24 bits it is 256. A check of only eight of those
    // bits would read 0 and list row 8 as current; comparing the whole shifted value keeps it out.
    EXPECT_EQ(SearchIds(db.get(), nullptr, 0, -1), "1,2,3,5,7");
}

// User text reaches the statement only as bound values: what it holds never changes the text.
TEST(EmailSearchQuery, ValuesNeverChangeTheStatement)
{
    // Quotes, wildcards, comment marks, full-text operators and a NUL character. The string with
    // the NUL is built with its length of 3, because a constructor without a length would stop
    // after "a".
    const std::u16string hostile[] = {u"x'y", u"x\"y", u"100%", u"a_b", u"a;b", u"a -- b", std::u16string(u"a\0b", 3),
                                      u"') OR 1=1 --", u"(", u"NEAR"};
    // The keywords whose value is bound. Dates and sizes are not among them, as their parsed
    // numbers are written into the statement itself.
    const K keywords[] = {K::From, K::To, K::Cc, K::Bcc, K::List, K::Subject, K::Text, K::AttachmentName,
                          K::AttachmentType};
    VelmoorTest::TempDir dir;
    auto db = OpenCorpus((dir / "cache.db").string());
    for (K keyword : keywords) {
        SearchParameters plainParameters;
        // The statement for the harmless value "x" is the pattern that each difficult value has to
        // reproduce exactly.
        const std::string plain = *BuildEmailSearchQuery(Term(keyword, u"x"), true, plainParameters, {});
        for (const auto& value : hostile) {
            SearchParameters parameters;
            EXPECT_EQ(*BuildEmailSearchQuery(Term(keyword, value), true, parameters, {}), plain);
            EXPECT_EQ(parameters.size(), plainParameters.size());
            // rfind with position 0 tests only whether the result starts with "ERROR". The run is
            // needed because a badly quoted MATCH value fails only when SQLite evaluates it, even
            // though the statement text is the same.
            EXPECT_NE(SearchIds(db.get(), Term(keyword, value)).rfind("ERROR", 0), 0u)
                << static_cast<int>(keyword) << " " << DraveneStringUtilities::WideToUTF8(value);
        }
    }
}

TEST(SearchValues, SizesAndYes)
{
    // A unit counts only directly after the digits: "10 mb" gives 10 and "1.5mb" gives 1, because
    // reading stops at the space or the point. Text without leading digits, and a negative number,
    // give no size. Results too large are held at INT64_MAX; 8388607t is the largest whole number
    // of t that fits, since 8388608 * 2^40 would be 2^63.
    const std::pair<std::u16string, std::optional<int64_t>> sizes[] = {
        {u"10", 10},
        {u"10k", 10240},
        {u"100kb", 102400},
        {u" 1M ", 1048576},
        {u"10 mb", 10},
        {u"2G", 2147483648LL},
        {u"3t", 3LL << 40},
        {u"1.5mb", 1},
        {u"mb", std::nullopt},
        {u"", std::nullopt},
        {u"-5", std::nullopt},
        {u"99999999999999999999999", INT64_MAX},
        {u"9000000t", INT64_MAX},
        {u"8388607t", 8388607LL << 40},
    };
    for (const auto& [text, bytes] : sizes)
        EXPECT_EQ(ParseSizeValue(text), bytes) << DraveneStringUtilities::WideToUTF8(text);
    for (const auto* yes : {u"1", u"T", u"Y", u"t", u"yes", u"true"})
        EXPECT_TRUE(IsYesValue(yes));
    // Spaces are not trimmed here, unlike around sizes, so " yes" counts as no. An empty value is
    // also no.
    for (const auto* no : {u"", u"no", u"0", u"false", u" yes", u"N"})
        EXPECT_FALSE(IsYesValue(no));
}

// Long typed queries still make statements that SQLite can parse: chains of one operator are flat.
TEST(EmailSearchQuery, LongQueriesPrepare)
{
    VelmoorTest::TempDir dir;
    auto db = OpenCorpus((dir / "cache.db").string());
    std::vector<std::u16string> words;
    for (int i = 0; i < 60; ++i)
        words.push_back(i % 2 ? u"invoice" : u"march");
    // Words typed one after another all have to match. Each bare word is itself an OR that binds
    // five values, so the 60 words make a statement with 300 of them.
    EXPECT_EQ(SearchIds(db.get(), EmailQuery(words)), "1");
    std::vector<std::u16string> alternatives;
    for (int i = 0; i < 60; ++i) {
        // The operator goes between terms only, giving 60 terms and 59 ORs. No message comes from
        // "nobody", so the result is that of to:bob alone.
        if (i)
            alternatives.push_back(u"operator:OR");
        alternatives.push_back(i % 2 ? u"from:nobody" : u"to:bob");
    }
    EXPECT_EQ(SearchIds(db.get(), EmailQuery(alternatives)), "1");
    // Parentheses nested ten deep, AND and OR taking turns.
    std::vector<std::u16string> nested;
    for (int level = 0; level < 10; ++level) {
        // Level 0 adds "list:anna AND (", level 1 "from:anna OR (", and so on in turn. Because the
        // operator changes at each level, the chains cannot be merged into one flat list, and the
        // SQL has to nest as deeply as the query.
        nested.push_back(level % 2 ? u"from:anna" : u"list:anna");
        nested.push_back(level % 2 ? u"operator:OR" : u"operator:AND");
        nested.push_back(u"operator:(");
    }
    nested.push_back(u"subject:invoice");
    // Asks only that SQLite reports no error at this depth, not for particular ids.
    EXPECT_NE(SearchIds(db.get(), EmailQuery(nested)).rfind("ERROR", 0), 0u);
}
