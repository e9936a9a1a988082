/*
 * Turns a parsed query tree into the SQL that searches contacts or calendar entries in the view
 * cache. Each operand becomes a subquery yielding ROWIDs, AND and OR join these as set operations,
 * and the result limits the outer select. Search values do not enter the text: they go into the
 * bind list, and value i of the list, counted from 0, belongs to placeholder ?i+1. When the tree
 * gives no usable condition, hasCondition is false and the statement selects every row, so the
 * caller must look at it before running the query.
 */
#include "stores/viewcache/cardsearch/CardSearchSQL.h"

#include "search/query/FullTextMatchValue.h"

namespace DraveneMIMEEngineCommon {

namespace CardSearchText {

constexpr const char* kContactIdsSelect =
    "SELECT detail.ROWID AS ROWID, detail.FOLDERID AS FOLDERROWID FROM ContactDetailsV1 AS detail ";
constexpr const char* kContactFullSelect =
    "SELECT\t\tdetail.ROWID AS ROWID,\t\tdetail.FOLDERID AS FOLDERROWID,\t\tdetail.CONTACTNAME AS NAME,"
    "\t\tdetail.DISPLAYDETAILS AS DISPLAYDETAILS,\t\tdetail.BACKUPASSETTRACKID AS BACKUPASSETTRACKID,"
    "\t\tdetail.SOURCEASSETTRACKID AS SOURCEASSETTRACKID,\t\tdetail.SIZE AS SIZE,\t\tdetail.FLAGS AS FLAGS"
    "\t\tFROM\t\tContactDetailsV1 AS detail ";
constexpr const char* kCalendarIdsColumns = "detail.ROWID AS ROWID,\t\tdetail.FOLDERID AS FOLDERROWID";
constexpr const char* kCalendarFullColumns =
    "detail.ROWID AS ROWID,\t\tdetail.FOLDERID AS FOLDERROWID,\t\tae.NAME AS NAME,\t\tsumry.SUMMARY AS SUBJECT,"
    "\t\tdetail.STARTDATE AS DATE,\t\tdetail.BACKUPASSETTRACKID AS BACKUPASSETTRACKID,"
    "\t\tdetail.SOURCEASSETTRACKID AS SOURCEASSETTRACKID,\t\tdetail.RECURRENCETYPE AS RECURRENCETYPE,"
    "\t\tdetail.SIZE AS SIZE,\t\tdetail.FLAGS AS FLAGS";
// The left joins keep events that have no organizer or no summary. For the same reason
// ATTENDEETYPE=0 stands in the join condition: in a WHERE it would remove events without an
// organizer.
constexpr const char* kCalendarFrom =
    "\t\tFROM CalendarDetailsV1 AS detail"
    "\t\tLEFT JOIN CalendarAttendees AS atnd ON atnd.EVENTID = detail.ROWID AND atnd.ATTENDEETYPE=0"
    "\t\tLEFT JOIN AddressEntities AS ae ON ae.ROWID = atnd.ATTENDEEID"
    "\t\tLEFT JOIN CalendarSummary AS sumry ON sumry.ROWID = detail.ROWID ";

// The placeholder of the value appended next.
std::string NextPlaceholder(const SearchBindList& binds)
{
    return "?" + std::to_string(binds.size() + 1);
}

// The placeholder is taken before the value is added: with two values in the list it is ?3, and
// the value becomes the third.
std::string AppendBind(SearchBindList& binds, std::u16string value)
{
    std::string placeholder = NextPlaceholder(binds);
    binds.push_back(std::move(value));
    return placeholder;
}

using PredicateBuilder = std::string (*)(const QueryExpression&, SearchBindList&);

// Works from the leaves up and returns an empty string for anything it cannot express. That
// emptiness passes up through every parent, so one unsupported keyword leaves the whole query
// without a condition.
std::string BuildNodeSQL(const std::shared_ptr<QueryExpression>& node, SearchBindList& binds,
                         PredicateBuilder predicate)
{
    if (!node)
        return {};
    if (node->IsOperand())
        return predicate(*node, binds);
    if ((node->op != QueryOperator::And && node->op != QueryOperator::Or) || node->children.size() != 2 ||
        !node->children[0] || !node->children[1])
        return {};
    // The children in their stored order (the grammar stores the right-hand operand first); the
    // values are appended in the order of the text. INTERSECT and UNION do not depend on it.
    std::string parts[2];
    const size_t bindsBefore = binds.size();
    for (int i = 0; i < 2; ++i) {
        const auto& child = node->children[i];
        std::string text = BuildNodeSQL(child, binds, predicate);
        if (text.empty()) {
            // A side without a condition would leave "INTERSECT" dangling: the node gives nothing,
            // and the values its other side appended are taken back.
            binds.resize(bindsBefore);
            return {};
        }
        // SQLite gives INTERSECT and UNION the same rank and groups them from the left, so A
        // INTERSECT B UNION C would mean (A INTERSECT B) UNION C. A nested node is wrapped in its
        // own select to keep the grouping of the tree: A INTERSECT SELECT * FROM (B UNION C).
        parts[i] = child->IsOperand() ? std::move(text) : "\nSELECT * FROM (" + text + ")\n";
    }
    const char* joint = node->op == QueryOperator::And ? "\nINTERSECT\n" : "\nUNION\n";
    return parts[0] + joint + parts[1];
}

std::string BuildStatement(std::string select, const std::string& subQuery, bool& hasCondition)
{
    hasCondition = !subQuery.empty();
    if (hasCondition)
        select += "WHERE detail.ROWID IN (" + subQuery + ")";
    return select;
}

}  // namespace CardSearchText

std::string BuildContactTextMatchSQL(const QueryExpression& predicate, SearchBindList& binds)
{
    return "\nSELECT ROWID FROM ContactContent WHERE TEXT MATCH " +
           CardSearchText::AppendBind(binds, QuoteFullTextPhrases(predicate.value, predicate.exactPhrase, true)) + "\n";
}

// ESCAPE names the backslash, so that a % or _ preceded by one in the bound pattern is matched as
// a plain character.
std::string BuildContactNameLikeSQL(const QueryExpression& predicate, SearchBindList& binds)
{
    return "\nSELECT ROWID FROM ContactDetailsV1 WHERE CONTACTNAME LIKE " +
           CardSearchText::AppendBind(binds, ContainsLikePattern(predicate.value)) + " ESCAPE '\\'\n";
}

// Table and column are pasted into the text, as SQL has no placeholders for names; callers pass
// fixed ones.
std::string BuildCalendarTextMatchSQL(const QueryExpression& predicate, const char* table, const char* column,
                                      SearchBindList& binds)
{
    return std::string("\nSELECT ROWID FROM ") + table + " WHERE " + column + " MATCH " +
           CardSearchText::AppendBind(binds, QuoteFullTextPhrases(predicate.value, predicate.exactPhrase, true)) + "\n";
}

// The pattern is appended twice, once for the name and once for the address: from an empty list
// these are ?1 and ?2, and the next predicate starts at ?3. DISTINCT lists an event once even if
// several of its attendees match.
std::string BuildAttendeeLikeSQL(const QueryExpression& predicate, bool organizerOnly, SearchBindList& binds)
{
    const std::u16string pattern = ContainsLikePattern(predicate.value);
    const std::string name = CardSearchText::AppendBind(binds, pattern);
    const std::string email = CardSearchText::AppendBind(binds, pattern);
    return "\nSELECT DISTINCT atnd.EVENTID FROM CalendarAttendees AS atnd,\t\t\t\t\t AddressEntities AS aent ON "
           "aent.ROWID = atnd.ATTENDEEID AND (aent.NAME like " +
           name + " ESCAPE '\\' OR aent.EMAIL like " + email + " ESCAPE '\\')" +
           (organizerOnly ? " AND atnd.ATTENDEETYPE=0" : " AND (atnd.ATTENDEETYPE=0 OR  atnd.ATTENDEETYPE=1)") + "\n";
}

// Only text and name apply to contacts; any other keyword gives an empty string.
std::string BuildContactPredicateSQL(const QueryExpression& predicate, SearchBindList& binds)
{
    switch (predicate.keyword) {
    case QueryKeyword::Text:
        return BuildContactTextMatchSQL(predicate, binds);
    case QueryKeyword::Name:
        return BuildContactNameLikeSQL(predicate, binds);
    default:
        return {};
    }
}

std::string BuildCalendarPredicateSQL(const QueryExpression& predicate, SearchBindList& binds)
{
    switch (predicate.keyword) {
    case QueryKeyword::Subject:
        return BuildCalendarTextMatchSQL(predicate, "CalendarSummary", "SUMMARY", binds);
    case QueryKeyword::Text:
        return BuildCalendarTextMatchSQL(predicate, "CalendarContent", "TEXT", binds);
    // Searches the organizer alone, while Attendee below accepts types 0 and 1 and so finds the
    // organizer as well.
    case QueryKeyword::From:
        return BuildAttendeeLikeSQL(predicate, true, binds);
    case QueryKeyword::Attendee:
        return BuildAttendeeLikeSQL(predicate, false, binds);
    default:
        return {};
    }
}

std::string BuildContactQuerySQL(const std::shared_ptr<QueryExpression>& node, SearchBindList& binds)
{
    return CardSearchText::BuildNodeSQL(node, binds, BuildContactPredicateSQL);
}

std::string BuildCalendarQuerySQL(const std::shared_ptr<QueryExpression>& node, SearchBindList& binds)
{
    return CardSearchText::BuildNodeSQL(node, binds, BuildCalendarPredicateSQL);
}

std::string BuildContactSearchQuery(const std::shared_ptr<QueryExpression>& root, bool idsOnly,
                                    SearchBindList& binds, bool& hasCondition)
{
    using namespace CardSearchText;
    return BuildStatement(idsOnly ? kContactIdsSelect : kContactFullSelect, BuildContactQuerySQL(root, binds),
                          hasCondition);
}

std::string BuildCalendarSearchQuery(const std::shared_ptr<QueryExpression>& root, bool idsOnly,
                                     SearchBindList& binds, bool& hasCondition)
{
    using namespace CardSearchText;
    // DISTINCT is needed because the attendee join can repeat an event. It merges only equal rows:
    // an event with two differently named organizers appears once in the ids form, but twice in
    // the full form.
    const std::string select =
        std::string("SELECT DISTINCT\t\t") + (idsOnly ? kCalendarIdsColumns : kCalendarFullColumns) + kCalendarFrom;
    return BuildStatement(select, BuildCalendarQuerySQL(root, binds), hasCondition);
}

}  // namespace DraveneMIMEEngineCommon
