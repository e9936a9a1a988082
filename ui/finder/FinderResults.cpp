/*
 * Lays one merged, lazily sorted order over the row ids that several database queries returned.
 * BuildFinderResult cuts the flat row vector into runs and hands the sorted collection a
 * comparison that goes through InfoAt, so comparing two rows is what loads their details.
 * GenerateComparator supplies the rule for two loaded rows, and PositionsOf goes the other way,
 * from saved row ids back to positions in the merged list. The collection holds pointers into the
 * row vector, so that vector must not grow or be reallocated once the result is built.
 */
#include "ui/finder/FinderResults.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "search/FinderRowFetch.h"

using DraveneMIMEEngineCommon::DataFinderAssetInfo;
using DraveneMIMEEngineCommon::DataFinderAssetInfoPtr;
using DraveneMIMEEngineCommon::DatabaseColumns;
using DraveneMIMEEngineCommon::EmailInfo;

namespace {

bool LessWithoutCase(const std::string& a, const std::string& b)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which bytes above 0x7F become where char is signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
    });
}

using EmailOrder = std::function<bool(const EmailInfo&, const EmailInfo&)>;

// Each order returned is a strict "less than", false for equal values in both directions;
// GenerateComparator relies on this to recognise ties.
EmailOrder EmailOrderOf(DatabaseColumns column)
{
    switch (column) {
    case DatabaseColumns::Name:
        return [](const EmailInfo& a, const EmailInfo& b) { return LessWithoutCase(a.name, b.name); };
    case DatabaseColumns::Subject:
        return [](const EmailInfo& a, const EmailInfo& b) { return LessWithoutCase(a.subject, b.subject); };
    case DatabaseColumns::Size:
        return [](const EmailInfo& a, const EmailInfo& b) { return a.size < b.size; };
    case DatabaseColumns::Date:
        return [](const EmailInfo& a, const EmailInfo& b) { return a.date < b.date; };
    case DatabaseColumns::HasAttachments:
        // Ascending order puts mails with flag bit 0 clear first; two mails with the same bit are
        // equal.
        return [](const EmailInfo& a, const EmailInfo& b) { return (a.flags & 1U) == 0 && (b.flags & 1U) != 0; };
    default:
        return [](const EmailInfo& a, const EmailInfo& b) { return a.rowId < b.rowId; };
    }
}

}  // namespace

FinderAssetComparator GenerateComparator(DatabaseColumns column, bool ascending)
{
    EmailOrder order = EmailOrderOf(column);
    // Descending swaps the arguments instead of negating the result, so equal mails stay undecided
    // rather than each coming before the other. With sizes 10 and 20, before(10, 20) asks
    // order(20, 10), which is false, and the swapped call is true, so 20 comes first.
    EmailOrder before = ascending ? order : [order](const EmailInfo& a, const EmailInfo& b) { return order(b, a); };
    return [before](const DataFinderAssetInfoPtr& a, const DataFinderAssetInfoPtr& b) {
        const int32_t kindA = a->GetAssetType();
        const int32_t kindB = b->GetAssetType();
        // The static casts below depend on this check: asset type 2 is the one treated as
        // EmailInfo.
        if (kindA == 2 && kindB == 2) {
            const auto& mailA = static_cast<const EmailInfo&>(*a);
            const auto& mailB = static_cast<const EmailInfo&>(*b);
            if (before(mailA, mailB))
                return DVCompareBefore;
            return before(mailB, mailA) ? DVCompareAfter : DVCompareUndecided;
        }
        // The direction is not applied here, so the kinds keep their sequence when the user
        // reverses the sort.
        if (kindA != kindB)
            return kindA < kindB ? DVCompareBefore : DVCompareAfter;
        return DVCompareUndecided;
    };
}

DatabaseFinderRow* DBRowDataInternal::RowAt(const SortedArrayKey& key)
{
    if (key.first >= runStarts_.size())
        return nullptr;
    // Turns a place within a run into an index in the flat vector: with runs starting at 0 and 40,
    // key {1, 3} is row 43.
    const uint64_t index = runStarts_[key.first] + key.second;
    return index < rows.size() ? &rows[index] : nullptr;
}

