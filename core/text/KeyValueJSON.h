// Small settings maps that profile and task tables keep as text: flat JSON objects of strings.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace DraveneCommon {

using KeyValueList = std::vector<std::pair<std::string, std::string>>;

// An empty list gives "". A key with '.' makes nested objects; a repeated key overwrites the
// earlier value in its first place. Writer errors are thrown as
// boost::property_tree::json_parser_error.
std::string SerializeKeyValueListToJSON(const KeyValueList& list);

// One pair per member of the top-level object, in document order (an object or array member
// gives an empty value). "" gives an empty list; malformed text throws
// boost::property_tree::json_parser_error.
KeyValueList ParseKeyValueListFromJSON(std::string json);

}  // namespace DraveneCommon
