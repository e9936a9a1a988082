// One token of a stored query: the keyword text under property 1 and the value under property 2,
// both UTF-8 without a terminator. An empty string is stored as an absent property.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/PropertyData.h"

namespace DraveneMIMEEngineCommon {

class QueryTokenData : public DVPropertyData {
public:
    static constexpr uint32_t kKeywordTag = 1;
    static constexpr uint32_t kValueTag = 2;

    QueryTokenData() = default;
    // Reads (and writes) the given bytes in place.
    explicit QueryTokenData(std::shared_ptr<Bytes> buffer) : DVPropertyData(std::move(buffer)) {}

    std::string GetKeyword() { return GetStringProperty(kKeywordTag); }
    std::string GetValue() { return GetStringProperty(kValueTag); }
    void SetKeyword(const std::string& keyword) { SetPropertyBytes(kKeywordTag, keyword.data(), keyword.size()); }
    void SetValue(const std::string& value) { SetPropertyBytes(kValueTag, value.data(), value.size()); }
};

}  // namespace DraveneMIMEEngineCommon
