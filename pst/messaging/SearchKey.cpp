#include "pst/messaging/SearchKey.h"

#include <stdexcept>

#include "platform/Random.h"

namespace pstsdk {

namespace {

constexpr size_t kSearchKeySize = 16;

std::function<std::vector<uint8_t>()>& TestSource()
{
    static std::function<std::vector<uint8_t>()> source;
    return source;
}

}  // namespace

std::vector<uint8_t> make_search_key()
{
    if (TestSource()) {
        std::vector<uint8_t> key = TestSource()();
        key.resize(kSearchKeySize, 0);
        return key;
    }
    std::vector<uint8_t> key(kSearchKeySize);
    if (!DVPlatform::SecureRandomBytes(key.data(), key.size()))
        throw std::runtime_error("no random bytes for a search key");
    return key;
}

void set_search_key_source_for_testing(std::function<std::vector<uint8_t>()> source)
{
    TestSource() = std::move(source);
}

}  // namespace pstsdk
