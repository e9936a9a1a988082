// The message writer that turns a record without a source file into RFC 822 text belongs to the
// converters; until it is there, this seam answers failure so such messages yield no text.
#pragma once

#include <cstdint>
#include <ostream>

namespace olkintp {

class OLKStore;
template <int V>
class OLKMessage;

template <int V>
class OLKMessageToMIMEConverter {
public:
    explicit OLKMessageToMIMEConverter(uint32_t boundarySeed) : boundarySeed_(boundarySeed) {}
    bool Convert(const OLKMessage<V>& message, const OLKStore& store, std::ostream& out)
    {
        (void)message;
        (void)store;
        (void)out;
        return false;
    }
    uint32_t GetBoundarySeed() const { return boundarySeed_; }

private:
    uint32_t boundarySeed_;
};

}  // namespace olkintp
