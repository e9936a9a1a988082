#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <boost/lexical_cast.hpp>

#include "assets/ServerConfiguration.h"
#include "assets/XMLBytesWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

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

TEST(ServerConfigurationTest, ValuesComeBackAsTheyWereOrAreRefusedWithAReason)
{
    struct Case {
        const char* what;
        std::string token, host;
        const char* refusal;  // nullptr: written, and read back the same by us and by Python
    };
    const Case cases[] = {
        {"markup characters", "a<b>&\"'", "host&co", nullptr},
        {"a single space", " ", " ", nullptr},
        {"tab and line feed", "x\ty\n", "\t", nullptr},
        {"letters outside ASCII and DEL", "Gr\xC3\xBC\xC3\x9F" "e\x7F", "\xE6\x97\xA5.example", nullptr},
        {"a control character", "tok\x01" "en", "h", "ERROR: ServerConfiguration::ToXML - AuthenticationToken holds the "
                                                   "control character 0x01, which XML cannot carry; nothing written"},
        {"a NUL inside", "t", std::string("imap\0.evil.example", 18),
         "ServerHostName holds the control character 0x00"},
        {"a carriage return", "t", "a\rb", "ServerHostName holds the control character 0x0D"},
        {"bytes that are not UTF-8", "t\xFF\xFE", "h", "AuthenticationToken holds bytes that are not UTF-8"},
        {"the noncharacter U+FFFE", "t", "a\xEF\xBF\xBE" "b", "ServerHostName holds the character U+FFFE"},
        {"the noncharacter U+FFFF", "\xEF\xBF\xBF", "h", "AuthenticationToken holds the character U+FFFF"},
        {"the last character before them", "\xEF\xBF\xBD\xEF\xBF\xBC", "\xEF\xBE\xBF", nullptr},
        {"a noncharacter beyond the first plane", "\xF0\x9F\xBF\xBE", "h", nullptr},
    };
    VelmoorTest::TempDir dir;
    std::string files, expected;  // what an independent XML 1.0 reader must find in the documents written
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerConfiguration configuration;
        configuration.AuthenticationToken = c.token;
        configuration.ServerHostName = c.host;
        configuration.Port = 143;
        VelmoorTest::LogCapture log;
        const std::string xml = ServerConfiguration::ToXML(configuration, "ServerRestoreAccount");
        if (c.refusal) {
            EXPECT_EQ(xml, "");
            EXPECT_EQ(log.Count(c.refusal), 1u) << log.Text();
            EXPECT_FALSE(ServerConfiguration::FromXML(xml, "ServerRestoreAccount"));
            continue;
        }
        auto back = ServerConfiguration::FromXML(xml, "ServerRestoreAccount");
        ASSERT_TRUE(back) << xml;
        EXPECT_EQ(back->AuthenticationToken, c.token);
        EXPECT_EQ(back->ServerHostName, c.host);
        EXPECT_EQ(back->Port, 143);
        const auto file = dir / ("written" + std::to_string(expected.size()) + ".xml");
        std::ofstream(file, std::ios::binary) << xml;
        files += " " + file.string();
        expected += c.token + "|" + c.host + "#";
    }
    if (std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with its XML reader is not available";
    const std::string command =
        "python3 -c 'import sys, xml.etree.ElementTree as E\n"
        "for name in sys.argv[1:]:\n"
        "    r = E.parse(name).getroot()\n"
        "    sys.stdout.buffer.write(((r.findtext(\"AuthenticationToken\") or \"\") + \"|\" + "
        "(r.findtext(\"ServerHostName\") or \"\") + \"#\").encode())'" +
        files;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        printed.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(printed, expected);
}
