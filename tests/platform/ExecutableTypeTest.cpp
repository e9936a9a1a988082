/*
 * Tests two separate lookups: GetExecutableBinaryType, which classifies a program by its PE
 * header, and ReadLocalMachineValue, which answers Absent unless a reader is installed. For the
 * first, DosHeader and PeFile build minimal images in memory, the test damages some of them, and
 * the fixture writes each to a folder of its own and hands back the path in system form. The
 * second installs a reader, queries through it and removes it again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ExecutableType.h"
#include "platform/HostPath.h"
#include "platform/LocalMachineRegistry.h"

using namespace DVPlatform;

namespace {

namespace fs = std::filesystem;

// A DOS header whose PE offset field holds `peOffset`, then whatever `tail` brings.
std::string DosHeader(uint32_t peOffset)
{
    std::string bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The field fills the last four of the 0x40 bytes, low byte first: 0x80 is stored as 80 00 00
    // 00.
    for (int k = 0; k < 4; ++k)
        bytes[0x3C + k] = static_cast<char>(peOffset >> (8 * k));
    return bytes;
}

std::string PeFile(uint16_t machine)
{
    std::string bytes = DosHeader(0x80);
    bytes.resize(0x80, '\0');
    // The length is given because the literal holds zero bytes; without it the string would end
    // after "PE".
    bytes += std::string("PE\0\0", 4);
    // The machine field follows the signature at 0x84, low byte first: 0x8664 is stored as 64 86.
    bytes.push_back(static_cast<char>(machine & 0xFF));
    bytes.push_back(static_cast<char>(machine >> 8));
    bytes.append(0x100, '\0');
    return bytes;
}

class ExecutableFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("velmoor-exetype-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    WString Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder_ / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return FromHostPath(path.string());
    }

    fs::path folder_;
};

}  // namespace

TEST_F(ExecutableFiles, TheMachineFieldGivesTheProgramsBitnessAndAnythingElseIsUnclassified)
{
    // The offset points far beyond the 0x80 bytes this file has.
    std::string pastTheEnd = DosHeader(0x7FFFFFF0);
    pastTheEnd.append(0x40, '\0');
    std::string headerCutShort = PeFile(0x8664);
    // Ends at 0x85: the signature at 0x80 to 0x83 is whole, but only one of the two machine bytes
    // is left.
    headerCutShort.resize(0x80 + 5);
    std::string wrongSignature = PeFile(0x8664);
    wrongSignature[0x81] = 'X';
    std::string insideTheDosHeader = DosHeader(0x10);
    struct Case {
        const char* name;
        std::string bytes;
        bool classified;
        uint32_t type;
    };
    const Case cases[] = {
        {"x86", PeFile(0x014C), true, SCS_32BIT_BINARY},
        {"x64", PeFile(0x8664), true, SCS_64BIT_BINARY},
        {"arm64", PeFile(0xAA64), true, SCS_64BIT_BINARY},
        {"unknown machine", PeFile(0x1234), false, 0},
        {"empty", "", false, 0},
        {"short", "MZ", false, 0},
        {"text", std::string(200, 'x'), false, 0},
        {"pe offset past the end", pastTheEnd, false, 0},
        {"pe offset inside the dos header", insideTheDosHeader, false, 0},
        {"machine field cut short", headerCutShort, false, 0},
        {"no pe signature", wrongSignature, false, 0},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so a type left by the case before cannot pass for an answer.
        // Where nothing is classified, the value is not checked.
        uint32_t type = 99;
        EXPECT_EQ(GetExecutableBinaryType(Write(c.name, c.bytes), type), c.classified) << c.name;
        if (c.classified) {
            EXPECT_EQ(type, c.type) << c.name;
        }
    }
    uint32_t type = 99;
    EXPECT_FALSE(GetExecutableBinaryType(FromHostPath((folder_ / "missing.exe").string()), type));
    EXPECT_FALSE(GetExecutableBinaryType(FromHostPath(folder_.string()), type)) << "a folder";
    EXPECT_FALSE(GetExecutableBinaryType(u"", type));
}

TEST(LocalMachineRegistry, FindsNothingOnThisHostAndAnswersFromAStandInWhileOneIsInstalled)
{
    // Filled beforehand to show that Absent empties the data and zeroes the type here, unlike
    // ReadHostRegistryValue, which leaves the data alone.
    std::vector<uint8_t> data {1};
    uint32_t type = 7;
    EXPECT_EQ(ReadLocalMachineValue(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\OUTLOOK.exe", u"", data, &type),
              HostStoreStatus::Absent);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(type, 0u);

    LocalMachineReader previous = InstallLocalMachineReader(
        [](WStringView subKey, WStringView name, std::vector<uint8_t>& out, uint32_t* outType) {
            if (subKey != u"SOFTWARE\\Test" || !name.empty())
                return HostStoreStatus::Absent;
            out = {'a', 0, 0, 0};
            if (outType)
                *outType = 1;
            return HostStoreStatus::Found;
        });
    // The call returns the reader it replaces, and an empty one means none was installed.
    EXPECT_FALSE(previous);
    EXPECT_EQ(ReadLocalMachineValue(u"SOFTWARE\\Test", u"", data, &type), HostStoreStatus::Found);
    EXPECT_EQ(data, (std::vector<uint8_t> {'a', 0, 0, 0}));
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(ReadLocalMachineValue(u"SOFTWARE\\Other", u"", data), HostStoreStatus::Absent);
    EXPECT_TRUE(data.empty());
    // The reader stays installed beyond a single call, so it is taken out before later tests in
    // the process can meet it.
    InstallLocalMachineReader(nullptr);
    EXPECT_EQ(ReadLocalMachineValue(u"SOFTWARE\\Test", u"", data), HostStoreStatus::Absent);
}
