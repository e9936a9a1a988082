#include "core/text/KeyValueJSON.h"

#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace DraveneCommon {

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
    std::istringstream in(std::move(json));
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    list.reserve(tree.size());
    for (const auto& [key, child] : tree)
        list.emplace_back(key, child.data());
    return list;
}

}  // namespace DraveneCommon
