#include "core/text/CRC32Identifier.h"

#include <boost/crc.hpp>

namespace Utilities {

std::string CRC32DecimalString(std::string key)
{
    if (key.empty())
        return {};
    boost::crc_32_type crc;
    crc.process_bytes(key.data(), key.size());
    return std::to_string(static_cast<unsigned long>(crc.checksum()));
}

}  // namespace Utilities
