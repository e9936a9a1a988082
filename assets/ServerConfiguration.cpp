#include "assets/ServerConfiguration.h"

#include <sstream>

#include <boost/lexical_cast.hpp>
#include <pugixml.hpp>

#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

const char* const kToken = "AuthenticationToken";
const char* const kHost = "ServerHostName";
const char* const kType = "ServerType";
const char* const kPort = "Port";
const char* const kSecurity = "SSLTSLType";
const char* const kAuthentication = "AuthenticationType";
const char* const kReadTimeout = "ReadTimeout";

void ReadText(const pugi::xml_node& parent, const char* name, std::string& field)
{
    if (pugi::xml_node child = parent.child(name))
        field = child.text().get();
}

// lexical_cast accepts exactly an optional sign and digits, and throws on anything else.
void ReadNumber(const pugi::xml_node& parent, const char* name, int& field)
{
    if (pugi::xml_node child = parent.child(name))
        field = boost::lexical_cast<int>(std::string(child.text().get()));
}

}  // namespace

std::u16string ServerConfiguration::GetDisplayName()
{
    return DraveneStringUtilities::UTF8ToWide(ServerHostName);
}

std::shared_ptr<ServerConfiguration> ServerConfiguration::FromXML(const std::string& text,
                                                                  const std::string& elementName)
{
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        return nullptr;
    pugi::xml_node root = document.child(elementName.c_str());
    if (!root)
        return nullptr;
    auto configuration = std::make_shared<ServerConfiguration>();
    ReadText(root, kToken, configuration->AuthenticationToken);
    ReadText(root, kHost, configuration->ServerHostName);
    ReadNumber(root, kType, configuration->ServerType);
    ReadNumber(root, kPort, configuration->Port);
    ReadNumber(root, kSecurity, configuration->SSLTSLType);
    ReadNumber(root, kAuthentication, configuration->AuthenticationType);
    ReadNumber(root, kReadTimeout, configuration->ReadTimeout);
    return configuration;
}

std::string ServerConfiguration::ToXML(const ServerConfiguration& configuration, const std::string& elementName)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(elementName.c_str());
    root.append_child(kToken).text().set(configuration.credentialsInToken ? ""
                                                                          : configuration.AuthenticationToken.c_str());
    root.append_child(kHost).text().set(configuration.ServerHostName.c_str());
    root.append_child(kType).text().set(configuration.ServerType);
    root.append_child(kPort).text().set(configuration.Port);
    root.append_child(kSecurity).text().set(configuration.SSLTSLType);
    root.append_child(kAuthentication).text().set(configuration.AuthenticationType);
    root.append_child(kReadTimeout).text().set(configuration.ReadTimeout);
    std::ostringstream out;
    document.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

}  // namespace DraveneMIMEEngineCommon
