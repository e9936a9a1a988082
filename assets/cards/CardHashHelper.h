// Content hashes of contacts and events, taken over their parsed properties, so that the same
// card written with other line ends, folding or white space hashes the same.
#pragma once

#include <boost/crc.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "assets/cards/ICSParser.h"
#include "assets/cards/VCFParser.h"
#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// The shared part of both hash helpers: a CRC-32 (as zlib computes it) over, for each property
// in order, its name, each parameter's name and value, and its value, without separators.
template <class Parser>
class CardHashHelper : public Parser {
public:
    CardHashHelper() = default;

    void OnBeginComponent(int) override {}
    void OnEndComponent(int) override {}
    void Reset() override
    {
        Parser::Reset();
        crc_.reset();
    }

    // Parses the stream (locked meanwhile) and returns the hash of whatever properties were
    // delivered, also when the parse failed part way.
    virtual uint32_t ComputeHash(const std::shared_ptr<DVDataStreamIn>& stream)
    {
        this->Parse(LockDataStream(stream));
        return crc_.checksum();
    }

protected:
    void Hash(const VCFProperty& property, const std::string& value)
    {
        crc_.process_bytes(property.name.data(), property.name.size());
        for (const auto& [name, parameter] : property.parameters) {
            crc_.process_bytes(name.data(), name.size());
            crc_.process_bytes(parameter.data(), parameter.size());
        }
        crc_.process_bytes(value.data(), value.size());
    }

private:
    boost::crc_32_type crc_;
};

class VCFHashHelper : public CardHashHelper<VCFParser> {
public:
    void OnProperty(VCFProperty property, std::string value) override { Hash(property, value); }
};

class ICSHashHelper : public CardHashHelper<ICSParser> {
public:
    // Alarm ids change with every export of the same event, so they stay out of the hash.
    void OnProperty(VCFProperty property, std::string value) override
    {
        if (!ContentLineEqualsIgnoringCase(property.name, "X-WR-ALARMUID"))
            Hash(property, value);
    }
};

}  // namespace DraveneMIMEEngineCommon
