// Compressed RTF bodies from hostile bytes: decoding, the picture scan, the placeholders and the
// recovery of the HTML or text an RTF body wraps.
// The CRC is patched in for part of the inputs so that the decoder itself is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/mime/CompressedRTF.h"
#include "assets/mime/RTFDeencapsulation.h"
#include "assets/mime/RTFPictures.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> input(data, data + size);
    if (size >= 16 && (data[0] & 1)) {
        const uint32_t compSize = static_cast<uint32_t>(size - 4);
        const uint32_t crc = CompressedRTFCRC(input.data() + 16, size - 16);
        for (int i = 0; i < 4; ++i) {
            input[i] = static_cast<uint8_t>(compSize >> (8 * i));
            input[12 + i] = static_cast<uint8_t>(crc >> (8 * i));
        }
    }
    std::vector<uint8_t> rtf;
    std::vector<RTFPicture> pictures;
    try {
        DecompressRTF(input, rtf, pictures);
    } catch (const std::string&) {
        return 0;
    }
    std::string wrapped;
    DeencapsulateRTF(std::string_view(reinterpret_cast<const char*>(rtf.data()), rtf.size()), wrapped);
    std::vector<uint8_t> out;
    std::vector<RTFImageAttachment> attachments;
    InsertRTFAttachmentPlaceholders(rtf, pictures, out, attachments);
    // A document of its own is read once more, with its placeholders, as the HTML body.
    RTFDocumentToHTML(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    return 0;
}
