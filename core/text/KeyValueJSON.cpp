#include "core/text/KeyValueJSON.h"

#include <sstream>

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
    bool escaped = false;
    unsigned long line = 1;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n')
            ++line;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting)
                throw boost::property_tree::json_parser_error("nesting too deep", std::string(), line);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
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
