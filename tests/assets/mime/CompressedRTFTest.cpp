#include "assets/mime/CompressedRTF.h"
#include "assets/mime/RTFPictures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DraveneMIMEEngineCommon;

namespace {

using RTFBytes = std::vector<uint8_t>;

void PutLE32(RTFBytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

RTFBytes Header(uint32_t contentLength, uint32_t rawSize, uint32_t type, uint32_t crc)
{
    RTFBytes out;
    PutLE32(out, contentLength + 12);
    PutLE32(out, rawSize);
    PutLE32(out, type);
    PutLE32(out, crc);
    return out;
}

// A compressed body of literals only, with a correct CRC, so any RTF can be fed to the decoder.
RTFBytes CompressLiterals(const std::string& rtf, uint32_t rawSize)
{
    RTFBytes content;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (i % 8 == 0)
            content.push_back(0);
        content.push_back(static_cast<uint8_t>(rtf[i]));
    }
    RTFBytes out = Header(static_cast<uint32_t>(content.size()), rawSize, 0x75465A4C,
                       CompressedRTFCRC(content.data(), content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

RTFBytes WithContent(uint32_t rawSize, uint32_t type, const RTFBytes& content)
{
    RTFBytes out = Header(static_cast<uint32_t>(content.size()), rawSize, type,
                       CompressedRTFCRC(content.data(), content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::string Text(const RTFBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string DecodeError(const RTFBytes& input)
{
    RTFBytes rtf;
    std::vector<RTFPicture> pictures;
    try {
        DecompressRTF(input, rtf, pictures);
    } catch (const std::string& error) {
        return error;
    }
    return "";
}

TEST(CompressedRTF, PublishedExamplesDecode)
{
    const RTFBytes simple = {0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7,
                          0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a,
                          0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d,
                          0x0a, 0x80, 0x0f, 0xa0};
    const RTFBytes overlapping = {0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xe2, 0xd4, 0x4b,
                               0x51, 0x41, 0x00, 0x04, 0x20, 0x57, 0x58, 0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0};
    const std::string raw = "{\\rtf1\\ansi\\ansicpg1252\\pard test}";
    RTFBytes uncompressed = Header(static_cast<uint32_t>(raw.size()), static_cast<uint32_t>(raw.size()), 0x414C454D, 0);
    uncompressed.insert(uncompressed.end(), raw.begin(), raw.end());

    struct Case {
        const RTFBytes* input;
        std::string rtf;
    } cases[] = {
        {&simple, "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"},
        {&overlapping, "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"},
        {&uncompressed, raw},
    };
    for (const Case& c : cases) {
        RTFBytes rtf;
        std::vector<RTFPicture> pictures;
        EXPECT_FALSE(DecompressRTF(*c.input, rtf, pictures));
        EXPECT_EQ(Text(rtf), c.rtf);
        EXPECT_TRUE(pictures.empty());
    }
}

TEST(CompressedRTF, BadHeadersAndBadContentAreReported)
{
    const RTFBytes good = CompressLiterals("{\\rtf1 abc}", 11);
    RTFBytes changed = good;
    changed.back() ^= 0x20;
    RTFBytes wrongSize = good;
    wrongSize[0] += 1;
    // The CRC is right, but RAWSIZE asks for far more than the input can give: no buffer of
    // that size is made.
    RTFBytes huge = CompressLiterals("{\\rtf1 abc}", 0xFFFFFFF0u);
    // RAWSIZE within reach, but the tokens end first.
    RTFBytes truncated = CompressLiterals("{\\rtf1 abc}", 40);
    // A reference into the unwritten part of the first window (where the end mark points).
    RTFBytes beforeStart = WithContent(4, 0x75465A4C, {0x01, 0x0f, 0xf2});

    struct Case {
        RTFBytes input;
        std::string error;
    } cases[] = {
        {RTFBytes(15, 0), "Invalid compressed-RTF header"},
        {wrongSize, "compressed-RTF data size mismatch"},
        {changed, "compressed-RTF CRC32 failed"},
        {huge, "compressed-RTF data corrupt"},
        {truncated, "compressed-RTF data corrupt"},
        {beforeStart, "compressed-RTF data corrupt"},
        {good, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeError(c.input), c.error);

    RTFBytes rtf = {1, 2};
    std::vector<RTFPicture> pictures;
    EXPECT_FALSE(DecompressRTF(WithContent(3, 0x12345678, {'a', 'b', 'c'}), rtf, pictures));
    EXPECT_TRUE(rtf.empty());
}

const std::string kShapePicture =
    "{\\rtf1 before {\\*\\shppict{\\pict\\pngblip\\bliptag1234 89504e47}}"
    "{\\nonshppict{\\pict\\wmetafile8 0100}} after}";

TEST(CompressedRTF, PicturesAreFoundWhileDecoding)
{
    RTFBytes rtf;
    std::vector<RTFPicture> pictures;
    EXPECT_TRUE(DecompressRTF(CompressLiterals(kShapePicture, static_cast<uint32_t>(kShapePicture.size())), rtf, pictures));
    EXPECT_EQ(Text(rtf), kShapePicture);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].kind, 1);
    EXPECT_EQ(pictures[0].extension, "png");
    EXPECT_EQ(pictures[0].blipTag, "1234");
    EXPECT_EQ(kShapePicture.substr(pictures[0].dataStart, pictures[0].dataLength), "89504e47");
    EXPECT_EQ(kShapePicture.substr(pictures[0].groupStart, pictures[0].groupLength),
              "{\\*\\shppict{\\pict\\pngblip\\bliptag1234 89504e47}}");
    EXPECT_EQ(pictures[1].kind, 2);
    EXPECT_EQ(pictures[1].extension, "wmf");
    EXPECT_EQ(kShapePicture.substr(pictures[1].groupStart, pictures[1].groupLength),
              "{\\nonshppict{\\pict\\wmetafile8 0100}}");
}

std::vector<RTFPicture> Scan(const std::string& rtf)
{
    std::vector<RTFPicture> pictures;
    RTFBytes out;
    DecompressRTF(CompressLiterals(rtf, static_cast<uint32_t>(rtf.size())), out, pictures);
    return pictures;
}

TEST(RTFPictures, PlaceholdersReplaceBothAlternativesOfAShape)
{
    const RTFBytes rtf(kShapePicture.begin(), kShapePicture.end());
    RTFBytes out;
    std::vector<RTFImageAttachment> attachments;
    InsertRTFAttachmentPlaceholders(rtf, Scan(kShapePicture), out, attachments);
    EXPECT_EQ(Text(out), "{\\rtf1 before {\\rtfltr\\fs16 <<< Attachment : Image 1234.png >>>} after}");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].name, "Image 1234.png");
    EXPECT_EQ(attachments[0].mimeType, "application/png");
    EXPECT_EQ(Text(attachments[0].data), "89504e47");
    EXPECT_EQ(attachments[0].hexEncoded, 1);
}

TEST(RTFPictures, EachPictureOfAShapeIsTakenOnce)
{
    // A reader that knows shapes ignores a shape's drawing ("shprslt") and the "nonshppict"
    // alternative; the drawing gives the picture only when the shape holds none of its own.
    const std::string shapeWithOwnPicture =
        "{\\rtf1 a {\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv 75}}"
        "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\bliptag-5{\\*\\blipuid 0a}\\bin4 a}{b}}}{\\sp{\\sn wzName}{\\sv Picture 1}}}"
        "{\\shprslt\\par\\pard\\absnoovrlp1 {\\pict\\wmetafile8\\bliptag-5 0100}}} b}";
    const std::string shapeGroup =
        "{\\rtf1 {\\shpgrp{\\*\\shpinst{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\bliptag1 00}}}}}"
        "{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\jpegblip\\bliptag2 ff}}}}}}"
        "{\\shprslt{\\pict\\wmetafile8\\bliptag9 0100}}}.}";
    const std::string textBoxShape =
        "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt box}}"
        "{\\shprslt{\\pict\\wmetafile8\\bliptag3 0100}}} z}";
    const std::string textBoxWithPicture =
        "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt Hello {\\*\\shppict{\\pict\\pngblip\\bliptag8 00}}"
        "{\\nonshppict{\\pict\\wmetafile8\\bliptag8 0100}}}}{\\shprslt Hello {\\pict\\wmetafile8\\bliptag8 0100}}} z}";
    const std::string shapePictureWithLineBreak =
        "{\\rtf1 {\\pard x{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}}"
        "\\pngblip\\bliptag7 89504e47}}\r\n{\\nonshppict{\\pict\\wmetafile8\\bliptag7 0100}} y}}";
    const std::string shapePictureThenAnother =
        "{\\rtf1 {\\*\\shppict{\\pict\\pngblip\\bliptag5 00}} mid {\\pard{\\pict\\jpegblip\\bliptag6 ff}} end}";
    const std::string aloneAlternative = "{\\rtf1 {\\nonshppict{\\pict\\wmetafile8\\bliptag4 0100}} w}";

    auto placeholder = [](const std::string& name) { return "{\\rtfltr\\fs16 <<< Attachment : " + name + " >>>}"; };
    struct Case {
        const std::string* rtf;
        std::vector<std::string> names;
        std::string out;
    } cases[] = {
        {&shapeWithOwnPicture, {"Image -5.png"}, "{\\rtf1 a " + placeholder("Image -5.png") + " b}"},
        {&shapeGroup, {"Image 1.png", "Image 2.jpg"},
         "{\\rtf1 " + placeholder("Image 1.png") + placeholder("Image 2.jpg") + ".}"},
        {&textBoxShape, {"Image 3.wmf"},
         "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt box}}" + placeholder("Image 3.wmf") + "} z}"},
        {&textBoxWithPicture, {"Image 8.png"},
         "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt Hello " + placeholder("Image 8.png") +
             "}}{\\shprslt Hello {\\pict\\wmetafile8\\bliptag8 0100}}} z}"},
        {&shapePictureWithLineBreak, {"Image 7.png"}, "{\\rtf1 {\\pard x" + placeholder("Image 7.png") + " y}}"},
        {&shapePictureThenAnother, {"Image 5.png", "Image 6.jpg"},
         "{\\rtf1 " + placeholder("Image 5.png") + " mid " + placeholder("Image 6.jpg") + " end}"},
        {&aloneAlternative, {"Image 4.wmf"}, "{\\rtf1 " + placeholder("Image 4.wmf") + " w}"},
    };
    for (const Case& c : cases) {
        VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
        RTFBytes out;
        std::vector<RTFImageAttachment> attachments;
        InsertRTFAttachmentPlaceholders(RTFBytes(c.rtf->begin(), c.rtf->end()), Scan(*c.rtf), out, attachments);
        std::vector<std::string> names;
        for (const RTFImageAttachment& attachment : attachments)
            names.push_back(attachment.name);
        EXPECT_EQ(names, c.names) << *c.rtf;
        EXPECT_EQ(Text(out), c.out) << *c.rtf;
        EXPECT_EQ(log.Count("overlapping picture ranges"), 0u) << *c.rtf;
    }

    // Shapes left open, nested past the depth that is followed, or with a bin count past the end
    // still give the shape's own picture once.
    const std::string shape = "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\bliptag1 00}}}}";
    const std::string drawing = "{\\shprslt{\\pict\\wmetafile8\\bliptag1 0100}}";
    const std::string hostile[] = {
        shape + drawing,
        shape + drawing + "}" + std::string(100000, '{') + "\\shp" + std::string(100000, '}') + "}",
        shape + "{\\shprslt\\bin999999999 {\\pict\\wmetafile8\\bliptag1 0100}}}}",
    };
    for (const std::string& rtf : hostile) {
        RTFBytes out;
        std::vector<RTFImageAttachment> attachments;
        InsertRTFAttachmentPlaceholders(RTFBytes(rtf.begin(), rtf.end()), Scan(rtf), out, attachments);
        ASSERT_EQ(attachments.size(), 1u) << rtf.substr(0, 200);
        EXPECT_EQ(attachments[0].name, "Image 1.png");
    }

    // The shape's own picture keeps its data, braces inside its binary bytes included.
    RTFBytes out;
    std::vector<RTFImageAttachment> attachments;
    InsertRTFAttachmentPlaceholders(RTFBytes(shapeWithOwnPicture.begin(), shapeWithOwnPicture.end()),
                                    Scan(shapeWithOwnPicture), out, attachments);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(Text(attachments[0].data), "a}{b");
    EXPECT_EQ(attachments[0].hexEncoded, 0);
}

TEST(RTFPictures, SameTagSharesOneAttachmentAndBinDataIsNotHex)
{
    // Each picture stands in a paragraph group, the group that its placeholder replaces.
    const std::string twice =
        "{\\rtf1 {\\pard{\\pict\\jpegblip\\bliptag7 ffd8}} and {\\pard{\\pict\\jpegblip\\bliptag7 ffd8}}}";
    RTFBytes out;
    std::vector<RTFImageAttachment> attachments;
    InsertRTFAttachmentPlaceholders(RTFBytes(twice.begin(), twice.end()), Scan(twice), out, attachments);
    EXPECT_EQ(attachments.size(), 1u);
    EXPECT_EQ(Text(out), "{\\rtf1 {\\rtfltr\\fs16 <<< Attachment : Image 7.jpg >>>} and "
                         "{\\rtfltr\\fs16 <<< Attachment : Image 7.jpg >>>}}");

    const std::string binary = std::string("{\\rtf1 {\\pard{\\pict\\pngblip\\bliptag9\\bin4 ") + std::string("\x89PNG", 4) + "}}}";
    attachments.clear();
    InsertRTFAttachmentPlaceholders(RTFBytes(binary.begin(), binary.end()), Scan(binary), out, attachments);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].hexEncoded, 0);
    EXPECT_EQ(Text(attachments[0].data), std::string("\x89PNG", 4));
}

TEST(RTFPictures, HostileTextStaysInsideItsBuffer)
{
    // A bin count far past the end, an unclosed group, and braces nested 100,000 deep.
    const std::string binPastEnd = "{\\rtf1 {\\pict\\pngblip\\bin999999999 abc";
    const std::string unclosed = "{\\rtf1 {\\*\\shppict{\\pict\\pngblip 0102";
    const std::string deep = "{\\rtf1 " + std::string(100000, '{') + "\\pict\\pngblip 00" + std::string(100000, '}') + "}";
    const std::string deepInside = "{\\rtf1 {{\\pict " + std::string(100000, '{') + std::string(100000, '}') + "}}}";
    for (const std::string* rtf : {&binPastEnd, &unclosed, &deep, &deepInside}) {
        EXPECT_TRUE(Scan(*rtf).empty());
    }

    // Pictures handed in by a caller are clamped to the text as well.
    RTFPicture wild;
    wild.kind = 1;
    wild.extension = "png";
    wild.dataStart = 5;
    wild.dataLength = 1 << 30;
    wild.groupStart = -20;
    wild.groupLength = 1 << 30;
    RTFPicture next = wild;
    next.kind = 0;
    next.groupStart = 2;
    next.groupLength = 3;
    const std::string text = "{\\rtf1 x}";
    RTFBytes out;
    std::vector<RTFImageAttachment> attachments;
    // The overlap is reported in the program's log; standard output stays untouched.
    VelmoorTest::LogCapture log(DraveneCommon::LogDiagnostic);
    testing::internal::CaptureStdout();
    InsertRTFAttachmentPlaceholders(RTFBytes(text.begin(), text.end()), {wild, next}, out, attachments);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.Count("overlapping picture ranges"), 1u);
    EXPECT_EQ(Text(attachments[0].data), "1 x}");
    EXPECT_EQ(Text(out), "{\\rtfltr\\fs16 <<< Attachment : Image .png >>>}{\\rtfltr\\fs16 <<< Attachment : Image .png >>>}");
}

TEST(RTFPictures, ManyPicturesInOneGroupDoNotScanWithoutEnd)
{
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 20000; ++i)
        rtf += "\\pict ";
    rtf += "}";
    // Every offset looks back to the same "{"; the work budget keeps the scan linear.
    EXPECT_LE(Scan(rtf).size(), 20000u);
}

}  // namespace
