/*
 * Splits a dotted version text into its non-empty parts and derives the short version and the
 * build number from them. Both readers take their text from the caller, so they work on any
 * version, not just the compiled-in one.
 */
#include "platform/ProductVersion.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#ifndef VELMOOR_PRODUCT_VERSION
#define VELMOOR_PRODUCT_VERSION ""
#endif

namespace DVPlatform {

namespace {

// The parts are views into text, so they are valid only while its characters live.
std::vector<std::string_view> VersionParts(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string_view::npos ? text.size() : dot;
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

std::string ProductVersionText()
{
    return VELMOOR_PRODUCT_VERSION;
}

std::string VersionTextOf(std::string_view productVersion)
{
    const auto parts = VersionParts(productVersion);
    if (parts.size() < 2)
        return std::string(productVersion);
    return std::string(parts[0]) + "." + std::string(parts[1]);
}

int BuildNumberOf(std::string_view productVersion)
{
    const auto parts = VersionParts(productVersion);
    if (parts.size() < 3)
        return 0;
    std::string_view digits = parts[2];
    // std::from_chars accepts a minus sign but no plus, so "+24295" must lose its sign first.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("Product version build number out of range");
    // Parsing stops quietly at the first non-digit; comparing end rejects a part such as "24295b".
    if (error != std::errc() || end != digits.data() + digits.size())
        throw std::invalid_argument("Product version build number is not a number");
    return value;
}

}  // namespace DVPlatform
