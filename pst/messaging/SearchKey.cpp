#include "pst/messaging/SearchKey.h"

#include <atomic>
#include <cstring>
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

uint64_t Mix(uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A key has only to differ from every other: the system's random source is asked once per
// process (a system call per key was some 0.7% of a copy), and each key is a bijective mix of
// that seed and a counter, so no two keys of a process share their first half.
struct KeyGenerator {
    uint64_t seed[2] = {};
    std::atomic<uint64_t> next{0};
    KeyGenerator()
    {
        if (!DVPlatform::SecureRandomBytes(seed, sizeof(seed)))
            throw std::runtime_error("no random bytes for a search key");
    }
};

}  // namespace

std::vector<uint8_t> make_search_key()
{
    if (TestSource()) {
        std::vector<uint8_t> key = TestSource()();
        key.resize(kSearchKeySize, 0);
        return key;
    }
    static KeyGenerator generator;
    const uint64_t n = generator.next.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
    const uint64_t halves[2] = {Mix(generator.seed[0] + n), Mix(generator.seed[1] ^ n)};
    std::vector<uint8_t> key(kSearchKeySize);
    std::memcpy(key.data(), halves, kSearchKeySize);
    return key;
}

void set_search_key_source_for_testing(std::function<std::vector<uint8_t>()> source)
{
    TestSource() = std::move(source);
}

}  // namespace pstsdk