DataFinderAssetInfoPtr DBRowDataInternal::InfoAt(const SortedArrayKey& key)
{
    DatabaseFinderRow* row = RowAt(key);
    if (!row)
        return nullptr;
    // A failed load leaves the field empty, so the next call tries again; a loaded row answers
    // even after its store has closed.
    if (!row->info) {
        if (auto store = runs[key.first].store.lock())
            row->info = DraveneMIMEEngineCommon::CreateSingleRowDataHandler(store, runs[key.first].kind,
                                                                            static_cast<int64_t>(row->rowId));
    }
    return row->info;
}

std::vector<int> DBRowDataInternal::PositionsOf(const FinderSavedSelection& selection)
{
    std::vector<int> positions;
    if (!sorted || selection.empty())
        return positions;
    const auto& arrays = sorted->arrays();
    const auto& less = sorted->less();
    for (uint64_t run = 0; run < runs.size(); ++run) {
        if (runs[run].store.expired())
            continue;
        for (uint64_t i = 0; i < arrays[run].count; ++i) {
            if (!selection.count({runs[run].store, arrays[run].data[i].rowId}))
                continue;
            const SortedArrayKey key {run, i};
            // The final position is the row's index in its own run plus the number of rows in the
            // other runs that sort before it. Index 3 with 5 earlier rows in a second run gives
            // position 8.
            uint64_t position = i;
            // Every other run is sorted under the same order: the rows before this one form a prefix.
            for (uint64_t other = 0; other < runs.size(); ++other) {
                if (other == run)
                    continue;
                uint64_t low = 0;
                uint64_t high = arrays[other].count;
                while (low < high) {
                    const uint64_t mid = low + (high - low) / 2;
                    // Binary search for the first row of the other run that does not sort before
                    // the key; low ends as the count of those that do. The comparisons may load
                    // row details.
                    if (less({other, mid}, key))
                        low = mid + 1;
                    else
                        high = mid;
                }
                position += low;
            }
            positions.push_back(static_cast<int>(position));
        }
    }
    return positions;
}

std::shared_ptr<DBRowDataInternal> BuildFinderResult(std::vector<DatabaseFinderRow> rows, const FinderRunEnds& runEnds,
                                                     FinderAssetComparator comparator)
{
    auto result = std::make_shared<DBRowDataInternal>();
    result->rows = std::move(rows);
    std::vector<ArrayRef<DatabaseFinderRow>> arrays;
    uint64_t previous = 0;
    for (const auto& [end, run] : runEnds) {
        // A map whose counts overrun the rows would point past them: such a run is cut at the end.
        const uint64_t count = std::min<uint64_t>(end, result->rows.size());
        if (count < previous)
            continue;
        result->runStarts_.push_back(previous);
        arrays.push_back({result->rows.data() + previous, count - previous});
        result->runs.push_back(run);
        previous = count;
    }
    // The collection lives inside the result and so never outlives the rows it compares.
    DBRowDataInternal* owner = result.get();
    // The comparison captures a plain pointer because a shared one would make the result own
    // itself through its collection and never be freed.
    result->sorted = std::make_shared<SortedArrayCollection<DatabaseFinderRow>>(
        std::move(arrays), [owner, comparator = std::move(comparator)](const SortedArrayCollection<DatabaseFinderRow>&,
                                                                       const SortedArrayKey& a,
                                                                       const SortedArrayKey& b) {
            const DataFinderAssetInfoPtr infoA = owner->InfoAt(a);
            const DataFinderAssetInfoPtr infoB = owner->InfoAt(b);
            // Two unreadable rows are undecided, not ordered, which keeps the comparison
            // consistent when its arguments are swapped.
            if (!infoA)
                return infoB ? DVCompareAfter : DVCompareUndecided;
            if (!infoB)
                return DVCompareBefore;
            return comparator(infoA, infoB);
        });
    return result;
}
