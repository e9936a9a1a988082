// One merged, read-only view over several arrays that are each sorted under the same order: the
// finder keeps a search's rows as one array per store and kind, sorted by the database, and shows
// them as one list. Position k of the merge is found by narrowing one index range per array, so
// nothing is merged, copied or sorted; a lookup costs O(arrays × log(size)) comparisons, and each
// comparison may make the caller load the rows it compares.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

// One sorted array; the storage belongs to the collection's owner, which keeps it in place for the
// collection's lifetime.
template <typename T>
struct ArrayRef {
    const T* data = nullptr;
    uint64_t count = 0;
};

// -1: the first comes before the second; 1: after; 0: the order does not decide.
enum DVCompareResult : int { DVCompareBefore = -1, DVCompareUndecided = 0, DVCompareAfter = 1 };

// (array index, index in that array).
using SortedArrayKey = std::pair<uint64_t, uint64_t>;
// The half-open range [low, high) of one array's indexes still in question.
using SortedArrayRange = std::pair<uint64_t, uint64_t>;
using SortedArrayLess = std::function<bool(const SortedArrayKey&, const SortedArrayKey&)>;

// The ranges narrowed, one per array, until at most one is left non-empty: every element below an
// array's low end comes before position k of the merge, every one at or above its high end after.
inline std::vector<SortedArrayRange> SelectKthRanges(const std::vector<SortedArrayRange>& ranges,
                                                     SortedArrayLess less, uint64_t k)
{
    std::vector<SortedArrayRange> result;
    result.reserve(ranges.size());
    auto byOrder = [&less](const SortedArrayKey& a, const SortedArrayKey& b) { return less(a, b); };
    std::set<SortedArrayKey, decltype(byOrder)> pivots(byOrder);
    // The sum of all midpoints, empty ranges included (their midpoint is their low end).
    uint64_t midpointSum = 0;
    for (uint64_t i = 0; i < ranges.size(); ++i) {
        const uint64_t low = ranges[i].first;
        // No array gives more than k + 1 of the first k + 1 elements.
        uint64_t high = ranges[i].second;
        if (k < UINT64_MAX && high > k + 1)
            high = k + 1;
        if (high < low)
            high = low;
        result.emplace_back(low, high);
        const uint64_t mid = low + (high - low) / 2;
        if (low < high)
            pivots.insert({i, mid});
        midpointSum += mid;
    }
    while (pivots.size() > 1) {
        const bool raiseLow = midpointSum < k;
        auto chosen = raiseLow ? pivots.begin() : std::prev(pivots.end());
        const auto [array, mid] = *chosen;
        pivots.erase(chosen);
        auto& range = result[array];
        if (raiseLow)
            range.first = mid + 1;
        else
            range.second = mid;
        const uint64_t newMid = range.first + (range.second - range.first) / 2;
        midpointSum = midpointSum - mid + newMid;
        if (range.first < range.second)
            pivots.insert({array, newMid});
    }
    return result;
}

template <typename T>
class SortedArrayCollection {
public:
    using Compare =
        std::function<DVCompareResult(const SortedArrayCollection&, const SortedArrayKey&, const SortedArrayKey&)>;

    SortedArrayCollection(std::vector<ArrayRef<T>> arrays, Compare compare) : arrays_(std::move(arrays))
    {
        ranges_.reserve(arrays_.size());
        for (const auto& array : arrays_) {
            size_ += array.count;
            ranges_.emplace_back(0, array.count);
        }
        // Where the caller's order does not decide, the arrays' order and then the stored order do,
        // so the merge is a strict total order and equal elements stay in a stable order.
        less_ = [this, compare = std::move(compare)](const SortedArrayKey& a, const SortedArrayKey& b) {
            const DVCompareResult order = compare(*this, a, b);
            if (order == DVCompareBefore)
                return true;
            if (order == DVCompareAfter)
                return false;
            return a < b;
        };
    }
    // The order captures this collection: it neither moves nor copies.
    SortedArrayCollection(const SortedArrayCollection&) = delete;
    SortedArrayCollection& operator=(const SortedArrayCollection&) = delete;

    uint64_t size() const { return size_; }
    const std::vector<ArrayRef<T>>& arrays() const { return arrays_; }
    const std::vector<SortedArrayRange>& ranges() const { return ranges_; }
    const SortedArrayLess& less() const { return less_; }

    const T& at(const SortedArrayKey& key) const { return arrays_[key.first].data[key.second]; }

    // The key of the element at position k of the merge; both halves all ones when k is not below
    // the size.
    SortedArrayKey ElementPosition(uint64_t k) const
    {
        if (k >= size_)
            return {UINT64_MAX, UINT64_MAX};
        // The collection's own ranges stay whole: a lookup narrows a copy.
        const std::vector<SortedArrayRange> narrowed = SelectKthRanges(ranges_, less_, k);
        uint64_t below = 0;
        uint64_t array = 0;
        for (uint64_t i = 0; i < narrowed.size(); ++i) {
            below += narrowed[i].first;
            if (narrowed[i].first < narrowed[i].second)
                array = i;
        }
        return {array, narrowed[array].first + k - below};
    }

private:
    uint64_t size_ = 0;
    std::vector<ArrayRef<T>> arrays_;
    std::vector<SortedArrayRange> ranges_;
    SortedArrayLess less_;
};
