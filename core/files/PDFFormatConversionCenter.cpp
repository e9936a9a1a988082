#include "core/files/PDFFormatConversionCenter.h"

#include <utility>

namespace DraveneMIMEEngineCommon {

std::shared_ptr<PDFFormatConversionCenter> PDFFormatConversionCenter::Instance()
{
    // A function-local static is initialised once even when two threads arrive first together.
    static const std::shared_ptr<PDFFormatConversionCenter> instance =
        std::make_shared<PDFFormatConversionCenter>();
    return instance;
}

bool PDFFormatConversionCenter::RegisterConverter(const std::string& name,
                                                  std::shared_ptr<IPDFFormatConverter> converter)
{
    // An empty entry would hide every converter that sorts after it.
    if (!converter)
        return false;
    return converters_.emplace(name, std::move(converter)).second;
}

std::shared_ptr<IPDFFormatConverter> PDFFormatConversionCenter::GetDefaultConverter() const
{
    if (converters_.empty())
        return nullptr;
    return converters_.begin()->second;
}

}  // namespace DraveneMIMEEngineCommon
