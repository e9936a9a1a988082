// The zstd frame of the descriptor files that every new Entourage archive bundle receives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DraveneMIMEEngineCommon {

inline constexpr size_t kMSEBundleTemplateSize = 4797;
inline constexpr size_t kMSEArchiveXmlSize = 269;
inline constexpr size_t kMSEInfoPlistSize = 424;
inline constexpr size_t kMSEPkgInfoSize = 8;
inline constexpr size_t kMSEAppleDoubleSize = 4096;

extern const uint8_t kMSEBundleTemplateFrame[];
extern const size_t kMSEBundleTemplateFrameSize;

}  // namespace DraveneMIMEEngineCommon
