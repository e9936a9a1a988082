#include "search/EmailSearchQuery.h"

#include <algorithm>
#include <limits>

#include "search/SearchValues.h"
#include "search/query/FullTextMatchValue.h"
#include "search/query/QueryExpressionBuilder.h"
#include "search/query/QueryText.h"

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

std::string Placeholder(const SearchParameters& parameters, size_t offset)
{
    return "?" + std::to_string(parameters.size() + offset);
}

std::string Number(int64_t value)
{
    return std::to_string(value);
}

std::string BuildRecipientTermSQL(const QueryExpression& node, SearchParameters& parameters)
{
    std::string sql =
        "SELECT DISTINCT rcp_sq.MESSAGEID FROM MessageRecipients AS rcp_sq, AddressEntities AS ae_sq ON "
        "ae_sq.ROWID = rcp_sq.RECIPIENTID AND (ae_sq.NAME like " +
        Placeholder(parameters, 1) + " OR ae_sq.EMAIL like " + Placeholder(parameters, 2) + ")";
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
    const std::u16string pattern = u"%" + node.value + u"%";
    parameters.push_back(pattern);
    parameters.push_back(pattern);
    return sql;
}

std::string BuildMatchTermSQL(const QueryExpression& node, SearchParameters& parameters)
{
    std::string sql = node.keyword == QueryKeyword::Subject
                          ? "SELECT ROWID FROM Conversation as con_sq WHERE con_sq.SUBJECT MATCH "
                          : "SELECT ROWID FROM MessageContent as mc_sq WHERE mc_sq.TEXT MATCH ";
    sql += Placeholder(parameters, 1);
    parameters.push_back(node.exactPhrase ? QuoteFullTextPhrases(node.value, true) : FullTextMatchValue(node.value));
    return sql;
}

std::string BuildDateTermSQL(const QueryExpression& node)
{
    const std::optional<int64_t> day = ParseWholeNumber(node.value);
    if (!day)
        return std::string(kMessages) + kNothing;
    const int64_t n = *day;
    switch (node.keyword) {
    case QueryKeyword::Date: {
        const int64_t end = n > std::numeric_limits<int64_t>::max() - 86400 ? std::numeric_limits<int64_t>::max()
                                                                           : n + 86400;
        return std::string(kMessages) + "md_sq.DATESENT  >= " + Number(n) + " AND md_sq.DATESENT < " + Number(end);
    }
    case QueryKeyword::Before:
        return std::string(kMessages) + "md_sq.DATESENT < " + Number(n);
    default:
        return std::string(kMessages) + "md_sq.DATESENT  >= " + Number(n);
    }
}

std::string BuildAttachmentTermSQL(const QueryExpression& node, SearchParameters& parameters)
{
    switch (node.keyword) {
    case QueryKeyword::Attachment:
        return kAttachments;
    case QueryKeyword::AttachmentName:
    case QueryKeyword::AttachmentType: {
        const bool byName = node.keyword == QueryKeyword::AttachmentName;
        std::string sql = "SELECT DISTINCT ma_sq.MESSAGEID FROM ";
        sql += byName ? "(SELECT ROWID FROM AttachmentNames AS an_sq WHERE an_sq.FILENAME like "
                      : "(SELECT ROWID FROM AttachmentNames AS an_sq WHERE an_sq.EXTENSION = ";
        sql += Placeholder(parameters, 1);
        sql += ") AS an_ssq LEFT JOIN MessageAttachments AS ma_sq ON an_ssq.ROWID = ma_sq.ATTACHMENTID";
        parameters.push_back(byName ? u"%" + node.value + u"%" : node.value);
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
std::string BuildExpressionAt(const QueryExpressionPtr& node, SearchParameters& parameters, int depth);

bool AppendChainPart(const QueryExpressionPtr& child, QueryOperator op, SearchParameters& parameters, int depth,
                     std::string& text)
{
    const bool compound = child->op == QueryOperator::And || child->op == QueryOperator::Or;
    if (compound && child->op == op) {
        if (depth > kMaxQueryTreeDepth || child->children.size() != 2 || !child->children[0] || !child->children[1])
            return false;
        return AppendChainPart(child->children[0], op, parameters, depth + 1, text) &&
               AppendChainPart(child->children[1], op, parameters, depth + 1, text);
    }
    const std::string part = BuildExpressionAt(child, parameters, depth + 1);
    if (part.empty())
        return false;
    if (!text.empty())
        text += op == QueryOperator::And ? " INTERSECT " : " UNION ";
    text += compound ? "SELECT * FROM (" + part + ")" : part;
    return true;
}

std::string BuildExpressionAt(const QueryExpressionPtr& node, SearchParameters& parameters, int depth)
{
    if (!node || depth > kMaxQueryTreeDepth)
        return {};
    if (node->op == QueryOperator::None)
        return BuildEmailTermSQL(*node, parameters);
    if (node->op != QueryOperator::And && node->op != QueryOperator::Or)
        return {};
    // A failed part must not leave its values behind for the statement that is never run.
    const size_t mark = parameters.size();
    std::string text;
    if (!AppendChainPart(node, node->op, parameters, depth, text)) {
        parameters.resize(mark);
        return {};
    }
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
        const std::string where = BuildEmailExpressionSQL(expression, parameters);
        if (where.empty())
            return std::nullopt;
        sql += "WHERE detail.ROWID IN (" + where + ")";
    }
    return sql;
}

}  // namespace DraveneMIMEEngineCommon
