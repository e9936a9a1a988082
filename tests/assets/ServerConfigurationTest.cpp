#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include "assets/ServerConfiguration.h"
#include "assets/XMLBytesWriter.h"

using namespace DraveneMIMEEngineCommon;

TEST(ServerConfigurationTest, WritesTheExactLayoutAndReadsItBack)
{
    ServerConfiguration configuration;
    configuration.AuthenticationToken = "b3J2YW5lLnZlbG1vb3IuaW1hcGxvZ2lufGFubg==";
    configuration.ServerHostName = "imap.example.org";
    configuration.ServerType = 20;
    configuration.Port = 993;
    configuration.SSLTSLType = 1;
    configuration.AuthenticationType = 2;
    configuration.ReadTimeout = -5;
    const std::string xml = ServerConfiguration::ToXML(configuration, "TargetServerConfig");
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\"?>\n"
              "<TargetServerConfig>\n"
              "\t<AuthenticationToken>b3J2YW5lLnZlbG1vb3IuaW1hcGxvZ2lufGFubg==</AuthenticationToken>\n"
              "\t<ServerHostName>imap.example.org</ServerHostName>\n"
              "\t<ServerType>20</ServerType>\n"
              "\t<Port>993</Port>\n"
              "\t<SSLTSLType>1</SSLTSLType>\n"
              "\t<AuthenticationType>2</AuthenticationType>\n"
              "\t<ReadTimeout>-5</ReadTimeout>\n"
              "</TargetServerConfig>\n");

    auto back = ServerConfiguration::FromXML(xml, "TargetServerConfig");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->AuthenticationToken, configuration.AuthenticationToken);
    EXPECT_EQ(back->ServerHostName, "imap.example.org");
    EXPECT_EQ(back->ServerType, 20);
    EXPECT_EQ(back->Port, 993);
    EXPECT_EQ(back->SSLTSLType, 1);
    EXPECT_EQ(back->AuthenticationType, 2);
    EXPECT_EQ(back->ReadTimeout, -5);
    EXPECT_FALSE(back->credentialsInToken);
    EXPECT_EQ(back->GetDisplayName(), u"imap.example.org");
    EXPECT_EQ(back->GetPriority(), 0);
    EXPECT_EQ(back->GetLocationId(), "");

    // Another element name finds nothing; broken XML gives nothing.
    EXPECT_FALSE(ServerConfiguration::FromXML(xml, "FTP"));
    EXPECT_FALSE(ServerConfiguration::FromXML("<TargetServerConfig><Port>1</Port>", "TargetServerConfig"));
}

TEST(ServerConfigurationTest, TypedInCredentialsAreNeverWritten)
{
    ServerConfiguration trial;
    trial.AuthenticationToken = "YW5uOnMzY3IzdA==";  // user name and password, as the set-up workflow holds them
    trial.ServerHostName = "mail.example.org";
    trial.credentialsInToken = true;
    const std::string xml = ServerConfiguration::ToXML(trial, "VMRProfile.ServerConfiguration");
    EXPECT_EQ(xml.find("YW5uOnMzY3IzdA=="), std::string::npos);
    EXPECT_NE(xml.find("\t<AuthenticationToken></AuthenticationToken>\n"), std::string::npos) << xml;
    EXPECT_EQ(ServerConfiguration::FromXML(xml, "VMRProfile.ServerConfiguration")->AuthenticationToken, "");
    // A copy carries the flag; the configuration in memory keeps what the workflow needs.
    ServerConfiguration copy = trial;
    EXPECT_TRUE(copy.credentialsInToken);
    EXPECT_EQ(copy.AuthenticationToken, "YW5uOnMzY3IzdA==");
}

TEST(ServerConfigurationTest, MissingFieldsKeepDefaultsAndBadNumbersThrow)
{
    auto partial = ServerConfiguration::FromXML("<FTP><ServerHostName>h</ServerHostName></FTP>", "FTP");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->Port, 0);
    EXPECT_EQ(partial->AuthenticationToken, "");
    EXPECT_NE(ServerConfiguration::ToXML(*partial, "FTP").find("\t<Port>0</Port>\n"), std::string::npos);

    for (const char* bad : {"", "12a", " 12", "1.5", "99999999999"}) {
        SCOPED_TRACE(bad);
        const std::string xml = std::string("<FTP><Port>") + bad + "</Port></FTP>";
        EXPECT_THROW(ServerConfiguration::FromXML(xml, "FTP"), boost::bad_lexical_cast);
    }
    EXPECT_EQ(ServerConfiguration::FromXML("<FTP><Port>+21</Port></FTP>", "FTP")->Port, 21);
}

TEST(XMLBytesWriterTest, AppendsTheDocumentToTheSharedVector)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t> {'#'});
    pugi::xml_document document;
    document.append_child("Item").text().set("x");
    DraveneMIMEEngineCommon::XMLBytesWriter writer(bytes);
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "#<Item>x</Item>");
}
