#include "search/EmailSearchQuery.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/sqlite/SQLiteLikePattern.h"
#include "search/SearchValues.h"
#include "search/query/FullTextMatchValue.h"
#include "search/query/FullTextWords.h"
#include "search/query/QueryExpressionBuilder.h"
#include "search/query/QueryText.h"
#include "search/query/QueryVocabulary.h"

namespace DraveneMIMEEngineCommon {

namespace EmailSearchSQL {

const char* const kIdsOnlyBase = "SELECT DISTINCT detail.ROWID,detail.FOLDERID AS FOLDERROWID ";
const char* const kHasAttachmentsColumn = ",(detail.FLAGS & 0X1) AS HASATTACHMENTS ";
const char* const kFrom = "FROM MessageDetailsV1 AS detail ";
const char* const kSenderJoin =
    "LEFT JOIN MessageRecipients AS fr ON fr.MESSAGEID = detail.ROWID AND fr.RECIPIENTTYPE=0 "
    "LEFT JOIN AddressEntities AS ae ON ae.ROWID = fr.RECIPIENTID ";
const char* const kFullBase =
    "SELECT DISTINCT detail.ROWID,detail.FOLDERID AS FOLDERROWID,ae.NAME AS NAME, ae.EMAIL AS EMAIL,"
    "detail.SUBJECT AS SUBJECT,detail.DATESENT AS DATE,detail.BACKUPASSETTRACKID AS BACKUPASSETTRACKID,"
    "detail.SOURCEASSETTRACKID AS SOURCEASSETTRACKID,detail.FLAGS AS FLAGS,(detail.FLAGS & 0X1) AS HASATTACHMENTS,"
    "detail.SIZE AS SIZE FROM MessageDetailsV1 AS detail "
    "LEFT JOIN MessageRecipients AS fr ON fr.MESSAGEID = detail.ROWID AND fr.RECIPIENTTYPE=0 "
    "LEFT JOIN AddressEntities AS ae ON ae.ROWID = fr.RECIPIENTID ";

const char* const kMessages = "SELECT md_sq.ROWID FROM MessageDetailsV1 as md_sq WHERE ";
const char* const kSizes = "SELECT ms_sq.ROWID FROM MessageDetailsV1 as ms_sq WHERE ";
const char* const kAttachments = "SELECT DISTINCT ma_sq.MESSAGEID FROM MessageAttachments AS ma_sq";
// A term whose value cannot be read selects nothing of its own; the rest of the query still counts.
const char* const kNothing = "0";
const char* const kUnion = " UNION ";
// For the OR chain that is the whole list of "detail.ROWID IN (...)": the list keeps each row id
// once however often it is added, so the parts go into it directly instead of first into a
// union's own sorted table, which the list then copies (two b-tree inserts per found row).
const char* const kUnionIntoSet = " UNION ALL ";

std::string Placeholder(const SearchParameters& parameters, size_t offset)
{
    return "?" + std::to_string(parameters.size() + offset);
}

std::string Number(int64_t value)
{
    return std::to_string(value);
}

// The addresses are matched first and their recipient rows found through the RECIPIENTID index:
// as a join, SQLite walks every recipient row and runs the (ICU) LIKE pair once per row, although
// far fewer addresses than recipient rows exist. ae_sq.ROWID is the address table's key, so the
// sub-select selects exactly the recipient rows the join would.
std::string BuildRecipientTermSQL(const QueryExpression& node, SearchParameters& parameters)
{
    std::string sql =
        "SELECT DISTINCT rcp_sq.MESSAGEID FROM MessageRecipients AS rcp_sq WHERE rcp_sq.RECIPIENTID IN (SELECT "
        "ae_sq.ROWID FROM AddressEntities AS ae_sq WHERE ae_sq.NAME like " +
        Placeholder(parameters, 1) + " ESCAPE '\\' OR ae_sq.EMAIL like " + Placeholder(parameters, 2) +
        " ESCAPE '\\')";
    switch (node.keyword) {
    case QueryKeyword::From:
        sql += " AND (rcp_sq.RECIPIENTTYPE=0 OR rcp_sq.RECIPIENTTYPE=1)";
        break;
    case QueryKeyword::To:
        sql += " AND rcp_sq.RECIPIENTTYPE=2";
        break;
    case QueryKeyword::Cc:
        sql += " AND rcp_sq.RECIPIENTTYPE=3";
        break;
    case QueryKeyword::Bcc:
        sql += " AND rcp_sq.RECIPIENTTYPE=4";
        break;
    default:
        break;
    }
    const std::u16string pattern = DraveneCommon::ContainsLikePattern(node.value);
    parameters.push_back(pattern);
    parameters.push_back(pattern);
    return sql;
}

// Both full-text tables have one column, so matching the table's own hidden column selects the
// rows that matching that column does; a column match makes SQLite filter every position list of
// the term by column on the way, which over large bodies is a good part of the search.
std::string BuildMatchTermSQL(const QueryExpression& node, SearchParameters& parameters)
{
    std::string sql = node.keyword == QueryKeyword::Subject
                          ? "SELECT ROWID FROM Conversation as con_sq WHERE con_sq.Conversation MATCH "
                          : "SELECT ROWID FROM MessageContent as mc_sq WHERE mc_sq.MessageContent MATCH ";
    sql += Placeholder(parameters, 1);
    parameters.push_back(FullTextSearchValue(node.value, node.exactPhrase));
    return sql;
}

// The sent dates a date term selects: from <= DATESENT < to, an absent end left open.
struct SentDateRange {
    std::optional<int64_t> from;
    std::optional<int64_t> to;
};

// Nothing when the value is not a whole number.
std::optional<SentDateRange> ReadSentDateRange(const QueryExpression& node)
{
    const std::optional<int64_t> day = ParseWholeNumber(node.value);
    if (!day)
        return std::nullopt;
    const int64_t n = *day;
    switch (node.keyword) {
    case QueryKeyword::Date:
        return SentDateRange {n, n > std::numeric_limits<int64_t>::max() - 86400 ? std::numeric_limits<int64_t>::max()
                                                                                : n + 86400};
    case QueryKeyword::Before:
        return SentDateRange {std::nullopt, n};
    default:
        return SentDateRange {n, std::nullopt};
    }
}

std::string SentDateRangeSQL(const SentDateRange& range)
{
    std::string sql = kMessages;
    if (range.from)
        sql += "md_sq.DATESENT  >= " + Number(*range.from);
    if (range.from && range.to)
        sql += " AND ";
    if (range.to)
        sql += "md_sq.DATESENT < " + Number(*range.to);
    return sql;
}

bool IsReadableDateTerm(const QueryExpressionPtr& node)
{
    return node && node->op == QueryOperator::None && IsDateKeyword(node->keyword) && ReadSentDateRange(*node);
}

std::string BuildDateTermSQL(const QueryExpression& node)
{
    const std::optional<SentDateRange> range = ReadSentDateRange(node);
    return range ? SentDateRangeSQL(*range) : std::string(kMessages) + kNothing;
}

std::string BuildAttachmentTermSQL(const QueryExpression& node, SearchParameters& parameters)
{
    switch (node.keyword) {
    case QueryKeyword::Attachment:
        return kAttachments;
    // The attachment rows are probed against the matching names: MessageAttachments has no index on
    // ATTACHMENTID, so joining it to the names made SQLite build one over the whole table for every
    // search. A name no message uses gave the join a NULL row id, which selects no message.
    case QueryKeyword::AttachmentName:
    case QueryKeyword::AttachmentType: {
        const bool byName = node.keyword == QueryKeyword::AttachmentName;
        std::string sql = "SELECT DISTINCT ma_sq.MESSAGEID FROM MessageAttachments AS ma_sq WHERE ma_sq.ATTACHMENTID IN ";
        sql += byName ? "(SELECT an_sq.ROWID FROM AttachmentNames AS an_sq WHERE an_sq.FILENAME like "
                      : "(SELECT an_sq.ROWID FROM AttachmentNames AS an_sq WHERE an_sq.EXTENSION = ";
        sql += Placeholder(parameters, 1);
        sql += byName ? " ESCAPE '\\')" : ")";
        parameters.push_back(byName ? DraveneCommon::ContainsLikePattern(node.value) : node.value);
        return sql;
    }
    default:
        if (IsYesValue(node.value))
            return kAttachments;
        return std::string("SELECT DISTINCT ha_md.ROWID FROM MessageDetailsV1 AS ha_md WHERE ha_md.ROWID NOT IN (") +
               kAttachments + ")";
    }
}

std::string BuildSizeTermSQL(const QueryExpression& node)
{
    const std::optional<int64_t> size = ParseSizeValue(node.value);
    if (!size)
        return std::string(kSizes) + kNothing;
    return std::string(kSizes) + (node.keyword == QueryKeyword::Larger ? "ms_sq.SIZE  >= " : "ms_sq.SIZE < ") +
           Number(*size);
}

// Chains of one operator are written flat ("a INTERSECT b INTERSECT c"): SQLite's compound
// operators group from the left, so the rows are those of the nested form, while each nesting
// costs the statement parser stack and a dozen nested terms would no longer prepare. Only a child
// of the other operator is wrapped. Values are appended in text order.
std::string BuildExpressionAt(const QueryExpressionPtr& node, SearchParameters& parameters, int depth,
                              const char* joinOr = kUnion);

// The operands of a chain of one operator, in text order, each with its depth in the tree.
bool CollectChainOperands(const QueryExpressionPtr& child, QueryOperator op, int depth,
                          std::vector<std::pair<QueryExpressionPtr, int>>& operands)
{
    const bool compound = child->op == QueryOperator::And || child->op == QueryOperator::Or;
    if (compound && child->op == op) {
        if (depth > kMaxQueryTreeDepth || child->children.size() != 2 || !child->children[0] || !child->children[1])
            return false;
        return CollectChainOperands(child->children[0], op, depth + 1, operands) &&
               CollectChainOperands(child->children[1], op, depth + 1, operands);
    }
    operands.emplace_back(child, depth);
    return true;
}

// joinOr: what joins the parts of an OR chain.
void AppendChainText(const std::string& part, bool compound, QueryOperator op, const char* joinOr, std::string& text)
{
    if (!text.empty())
        text += op == QueryOperator::And ? " INTERSECT " : joinOr;
    text += compound ? "SELECT * FROM (" + part + ")" : part;
}

// The IN list is a b-tree: row ids that arrive in ascending order are appended at its end, while
// ids that fall among those already there each need a descent from its root. A body-text look-up
// yields its ids in ascending order and usually the most of them (every message has a body; a
// bare word searches it), so in the chain that fills the list it goes first. The rows are the
// same in any order; placeholders are numbered as the terms stand in the query, so moving a
// part's text changes no value.
bool IsBodyTextIntoSet(const QueryExpression& operand, QueryOperator op, const char* joinOr)
{
    return op == QueryOperator::Or && joinOr == kUnionIntoSet && operand.op == QueryOperator::None &&
           operand.keyword == QueryKeyword::Text;
}

// The readable date terms of an AND chain are one range, written where the first of them stands:
// two open-ended terms ("after:x AND before:y") would each select a large part of the table and
// INTERSECT would then sort both halves, where one range over the same column of the same rows
// selects the same messages in one pass over the folder-and-date index. Date terms bind no
// values, so the others keep their placeholder numbers.
std::string BuildChainText(const std::vector<std::pair<QueryExpressionPtr, int>>& operands, QueryOperator op,
                           const char* joinOr, SearchParameters& parameters)
{
    std::optional<SentDateRange> dates;
    if (op == QueryOperator::And) {
        for (const auto& [operand, depth] : operands) {
            if (!IsReadableDateTerm(operand))
                continue;
            const SentDateRange range = *ReadSentDateRange(*operand);
            if (!dates) {
                dates = range;
                continue;
            }
            if (range.from)
                dates->from = dates->from ? std::max(*dates->from, *range.from) : *range.from;
            if (range.to)
                dates->to = dates->to ? std::min(*dates->to, *range.to) : *range.to;
        }
    }
    std::string text;
    // Body-text parts of the chain that fills the IN list, written before the others.
    std::string bodyText;
    bool datesWritten = false;
    for (const auto& [operand, depth] : operands) {
        if (dates && IsReadableDateTerm(operand)) {
            if (!datesWritten)
                AppendChainText(SentDateRangeSQL(*dates), false, op, joinOr, text);
            datesWritten = true;
            continue;
        }
        const std::string part = BuildExpressionAt(operand, parameters, depth + 1);
        if (part.empty())
            return {};
        const bool compound = operand->op == QueryOperator::And || operand->op == QueryOperator::Or;
        AppendChainText(part, compound, op, joinOr, IsBodyTextIntoSet(*operand, op, joinOr) ? bodyText : text);
    }
    if (bodyText.empty())
        return text;
    if (!text.empty())
        bodyText += joinOr;
    return bodyText + text;
}

std::string BuildExpressionAt(const QueryExpressionPtr& node, SearchParameters& parameters, int depth,
                              const char* joinOr)
{
    if (!node || depth > kMaxQueryTreeDepth)
        return {};
    if (node->op == QueryOperator::None)
        return BuildEmailTermSQL(*node, parameters);
    if (node->op != QueryOperator::And && node->op != QueryOperator::Or)
        return {};
    // A failed part must not leave its values behind for the statement that is never run.
    const size_t mark = parameters.size();
    std::vector<std::pair<QueryExpressionPtr, int>> operands;
    std::string text;
    if (CollectChainOperands(node, node->op, depth, operands))
        text = BuildChainText(operands, node->op, joinOr, parameters);
    if (text.empty())
        parameters.resize(mark);
    return text;
}

}  // namespace EmailSearchSQL

std::string BuildEmailTermSQL(const QueryExpression& node, SearchParameters& parameters)
{
    using namespace EmailSearchSQL;
    switch (node.keyword) {
    case QueryKeyword::From:
    case QueryKeyword::To:
    case QueryKeyword::Cc:
    case QueryKeyword::Bcc:
    case QueryKeyword::List:
        return BuildRecipientTermSQL(node, parameters);
    case QueryKeyword::Subject:
    case QueryKeyword::Text:
        return BuildMatchTermSQL(node, parameters);
    case QueryKeyword::Date:
    case QueryKeyword::Before:
    case QueryKeyword::After:
        return BuildDateTermSQL(node);
    case QueryKeyword::Attachment:
    case QueryKeyword::AttachmentName:
    case QueryKeyword::AttachmentType:
    case QueryKeyword::HasAttachment:
        return BuildAttachmentTermSQL(node, parameters);
    case QueryKeyword::Larger:
    case QueryKeyword::Smaller:
        return BuildSizeTermSQL(node);
    default:
        return {};
    }
}

std::string BuildEmailExpressionSQL(const QueryExpressionPtr& node, SearchParameters& parameters)
{
    return EmailSearchSQL::BuildExpressionAt(node, parameters, 0);
}

std::optional<std::string> BuildEmailSearchQuery(const QueryExpressionPtr& expression, bool idsOnly,
                                                 SearchParameters& parameters, const FinderSortKeys& sortKeys)
{
    using namespace EmailSearchSQL;
    auto sortsBy = [&sortKeys](DatabaseColumns column) {
        return std::any_of(sortKeys.begin(), sortKeys.end(),
                           [column](const FinderSortKey& key) { return key.column == column; });
    };
    std::string sql;
    if (idsOnly) {
        sql = kIdsOnlyBase;
        if (sortsBy(DatabaseColumns::HasAttachments))
            sql += kHasAttachmentsColumn;
        sql += kFrom;
        if (sortsBy(DatabaseColumns::Name))
            sql += kSenderJoin;
    } else {
        sql = kFullBase;
    }
    if (expression) {
        const std::string where = BuildExpressionAt(expression, parameters, 0, kUnionIntoSet);
        if (where.empty())
            return std::nullopt;
        sql += "WHERE detail.ROWID IN (" + where + ")";
    }
    return sql;
}

}  // namespace DraveneMIMEEngineCommon
