// Contact photos in any image format become JPEG, the one format every card and PST contact
// carries.
#pragma once

#include <cstdint>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Inputs larger than this are refused before decoding: photos are small, and a decoder handed an
// image of this size is more likely being attacked than used.
constexpr size_t kMaxPhotoInputBytes = 20 * 1024 * 1024;
// The most memory one decoded image may take, in megabytes; larger headers are refused unread.
constexpr int kPhotoAllocationLimitMB = 128;

// Decodes `input` (TIFF, PNG, GIF, BMP, JPEG and the other formats Qt reads, with its orientation
// applied) and appends it as a JPEG of the encoder's default quality to `output`. On failure
// `output` is left as it was and one error line is logged; never throws.
void ConvertTIFFToJpeg(const std::vector<uint8_t>& input, std::vector<uint8_t>& output);

}  // namespace DraveneMIMEEngineCommon
