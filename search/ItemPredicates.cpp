/*
 * Turns a query tree into a function that tests one item without a database. BuildNode makes AllOf
 * and AnyOf from And and Or nodes and asks the kind's operand builder for the leaves; the
 * resulting functions own copies of the query values and do not need the tree afterwards. Costly
 * texts such as the whole message, the body or the card are computed at the first test that needs
 * them and kept in a cache that Wrap creates anew for each item. A part of the query that cannot
 * be evaluated becomes an empty function, and reaching it throws QueryNotEvaluable.
 */
#include "search/ItemPredicates.h"

#include <gmime/gmime.h>
#include <unicode/uchar.h>

#include <deque>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

#include "assets/cards/VCFToContactViewConverter.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/GMimeHandles.h"
#include "assets/mime/HeaderSeparator.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/PartContent.h"
#include "core/text/StringConversions.h"
#include "search/SearchValues.h"
#include "search/query/QueryExpressionBuilder.h"
#include "search/query/QueryText.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"
#include "streams/LockedData.h"
#include "streams/MimeLibrary.h"

namespace DraveneMIMEEngineCommon {

namespace ItemPredicateDetail {

template <class Item>
using Inner = InnerItemPredicate<Item>;

// The one place where an empty predicate is noticed. It throws instead of answering false, so that
// a query that cannot be evaluated is not mistaken for one without a match.
template <class Item>
bool Call(const Inner<Item>& predicate, const std::shared_ptr<Item>& item, const QueryFieldCachePtr& cache)
{
    if (!predicate)
        throw QueryNotEvaluable();
    return predicate(item, cache);
}

// Stops at the first false, so texts that only later operands need are not computed, and an empty
// function behind it does not throw.
template <class Item>
Inner<Item> AllOf(std::vector<Inner<Item>> predicates)
{
    return [predicates = std::move(predicates)](const std::shared_ptr<Item>& item, const QueryFieldCachePtr& cache) {
        for (const auto& predicate : predicates) {
            if (!Call(predicate, item, cache))
                return false;
        }
        return true;
    };
}

template <class Item>
Inner<Item> AnyOf(std::vector<Inner<Item>> predicates)
{
    return [predicates = std::move(predicates)](const std::shared_ptr<Item>& item, const QueryFieldCachePtr& cache) {
        for (const auto& predicate : predicates) {
            if (Call(predicate, item, cache))
                return true;
        }
        return false;
    };
}

// And/Or with nested nodes of the same operator flattened into one list, to any depth.
template <class Item, class BuildOperand>
Inner<Item> BuildNode(const QueryExpressionPtr& node, int depth, const BuildOperand& buildOperand)
{
    // Null here means not evaluable and throws when a test reaches it. Since nodes of the same
    // operator are flattened below, depth grows only where And and Or alternate, and a long chain
    // of one operator does not reach the limit.
    if (!node || depth > kMaxQueryTreeDepth)
        return nullptr;
    if (node->op == QueryOperator::None)
        return buildOperand(*node);
    if (node->op != QueryOperator::And && node->op != QueryOperator::Or)
        return nullptr;
    if (node->children.size() != 2 || !node->children[0] || !node->children[1])
        return nullptr;
    // Nested children go to the back of the queue, so the order can change: (a AND b) AND c gives
    // c, a, b. For operands that can be evaluated the answer is the same in any order; only the
    // work done before a decision differs.
    std::deque<QueryExpressionPtr> work(node->children.begin(), node->children.end());
    std::vector<Inner<Item>> predicates;
    while (!work.empty()) {
        QueryExpressionPtr child = work.front();
        work.pop_front();
        if (child && child->op == node->op) {
            for (const auto& grandchild : child->children)
                work.push_back(grandchild);
            continue;
        }
        predicates.push_back(BuildNode<Item>(child, depth + 1, buildOperand));
    }
    return node->op == QueryOperator::And ? AllOf<Item>(std::move(predicates)) : AnyOf<Item>(std::move(predicates));
}

template <class Item>
ItemPredicate<Item> Wrap(Inner<Item> inner)
{
    return [inner = std::move(inner)](const std::shared_ptr<Item>& item) {
        // The cache belongs to one item; reusing it for the next would test that item against the
        // former one's texts.
        auto cache = std::make_shared<QueryFieldCache>();
        return Call(inner, item, cache);
    };
}

// The field of `key`, computed by `compute` when absent; `compute` answers false when it has
// nothing to store (the field stays absent and a later test tries again).
template <class Compute>
const std::u16string* Field(const QueryFieldCachePtr& cache, QueryKeyword key, const Compute& compute)
{
    auto found = cache->find(key);
    if (found != cache->end())
        return &found->second;
    std::u16string value;
    if (!compute(value))
        return nullptr;
    return &cache->emplace(key, std::move(value)).first->second;
}

// A field that could not be computed matches nothing, not even an empty value.
bool FieldContains(const std::u16string* field, const std::u16string& value)
{
    return field != nullptr && QueryTextContains(*field, value);
}

std::u16string BytesText(const std::vector<uint8_t>& bytes)
{
    return DraveneStringUtilities::UTF8ToWide(std::string(bytes.begin(), bytes.end()));
}

// The message's bytes as RFC 822: kept ones when the item holds them, else its own EML writing.
std::shared_ptr<std::vector<uint8_t>> MessageBytes(const std::shared_ptr<IEmailAsset>& item)
{
    if (auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(item); eml && eml->GetContent() && !eml->GetContent()->empty())
        return eml->GetContent();
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    auto sink = std::make_shared<DVByteVectorData>(bytes);
    // Zero means success; a failed conversion gives null, so half-written bytes are not searched.
    if (item->ConvertToEML(sink, nullptr, nullptr) != 0)
        return nullptr;
    return bytes;
}

std::shared_ptr<GMimeMessage> ParsedMessage(const std::shared_ptr<IEmailAsset>& item)
{
    if (auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(item); eml && eml->GetMessage())
        return eml->GetMessage();
    auto bytes = MessageBytes(item);
    if (!bytes || bytes->empty())
        return nullptr;
    InitMimeLibrary();
    // Read as the e-mail item reads it: nesting past the bound stays one opaque part.
    GMimeStream* stream = CreateGMimeStreamOnData(std::make_shared<DVByteVectorData>(PreparedForParser(bytes)));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    auto message = AdoptGObject(g_mime_parser_construct_message(parser, nullptr));
    // The parser holds its own reference to the stream, so both are released here, and the message
    // lives on through its shared pointer.
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

bool ComputeWholeMessage(const std::shared_ptr<IEmailAsset>& item, std::u16string& out)
{
    auto bytes = MessageBytes(item);
    if (!bytes)
        return false;
    out = BytesText(*bytes);
    return !out.empty();
}

// Only the rich body is searched: a message without one, or whose rich body is not a GMimePart,
// gets no text field and does not match.
bool ComputeRichBodyText(const std::shared_ptr<IEmailAsset>& item, std::u16string& out)
{
    auto message = ParsedMessage(item);
    if (!message)
        return false;
    MessagePartSet parts = CollectMessageParts(message.get());
    if (!parts.richBody || !GMIME_IS_PART(parts.richBody.get()))
        return false;
    out = DraveneStringUtilities::UTF8ToWide(GetPartTextUTF8(GMIME_PART(parts.richBody.get()), false));
    return !out.empty();
}

QueryKeyword AddressKey(int kind)
{
    switch (kind) {
    case AddressFrom:
    case AddressSender:
        return QueryKeyword::From;
    case AddressTo:
        return QueryKeyword::To;
    case AddressCc:
        return QueryKeyword::Cc;
    case AddressBcc:
        return QueryKeyword::Bcc;
    default:
        return QueryKeyword::None;
    }
}

// Fills the address entries of every role asked for; from asks {0, 1}, the others {2, 3, 4}.
void LoadAddresses(const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr& cache, QueryKeyword keyword)
{
    // Any one key stands for its whole group, because the entries of a group are created together.
    if (cache->count(keyword))
        return;
    const std::set<int> kinds = keyword == QueryKeyword::From ? std::set<int> {AddressFrom, AddressSender}
                                                               : std::set<int> {AddressTo, AddressCc, AddressBcc};
    // Creates the entries even when the item has no such address, so that at() in the predicate
    // finds its key and the addresses are not fetched again.
    for (int kind : kinds)
        (*cache)[AddressKey(kind)];
    for (const auto& entry : item->GetAddresses(kinds)) {
        const QueryKeyword key = AddressKey(entry.kind);
        if (key != QueryKeyword::None && kinds.count(entry.kind))
            (*cache)[key] += entry.address + u", ";
    }
}

using EmailInner = Inner<IEmailAsset>;

EmailInner AddressPredicate(QueryKeyword keyword, std::u16string value)
{
    return [keyword, value = std::move(value)](const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr& cache) {
        LoadAddresses(item, cache, keyword);
        return FieldContains(&cache->at(keyword), value);
    };
}

// The names are joined into one text, and the test gets that text. The computation answers true in
// each case, so the pointer is not null here, and an item without attachments gives an empty text.
EmailInner AttachmentNamesPredicate(std::function<bool(const std::u16string&)> test)
{
    return [test = std::move(test)](const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr& cache) {
        const std::u16string* names = Field(cache, QueryKeyword::Attachment, [&item](std::u16string& out) {
            for (const auto& name : item->GetAttachmentNames())
                out += (out.empty() ? u"" : u", ") + name;
            return true;
        });
        return test(*names);
    };
}

EmailInner BuildEmailOperand(const QueryExpression& node)
{
    // Copied, because the returned functions outlive the node.
    const std::u16string v = node.value;
    switch (node.keyword) {
    case QueryKeyword::Everywhere:
        return [v](const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr& cache) {
            return FieldContains(Field(cache, QueryKeyword::Everywhere,
                                       [&item](std::u16string& out) { return ComputeWholeMessage(item, out); }),
                                 v);
        };
    case QueryKeyword::From:
    case QueryKeyword::To:
    case QueryKeyword::Cc:
    case QueryKeyword::Bcc:
        return AddressPredicate(node.keyword, v);
    case QueryKeyword::List:
        // To, Cc and Bcc share one fetch through the cache, so List asks the item for addresses at
        // most twice.
        return AnyOf<IEmailAsset>({AddressPredicate(QueryKeyword::From, v), AddressPredicate(QueryKeyword::To, v),
                                   AddressPredicate(QueryKeyword::Cc, v), AddressPredicate(QueryKeyword::Bcc, v)});
    case QueryKeyword::Subject:
        return [v](const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr& cache) {
            return FieldContains(Field(cache, QueryKeyword::Subject,
                                       [&item](std::u16string& out) {
                                           out = item->GetSubject();
                                           return true;
                                       }),
                                 v);
        };
    case QueryKeyword::Text:
        return [v](const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr& cache) {
            return FieldContains(Field(cache, QueryKeyword::Text,
                                       [&item](std::u16string& out) { return ComputeRichBodyText(item, out); }),
                                 v);
        };
    case QueryKeyword::Date:
    case QueryKeyword::Before:
    case QueryKeyword::After: {
        // Dates come from the parser as decimal seconds; any other value matches nothing.
        const std::optional<int64_t> n = ParseWholeNumber(v);
        const QueryKeyword keyword = node.keyword;
        return [n, keyword](const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr& cache) {
            // The cache holds only text, so the received date is stored as decimal digits and read
            // back below. Date, Before and After share this entry.
            const std::u16string* text = Field(cache, QueryKeyword::Date, [&item](std::u16string& out) {
                out = DecimalText(item->GetReceivedDate());
                return true;
            });
            const std::optional<int64_t> date = ParseWholeNumber(*text);
            if (!n || !date)
                return false;
            if (keyword == QueryKeyword::Before)
                return *date < *n;
            if (keyword == QueryKeyword::After)
                return *date > *n;
            // Date covers 86400 seconds from the given one: the value 86400 matches 86400 up to
            // 172799. The end is capped at the largest number because the sum could overflow,
            // which is undefined for signed numbers. Before and After both leave out the given
            // second itself, so After 86400 first matches 86401.
            const int64_t end = *n > std::numeric_limits<int64_t>::max() - 86400 ? std::numeric_limits<int64_t>::max()
                                                                                 : *n + 86400;
            return *n <= *date && *date < end;
        };
    }
    case QueryKeyword::Attachment:
    case QueryKeyword::AttachmentName:
    case QueryKeyword::AttachmentType:
        // All three keywords search the joined names, so an AttachmentType of "pdf" is found in
        // "report.pdf" through the name.
        return AttachmentNamesPredicate([v](const std::u16string& names) { return QueryTextContains(names, v); });
    case QueryKeyword::HasAttachment: {
        const bool yes = IsYesValue(v);
        return AttachmentNamesPredicate([yes](const std::u16string& names) { return !names.empty() == yes; });
    }
    case QueryKeyword::Larger:
    case QueryKeyword::Smaller: {
        // Read once, when the query is built. A value that is no size makes both keywords match
        // nothing, rather than making Smaller match all items.
        const std::optional<int64_t> size = ParseSizeValue(v);
        const bool larger = node.keyword == QueryKeyword::Larger;
        return [size, larger](const std::shared_ptr<IEmailAsset>& item, const QueryFieldCachePtr&) {
            if (!size)
                return false;
            const uint64_t itemSize = item->GetSize();
            // Larger includes the limit and Smaller does not: for a limit of 1000, an item of size
            // 1000 is Larger and one of 999 is Smaller.
            const bool atLeast = itemSize >= static_cast<uint64_t>(*size);
            return larger ? atLeast : !atLeast;
        };
    }
    default:
        return nullptr;
    }
}

// The whole text a conversion writes, when it succeeds.
template <class Convert>
bool ConvertedText(const Convert& convert, std::u16string& out)
{
    // The text is gathered here first, so out stays untouched when the conversion fails.
    std::ostringstream stream;
    if (convert(stream) != 0)
        return false;
    out = DraveneStringUtilities::UTF8ToWide(stream.str());
    return true;
}

// Name has a test of its own; any other keyword, whatever it is, searches the whole card text.
Inner<IContactAsset> BuildContactOperand(const QueryExpression& node)
{
    const std::u16string v = node.value;
    if (node.keyword == QueryKeyword::Name) {
        return [v](const std::shared_ptr<IContactAsset>& item, const QueryFieldCachePtr& cache) {
            return FieldContains(Field(cache, QueryKeyword::Name,
                                       [&item](std::u16string& out) {
                                           // The item is written as a vCard and parsed again to
                                           // get its display name. ConvertedText widens the card,
                                           // so it has to go back to UTF-8 bytes for the parser.
                                           std::u16string card;
                                           if (!ConvertedText([&item](std::ostream& s) { return item->ConvertToVCF(s, 0, nullptr, nullptr); }, card))
                                               return false;
                                           const std::string utf8 = DraveneStringUtilities::WideToUTF8(card);
                                           auto bytes = std::make_shared<std::vector<uint8_t>>(utf8.begin(), utf8.end());
                                           VCFToContactViewConverter view;
                                           view.Parse(LockDataStream(std::shared_ptr<DVDataStreamIn>(std::make_shared<DVByteVectorData>(bytes))));
                                           out = view.DisplayName;
                                           return true;
                                       }),
                                 v);
        };
    }
    return [v](const std::shared_ptr<IContactAsset>& item, const QueryFieldCachePtr& cache) {
        return FieldContains(Field(cache, QueryKeyword::Everywhere,
                                   [&item](std::u16string& out) {
                                       return ConvertedText([&item](std::ostream& s) { return item->ConvertToVCF(s, 0, nullptr, nullptr); }, out);
                                   }),
                             v);
    };
}

// The keyword is not looked at: each operand searches the iCalendar text written for the event.
Inner<ICalendarEventAsset> BuildCalendarOperand(const QueryExpression& node)
{
    const std::u16string v = node.value;
    return [v](const std::shared_ptr<ICalendarEventAsset>& item, const QueryFieldCachePtr& cache) {
        return FieldContains(Field(cache, QueryKeyword::Everywhere,
                                   [&item](std::u16string& out) {
                                       return ConvertedText([&item](std::ostream& s) { return item->ConvertToICS(s, 0, false, nullptr, nullptr); }, out);
                                   }),
                             v);
    };
}

}  // namespace ItemPredicateDetail

// Compares without regard to case at each possible start. The order of the first tests matters: an
// empty text never matches, even for an empty value, while an empty value is found in any other
// text. For "Report" and "PORT" the starts 0, 1 and 2 are tried in turn, and 2 matches.
bool QueryTextContains(const std::u16string& text, const std::u16string& value)
{
    if (text.empty())
        return false;
    if (value.empty())
        return true;
    if (value.size() > text.size())
        return false;
    // One character maps to one, so "ß" does not match "SS". The halves of a surrogate pair are
    // left as they are, so letters outside the basic plane are compared with case.
    auto upper = [](char16_t c) { return static_cast<char16_t>(u_toupper(c)); };
    for (size_t start = 0; start + value.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < value.size() && upper(text[start + i]) == upper(value[i]))
            ++i;
        if (i == value.size())
            return true;
    }
    return false;
}

InnerItemPredicate<IEmailAsset> BuildEmailPredicate(const QueryExpressionPtr& node)
{
    return ItemPredicateDetail::BuildNode<IEmailAsset>(node, 0, ItemPredicateDetail::BuildEmailOperand);
}

InnerItemPredicate<IContactAsset> BuildContactPredicate(const QueryExpressionPtr& node)
{
    return ItemPredicateDetail::BuildNode<IContactAsset>(node, 0, ItemPredicateDetail::BuildContactOperand);
}

InnerItemPredicate<ICalendarEventAsset> BuildCalendarPredicate(const QueryExpressionPtr& node)
{
    return ItemPredicateDetail::BuildNode<ICalendarEventAsset>(node, 0, ItemPredicateDetail::BuildCalendarOperand);
}

// A null expression still gives a callable function, but one that throws QueryNotEvaluable for
// each item; a caller that wants all items must handle that case before coming here.
EmailPredicate MakeEmailPredicate(const QueryExpressionPtr& expression)
{
    return ItemPredicateDetail::Wrap<IEmailAsset>(BuildEmailPredicate(expression));
}

ContactPredicate MakeContactPredicate(const QueryExpressionPtr& expression)
{
    return ItemPredicateDetail::Wrap<IContactAsset>(BuildContactPredicate(expression));
}

CalendarPredicate MakeCalendarPredicate(const QueryExpressionPtr& expression)
{
    return ItemPredicateDetail::Wrap<ICalendarEventAsset>(BuildCalendarPredicate(expression));
}

}  // namespace DraveneMIMEEngineCommon
