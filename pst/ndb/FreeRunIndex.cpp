#include "pst/ndb/FreeRunIndex.h"

#include <algorithm>

namespace pstsdk {

namespace {

// Run lengths the tree tells apart; a section has fewer slots, so longer runs never occur.
constexpr uint32_t kRunLeaves = 4096;
constexpr std::pair<uint64_t, uint32_t> kNone{UINT64_MAX, 0};

}  // namespace

void free_run_index::set(uint32_t pageNumber, uint64_t order, uint32_t run, bool pageFits)
{
    const entry e{order, std::min(run, kRunLeaves - 1), pageFits};
    if (const auto found = m_pages.find(pageNumber); found != m_pages.end()) {
        const entry old = found->second;
        found->second = e;
        move(pageNumber, old, e);
        return;
    }
    m_pages.emplace(pageNumber, e);
    insert(pageNumber, e);
}

void free_run_index::set_room(uint32_t pageNumber, uint32_t run, bool pageFits)
{
    const auto found = m_pages.find(pageNumber);
    if (found == m_pages.end())
        return;
    const entry old = found->second;
    found->second.run = std::min(run, kRunLeaves - 1);
    found->second.page_fits = pageFits;
    move(pageNumber, old, found->second);
}

// Every allocation moves its page: the set nodes are moved between the sets, not freed and made
// again.
void free_run_index::move(uint32_t pageNumber, const entry& old, const entry& e)
{
    const auto from = m_by_run.find(old.run);
    auto node = from->second.extract({old.order, pageNumber});
    if (from->second.empty() && old.run != e.run)
        m_by_run.erase(from);
    if (node) {
        node.value() = {e.order, pageNumber};
        m_by_run[e.run].insert(std::move(node));
    } else {
        m_by_run[e.run].insert({e.order, pageNumber});
    }
    refresh_leaf(old.run);
    if (e.run != old.run)
        refresh_leaf(e.run);
    if (old.page_fits && e.page_fits) {
        auto fits = m_page_fits.extract({old.order, pageNumber});
        if (fits) {
            fits.value() = {e.order, pageNumber};
            m_page_fits.insert(std::move(fits));
        } else {
            m_page_fits.insert({e.order, pageNumber});
        }
    } else if (old.page_fits) {
        m_page_fits.erase({old.order, pageNumber});
    } else if (e.page_fits) {
        m_page_fits.insert({e.order, pageNumber});
    }
}

void free_run_index::insert(uint32_t pageNumber, const entry& e)
{
    m_by_run[e.run].insert({e.order, pageNumber});
    refresh_leaf(e.run);
    if (e.page_fits)
        m_page_fits.insert({e.order, pageNumber});
}

void free_run_index::refresh_leaf(uint32_t run)
{
    if (m_tree.empty())
        m_tree.assign(2 * kRunLeaves, kNone);
    const auto bucket = m_by_run.find(run);
    size_t at = kRunLeaves + run;
    m_tree[at] = bucket == m_by_run.end() ? kNone : *bucket->second.begin();
    for (at /= 2; at >= 1; at /= 2)
        m_tree[at] = std::min(m_tree[2 * at], m_tree[2 * at + 1]);
}

std::optional<uint32_t> free_run_index::first_with_page(uint64_t minOrder) const
{
    const auto it = m_page_fits.lower_bound({minOrder, 0});
    if (it == m_page_fits.end())
        return std::nullopt;
    return it->second;
}

std::optional<uint32_t> free_run_index::first_with_run(uint32_t slots) const
{
    if (m_tree.empty() || slots >= kRunLeaves)
        return std::nullopt;
    // The smallest (order, page) over the leaves of runs slots .. kRunLeaves - 1.
    keyed_page best = kNone;
    for (size_t lo = kRunLeaves + slots, hi = 2 * kRunLeaves; lo < hi; lo /= 2, hi /= 2) {
        if (lo & 1)
            best = std::min(best, m_tree[lo++]);
        if (hi & 1)
            best = std::min(best, m_tree[--hi]);
    }
    if (best == kNone)
        return std::nullopt;
    return best.second;
}

}  // namespace pstsdk
