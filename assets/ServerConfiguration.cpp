#include "assets/ServerConfiguration.h"

#include <sstream>

#include <boost/lexical_cast.hpp>
#include <glib.h>
#include <pugixml.hpp>

#include "core/log/GlobalLog.h"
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

// XML 1.0 carries no NUL and no control character but tab and line feed (a carriage return is
// read back as a line feed), and only well-formed UTF-8: a value holding anything else could not
// be read back as it was. Names the first such byte in why.
bool CarriesAsXMLText(const std::string& value, std::string& why)
{
    for (unsigned char c : value) {
        if (c < 0x20 && c != '\t' && c != '\n') {
            char code[8];
            g_snprintf(code, sizeof code, "0x%02X", c);
            why = std::string("the control character ") + code;
            return false;
        }
    }
    if (!g_utf8_validate_len(value.data(), value.size(), nullptr)) {
        why = "bytes that are not UTF-8";
        return false;
    }
    // Well-formed UTF-8, yet outside XML's characters: the two noncharacters at the end of the
    // Basic Multilingual Plane (EF BF BE and EF BF BF).
    for (size_t at = value.find("\xEF\xBF"); at != std::string::npos; at = value.find("\xEF\xBF", at + 1)) {
        const unsigned char last = static_cast<unsigned char>(at + 2 < value.size() ? value[at + 2] : 0);
        if (last == 0xBE || last == 0xBF) {
            why = last == 0xBE ? "the character U+FFFE" : "the character U+FFFF";
            return false;
        }
    }
    return true;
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
    // A value of only white space is kept: the default drops it, and " " would come back as "".
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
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
    const std::string& token = configuration.credentialsInToken ? std::string() : configuration.AuthenticationToken;
    for (const auto& [field, value] : {std::pair<const char*, const std::string&>(kToken, token),
                                       std::pair<const char*, const std::string&>(kHost, configuration.ServerHostName)}) {
        std::string why;
        if (!CarriesAsXMLText(value, why)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ServerConfiguration::ToXML - %s holds %s, which XML cannot carry; nothing written\n",
                   field, why.c_str());
            return {};
        }
    }
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(elementName.c_str());
    root.append_child(kToken).text().set(token.c_str());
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
