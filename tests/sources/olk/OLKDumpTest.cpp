// The olk-dump tool on a record written by the builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/olkbuilder/OLKBuilder.h"
#include "tests/support/TempDir.h"

namespace {

std::string RunOLKDump(const std::string& path)
{
    std::string output;
    FILE* pipe = ::popen(("'" VELMOOR_OLKDUMP "' '" + path + "'").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

TEST(OLKDump, PrintsSignatureAndPropertiesAsJSON)
{
    VelmoorTest::TempDir dir;
    const olkbuild::Bytes v1 = olkbuild::RecordFile(
        1, olkbuild::kFolder,
        olkbuild::BuildTable(1, {{{0x03000000, olkbuild::U32(1, 7)}, {0x1F000136, olkbuild::Wide(1, u"AB")}}}));
    const auto path = dir.WriteFile("Inbox.olk15folder", std::string(v1.begin(), v1.end()));
    EXPECT_EQ(RunOLKDump(path.string()),
              "{\"layout\":15,\"signature\":\"FLRC\",\"signatureValue\":1179406915,\"dataSize\":36,\"properties\":["
              "{\"id\":\"0x03000000\",\"length\":4,\"hex\":\"07000000\",\"truncated\":false},"
              "{\"id\":\"0x1F000136\",\"length\":4,\"hex\":\"41004200\",\"truncated\":false}]}\n");
    const olkbuild::Bytes v0 = olkbuild::RecordFile(0, olkbuild::kMessage,
                                                    olkbuild::BuildTable(0, {{{0x1E02, olkbuild::Narrow(std::string(70, 'x'))}}}));
    const auto old = dir.WriteFile("m.olk14message", std::string(v0.begin(), v0.end()));
    const std::string text = RunOLKDump(old.string());
    EXPECT_NE(text.find("\"layout\":14,\"signature\":\"MLRC\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"id\":\"0x00001E02\",\"length\":70"), std::string::npos) << text;
    EXPECT_NE(text.find("\"truncated\":true"), std::string::npos) << text;
}

}  // namespace
