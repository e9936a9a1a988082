#include "streams/IStreamCopy.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

std::shared_ptr<DVDataStreamIn> CopyIStreamToMemory(std::istream& input)
{
    std::string whole;
    if (auto* buffer = input.rdbuf()) {
        std::ostringstream all;
        buffer->pubseekpos(0, std::ios::in);
        all << buffer;
        whole = all.str();
    }
    return std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(whole.begin(), whole.end()));
}

}  // namespace DraveneMIMEEngineCommon
