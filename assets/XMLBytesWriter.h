// Serialises an XML document into a shared byte vector, for stores that keep XML in memory or
// inside archive items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <pugixml.hpp>

namespace DraveneMIMEEngineCommon {

class XMLBytesWriter : public pugi::xml_writer {
public:
    explicit XMLBytesWriter(std::shared_ptr<std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}

    // Appends to whatever the vector already holds.
    void write(const void* data, size_t size) override
    {
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes_->insert(bytes_->end(), begin, begin + size);
    }

private:
    std::shared_ptr<std::vector<uint8_t>> bytes_;
};

}  // namespace DraveneMIMEEngineCommon
