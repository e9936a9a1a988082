#include "core/text/KeyValueJSON.h"

#include <algorithm>
#include <bit>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace DraveneCommon {

namespace {

// The maps are flat; anything deeper than this is not one of them.
constexpr int kMaxKeyValueNesting = 64;

}  // namespace

void RefuseDeepJSONNesting(const char* text, size_t size, int maxNesting)
{
    int depth = 0;
    bool inString = false;
    // The byte after a backslash in a string is skipped, whatever it is.
    size_t skipTo = 0;
    // One byte of the scan; false once the nesting is too deep.
    const auto step = [&](size_t i) {
        if (i < skipTo)
            return true;
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                skipTo = i + 2;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
        return true;
    };
    const auto refuse = [&](size_t i) {
        const auto line = 1 + static_cast<unsigned long>(std::count(text, text + i, '\n'));
        throw boost::property_tree::json_parser_error("nesting too deep", std::string(), line);
    };
    size_t i = 0;
#if defined(__SSE2__)
    // Only quotes, backslashes and brackets change the state: sixteen bytes are looked at a time
    // and only those among them are stepped through.
    for (; size - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const auto is = [&bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        const __m128i strings = _mm_or_si128(is('"'), is('\\'));
        const __m128i open = _mm_or_si128(is('['), is('{'));
        const __m128i close = _mm_or_si128(is(']'), is('}'));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(strings, _mm_or_si128(open, close))));
        for (; found != 0; found &= found - 1) {
            const size_t at = i + static_cast<size_t>(std::countr_zero(found));
            if (!step(at))
                refuse(at);
        }
    }
#endif
    for (; i < size; ++i)
        if (!step(i))
            refuse(i);
}

std::string SerializeKeyValueListToJSON(const KeyValueList& list)
{
    if (list.empty())
        return {};
    boost::property_tree::ptree tree;
    for (const auto& [key, value] : list)
        tree.put(key, value);
    std::ostringstream out;
    boost::property_tree::write_json(out, tree, true);
    return out.str();
}

KeyValueList ParseKeyValueListFromJSON(std::string json)
{
    KeyValueList list;
    if (json.empty())
        return list;
    RefuseDeepJSONNesting(json.data(), json.size(), kMaxKeyValueNesting);
    std::istringstream in(std::move(json));
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    list.reserve(tree.size());
    for (const auto& [key, child] : tree)
        list.emplace_back(key, child.data());
    return list;
}

}  // namespace DraveneCommon
