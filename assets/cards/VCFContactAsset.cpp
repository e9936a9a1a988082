#include "assets/cards/VCFContactAsset.h"

#include "assets/NotImplemented.h"
#include "assets/cards/CardFileText.h"
#include "assets/cards/CardTextEncoding.h"
#include "core/files/SafeFileNames.h"
#include "core/types/OperationResultCode.h"
#include "platform/HostPath.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

namespace {

VCFToPSTContactConversion& ContactConversion()
{
    static VCFToPSTContactConversion conversion;
    return conversion;
}

}  // namespace

void SetVCFToPSTContactConversion(VCFToPSTContactConversion conversion)
{
    ContactConversion() = std::move(conversion);
}

int ConvertVCFToPSTContact(std::istream& text, pstsdk::message& target, PSTContextPtr file)
{
    const auto& conversion = ContactConversion();
    return conversion ? conversion(text, target, std::move(file)) : DraveneCommon::OperationFailed;
}

VCFContactAsset::VCFContactAsset(const std::u16string& path)
{
    std::string bytes;
    if (ReadCardFile(path, bytes)) {
        Text.str(bytes);
        NormalizeText();
    } else {
        readResult_ = DraveneCommon::OperationFailed;
    }
    fileNameStem = FileNameOfPath(path);
}

VCFContactAsset::VCFContactAsset(std::shared_ptr<std::vector<uint8_t>> bytes)
{
    if (!bytes)
        bytes = std::make_shared<std::vector<uint8_t>>();
    Text.str(std::string(bytes->begin(), bytes->end()));
    Size = bytes->size();
    std::shared_ptr<DVDataStreamIn> memory = std::make_shared<DVByteVectorData>(bytes);
    View.Parse(LockDataStream(std::move(memory)));
    displayName = u"Contact: " + View.DisplayName;
    if (!View.Company.empty())
        displayName += u"\r\n" + View.Company;
    fileNameStem = u"Contact - " + Utilities::MakeSafeFileName(View.DisplayName, 0);
}

VCFContactAsset::VCFContactAsset(const std::u16string& path, const std::string& card) : sourceFile_(path)
{
    Text.str(card);
    Size = card.size();
    auto bytes = std::make_shared<std::vector<uint8_t>>(card.begin(), card.end());
    std::shared_ptr<DVDataStreamIn> memory = std::make_shared<DVByteVectorData>(bytes);
    View.Parse(LockDataStream(std::move(memory)));
    displayName = u"Contact: " + View.DisplayName;
    if (!View.Company.empty())
        displayName += u"\r\n" + View.Company;
    // The file as the user finds it on this host.
    displayName += u"\r\n" + DVPlatform::ToUserPath(path);
    fileNameStem = FileNameOfPath(path);
}

void VCFContactAsset::NormalizeText()
{
    const std::string decoded = DecodeCardText(Text.str());
    Size = decoded.size();
    // Text too short to hold a line of a card is no card.
    Text.str(decoded.size() < 3 ? std::string() : WithCRLFLineEnds(decoded));
    Text.clear();
}

int VCFContactAsset::ConvertToVCF(std::ostream& output, int, CancelPtr, LoggerPtr)
{
    Text.clear();
    Text.seekg(0);
    const std::string text = Text.str();
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A target that did not take the text is a failed conversion, not an empty one.
    return output.good() ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
}

int VCFContactAsset::ConvertToPSTContact(pstsdk::message& target, PSTContextPtr context, CancelPtr, LoggerPtr)
{
    Text.clear();
    Text.seekg(0);
    return ConvertVCFToPSTContact(Text, target, std::move(context));
}

int VCFContactAsset::ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr)
{
    ThrowNotImplemented("VCFContactAsset::ConvertToMAPIMessage");
}

int VCFContactAsset::ConvertToXML(std::ostream&, CancelPtr, LoggerPtr)
{
    return DraveneCommon::OperationFailed;
}

}  // namespace DraveneMIMEEngineCommon
