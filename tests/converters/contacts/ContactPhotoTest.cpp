/*
 * Checks that ConvertTIFFToJpeg appends a freshly encoded JPEG to the caller's vector for six
 * sample images, and that it refuses unusable input by leaving the vector alone and logging one
 * error line. ImageMagick's convert draws the sample images into a temporary folder, and they are
 * read back as bytes; the PNG with the oversized header is put together by hand, chunk by chunk.
 * The refusal test also compares memory figures from Linux's /proc before and after the call, so
 * the reset, the first reading and the conversion must stay in that order.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "converters/contacts/ContactPhoto.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::vector<uint8_t> PhotoBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A file that cannot be opened gives an empty vector, because the stream iterator then starts at
// its end.
std::vector<uint8_t> ReadPhotoFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An image made by ImageMagick: `canvas` is what it draws ("gradient:red-blue", "xc:white").
std::vector<uint8_t> MadeImage(const VelmoorTest::TempDir& dir, const std::string& size, const std::string& canvas,
                          const std::string& name)
{
    const auto path = dir / name;
    // The extension in `name` picks the format convert writes. Its error output is dropped, so an
    // empty result is the sign of failure and callers assert on it.
    const std::string command = "convert -size " + size + " " + canvas + " '" + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadPhotoFile(path);
}

// The CRC-32 that PNG readers check for each chunk, worked out bit by bit. `0u - (crc & 1u)` is
// all ones when the low bit is set and zero otherwise, so the polynomial is applied only for a set
// bit.
uint32_t PngCrc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers with the high byte first: 40000 is 0x9C40 and becomes 00 00 9C 40.
std::string PngBigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A PNG whose header claims 40000 x 40000 pixels (6.4 GB decoded), with one tiny data chunk.
std::vector<uint8_t> HugeHeaderPng()
{
    // The length counts the data alone, while the checksum covers the type and the data.
    auto chunk = [](const std::string& type, const std::string& data) {
        return PngBigEndian(static_cast<uint32_t>(data.size())) + type + data + PngBigEndian(PngCrc32(type + data));
    };
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    const std::string header = PngBigEndian(40000) + PngBigEndian(40000) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string idat("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return PhotoBytes("\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", ""));
}

// Peak resident memory in kB since the last reset of the high-water mark.
long PeakResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is six characters long; atol skips the blanks after it and stops before the
        // unit. Without such a line the result is 0.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

long CurrentResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

}  // namespace

TEST(ConvertTIFFToJpeg, EveryFormatBecomesAJpegAppendedToTheOutput)
{
    VelmoorTest::TempDir dir;
    struct Case {
        const char* name;
        const char* canvas;
    } cases[] = {
        {"photo.tiff", "gradient:red-blue"}, {"photo.png", "gradient:green-yellow"},
        {"alpha.png", "gradient:none-red"},  {"photo.gif", "gradient:white-black"},
        {"photo.bmp", "gradient:blue-red"},  {"photo.jpg", "gradient:red-green"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> input = MadeImage(dir, "96x64", c.canvas, c.name);
        ASSERT_FALSE(input.empty()) << c.name << ": ImageMagick's convert made nothing";
        // Three bytes already in the output show that the JPEG is appended: it has to start at
        // index 3.
        const std::vector<uint8_t> before = {1, 2, 3};
        std::vector<uint8_t> output = before;
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        ConvertTIFFToJpeg(input, output);
        EXPECT_EQ(log.Text(), "") << c.name;
        // More than five bytes in all, so reading indexes 3 and 4 below stays in range.
        ASSERT_GT(output.size(), before.size() + 2) << c.name;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), output.begin())) << c.name;
        // FF D8 is the marker that opens a JPEG stream.
        EXPECT_EQ(output[3], 0xFF) << c.name;
        EXPECT_EQ(output[4], 0xD8) << c.name;
        const std::vector<uint8_t> jpeg(output.begin() + 3, output.end());
        EXPECT_NE(jpeg, input) << c.name << ": a JPEG is encoded again, not passed through";
        QImage again;
        ASSERT_TRUE(again.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG")) << c.name;
        EXPECT_EQ(again.width(), 96) << c.name;
        EXPECT_EQ(again.height(), 64) << c.name;
    }
}

TEST(ConvertTIFFToJpeg, UnreadableAndHostileInputsAreRefusedWithTheErrorText)
{
    VelmoorTest::TempDir dir;
    // A real image over the input limit: 2900 x 2900 pixels, 25 MB as BMP.
    const std::vector<uint8_t> large = MadeImage(dir, "2900x2900", "xc:white", "large.bmp");
    // 2900 x 2900 x 3 bytes is 25,230,000. The assertion stops the test if convert chose a more
    // compact form that would fall under the limit.
    ASSERT_GT(large.size(), 25000000u);
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
    } cases[] = {
        {"empty", {}},
        {"garbage", PhotoBytes("this is no image at all, just text with \x01\x02 bytes")},
        {"huge header", HugeHeaderPng()},
        {"25 MB", large},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> output = {7};
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        // Peak memory from here: the refusals must not decode first.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // Read after the high-water mark was reset; the stream's own block has closed it, so the
        // reset is written by now.
        const long before = CurrentResidentKB();
        ConvertTIFFToJpeg(c.input, output);
        const long peak = PeakResidentKB();
        EXPECT_EQ(output, std::vector<uint8_t>{7}) << c.what;
        const std::string text = log.Text();
        EXPECT_NE(text.find(" ERROR: ConvertTIFFToJpeg FAILED with following ERROR: GetLastStatus failed\n"),
                  std::string::npos)
            << c.what << ": " << text;
        // One line break means one log line: a refusal is reported once.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what;
        // The figures are in kB, so the bound is 200 MB, far below the 6.4 GB that decoding the
        // huge header would take.
        EXPECT_LT(peak - before, 200 * 1024) << c.what;
    }
}
