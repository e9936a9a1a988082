// The description of one character encoding: its Windows code page, the charset name that ICU
// opens and MIME writers put into their output, and whether ICU could open it here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace DraveneStringUtilities {

class CodePageRegistry;

class TextEncodingInfo {
public:
    // Only the registry makes entries; the key keeps std::make_shared usable for it alone.
    class Key {
        friend class CodePageRegistry;
        Key() = default;
    };

    TextEncodingInfo(Key, bool converterAvailable, int32_t codePage, int32_t reserved,
                     std::string charsetName, std::string displayName)
        : converterAvailable_(converterAvailable), codePage_(codePage), reserved_(reserved),
          charsetName_(std::move(charsetName)), displayName_(std::move(displayName))
    {
    }

    TextEncodingInfo(const TextEncodingInfo&) = delete;
    TextEncodingInfo& operator=(const TextEncodingInfo&) = delete;

    // True when ICU could open a converter for the charset name as the registry was built.
    bool IsConverterAvailable() const { return converterAvailable_; }
    int32_t CodePage() const { return codePage_; }
    int32_t Reserved() const { return reserved_; }
    const std::string& CharsetName() const { return charsetName_; }
    const std::string& DisplayName() const { return displayName_; }

private:
    const bool converterAvailable_;
    const int32_t codePage_;
    const int32_t reserved_;
    const std::string charsetName_;
    const std::string displayName_;
};

// Entries are shared and never change once made.
using TextEncodingRef = std::shared_ptr<const TextEncodingInfo>;

}  // namespace DraveneStringUtilities
