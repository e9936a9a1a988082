// Which AMap page a new block or page goes to, answered without walking the pages: each page the
// DList lists is entered with its place in the DList's order and the longest run of free slots it
// holds, and the first page in that order with room enough is found in logarithmic time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pstsdk {

class free_run_index {
public:
    // Enters a page, or moves it: order ranks the pages (lower first), run is the longest run of
    // free slots it holds and pageFits says whether a whole page on a page boundary is free.
    void set(uint32_t pageNumber, uint64_t order, uint32_t run, bool pageFits);
    // Corrects what a listed page holds, keeping its place in the order.
    void set_room(uint32_t pageNumber, uint32_t run, bool pageFits);
    // The first page in order that holds a run of at least `slots` free slots.
    std::optional<uint32_t> first_with_run(uint32_t slots) const;
    // The first page in order, from minOrder on, with a whole free page.
    std::optional<uint32_t> first_with_page(uint64_t minOrder) const;

private:
    using keyed_page = std::pair<uint64_t, uint32_t>;  // (order, page number)
    struct entry {
        uint64_t order = 0;
        uint32_t run = 0;
        bool page_fits = false;
    };
    void move(uint32_t pageNumber, const entry& old, const entry& e);
    void insert(uint32_t pageNumber, const entry& e);
    void refresh_leaf(uint32_t run);

    std::unordered_map<uint32_t, entry> m_pages;
    // The pages of each run length, in order.
    std::map<uint32_t, std::set<keyed_page>> m_by_run;
    std::set<keyed_page> m_page_fits;
    // A minimum tree over run lengths: each node holds the first page in order among its runs.
    std::vector<keyed_page> m_tree;
};

}  // namespace pstsdk
