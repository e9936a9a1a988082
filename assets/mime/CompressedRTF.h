// Outlook's compressed RTF bodies (the LZFu and MELA forms): decoding, with the offsets of the
// pictures found on the way.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/mime/RTFPictures.h"

namespace DraveneMIMEEngineCommon {

// Decodes `compressed` into `rtf` and lists the pictures of the RTF. Throws a std::string for a
// header or content that cannot be decoded: "Invalid compressed-RTF header", "compressed-RTF
// data size mismatch", "compressed-RTF CRC32 failed", "compressed-RTF data corrupt". An
// uncompressed body gives its RTF and false; an unknown type gives an empty RTF and false.
bool DecompressRTF(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& rtf,
                   std::vector<RTFPicture>& pictures);

// The CRC of the compressed form: the standard CRC-32 table, initial value 0, no final
// inversion.
uint32_t CompressedRTFCRC(const uint8_t* data, size_t length);

}  // namespace DraveneMIMEEngineCommon
