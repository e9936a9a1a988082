// Search keys of new messages: 16 bytes drawn from a generator seeded from the system's secure
// random source, so that no two files written by separate runs share them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pstsdk {

// std::runtime_error when the random source fails.
std::vector<uint8_t> make_search_key();

// For tests that compare written files byte for byte: the keys come from the function instead
// (empty to return to the random source).
void set_search_key_source_for_testing(std::function<std::vector<uint8_t>()> source);

}  // namespace pstsdk
