// Small settings maps that profile and task tables keep as text: flat JSON objects of strings.
#pragma once

#include <cstddef>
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

// Boost's JSON reader descends once per nested array or object: text nested deeper than
// `maxNesting` is refused with boost::property_tree::json_parser_error ("nesting too deep")
// before the reader could run out of stack on it. One linear pass; strings are skipped.
void RefuseDeepJSONNesting(const char* text, size_t size, int maxNesting);

}  // namespace DraveneCommon
