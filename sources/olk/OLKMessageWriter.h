// The message writer that turns a record without a source file into RFC 822 text belongs to the
// converters, which register one writer per layout; without one, the seam answers failure so such
// messages yield no text.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

namespace olkintp {

class OLKStore;
template <int V>
class OLKMessage;

// Writes the message to the stream with the given starting number for its boundaries; false when
// the message could not be written whole (the caller then discards what was written).
template <int V>
using OLKMessageWriterFunction =
    std::function<bool(const OLKMessage<V>& message, const OLKStore& store, uint32_t startingNumber, std::ostream& out)>;

// The process's writer of layout V; empty until the converters register theirs.
template <int V>
OLKMessageWriterFunction<V>& RegisteredOLKMessageWriter();

template <int V>
class OLKMessageToMIMEConverter {
public:
    explicit OLKMessageToMIMEConverter(uint32_t boundarySeed) : boundarySeed_(boundarySeed) {}
    bool Convert(const OLKMessage<V>& message, const OLKStore& store, std::ostream& out)
    {
        const OLKMessageWriterFunction<V>& writer = RegisteredOLKMessageWriter<V>();
        return writer ? writer(message, store, boundarySeed_, out) : false;
    }
    uint32_t GetBoundarySeed() const { return boundarySeed_; }

private:
    uint32_t boundarySeed_;
};

}  // namespace olkintp
