#include "cloud/CloudJSON.h"

#include <boost/interprocess/streams/bufferstream.hpp>
#include <boost/property_tree/json_parser.hpp>

#include "core/text/KeyValueJSON.h"

namespace DraveneMIMEEngineCommon {

boost::property_tree::ptree ParseCloudJSON(const char* text, size_t size)
{
    if (size > kCloudJSONMaxBytes)
        throw boost::property_tree::json_parser_error("answer too large", std::string(), 0);
    DraveneCommon::RefuseDeepJSONNesting(text, size, kCloudJSONMaxNesting);
    boost::interprocess::ibufferstream in(text, size);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

boost::property_tree::ptree ParseCloudJSON(const std::string& text)
{
    return ParseCloudJSON(text.data(), text.size());
}

bool TryParseCloudJSON(const std::string& text, boost::property_tree::ptree& tree)
{
    try {
        tree = ParseCloudJSON(text);
        return true;
    } catch (const boost::property_tree::ptree_error&) {
        tree.clear();
        return false;
    }
}

}  // namespace DraveneMIMEEngineCommon
