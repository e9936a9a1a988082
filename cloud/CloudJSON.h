// The one reader of the JSON that token endpoints and cloud services send. Answers come from the
// network, so neither their size nor their nesting is taken on trust: Boost's reader recurses
// once per nested array or object.
#pragma once

#include <cstddef>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace DraveneMIMEEngineCommon {

// Listing pages of the drives run to a few MiB; anything far beyond is no answer we asked for.
constexpr size_t kCloudJSONMaxBytes = 32u * 1024u * 1024u;
// Real answers nest a handful of levels.
constexpr int kCloudJSONMaxNesting = 64;

// The tree of the text. Text that is too large, nested too deep or not JSON throws
// boost::property_tree::json_parser_error; refused text is "not JSON" to every caller.
boost::property_tree::ptree ParseCloudJSON(const char* text, size_t size);
boost::property_tree::ptree ParseCloudJSON(const std::string& text);

// The same without throwing: false, with the tree left empty, for text the reader refuses.
bool TryParseCloudJSON(const std::string& text, boost::property_tree::ptree& tree);

}  // namespace DraveneMIMEEngineCommon
