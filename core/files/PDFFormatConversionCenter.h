// The process-wide registry of PDF converters by name. Start-up registers the converters before
// any user of the registry runs; afterwards it is only read, so it has no lock of its own.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/files/IPDFFormatConverter.h"

namespace DraveneMIMEEngineCommon {

class PDFFormatConversionCenter {
public:
    // Created empty on the first call (safe against concurrent first calls), never replaced.
    static std::shared_ptr<PDFFormatConversionCenter> Instance();

    // False, keeping the registered one, when the name is taken; false for an empty converter.
    bool RegisterConverter(const std::string& name, std::shared_ptr<IPDFFormatConverter> converter);
    // The converter whose name sorts first by byte value; empty when none is registered.
    std::shared_ptr<IPDFFormatConverter> GetDefaultConverter() const;

private:
    std::map<std::string, std::shared_ptr<IPDFFormatConverter>> converters_;
};

}  // namespace DraveneMIMEEngineCommon
