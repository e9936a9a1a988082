// A renderer that turns one item into a PDF file. Only the user-interface layer can supply one
// (an off-screen web page), so the engine reaches it through this interface.
#pragma once

#include <memory>
#include <string>

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {

class IAsset;
class IAssetFolder;

class IPDFFormatConverter {
public:
    virtual ~IPDFFormatConverter() = default;
    // True when the PDF file was written.
    virtual bool ConvertAssetToPDF(std::shared_ptr<IAsset> asset, std::string outputPath,
                                   std::shared_ptr<IAssetFolder> folder,
                                   std::shared_ptr<DraveneCommon::ICancelable> cancelable,
                                   std::shared_ptr<DraveneCommon::ILogger> logger) = 0;
};

}  // namespace DraveneMIMEEngineCommon
