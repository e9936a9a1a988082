#include "core/text/KeyValueJSON.h"

#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace DraveneCommon {

namespace {

// Boost's reader descends once per nested array or object. The maps are flat; a stored text
// nested deeper than this is refused before the reader could run out of stack on it.
constexpr int kMaxNesting = 64;

void RefuseDeepNesting(const std::string& json)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    unsigned long line = 1;
    for (char c : json) {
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
            if (++depth > kMaxNesting)
                throw boost::property_tree::json_parser_error("nesting too deep", std::string(), line);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

}  // namespace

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
    RefuseDeepNesting(json);
    std::istringstream in(std::move(json));
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    list.reserve(tree.size());
    for (const auto& [key, child] : tree)
        list.emplace_back(key, child.data());
    return list;
}

}  // namespace DraveneCommon
