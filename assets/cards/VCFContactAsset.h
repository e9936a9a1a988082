// A contact item over vCard text, from a file of a vCard folder or from archived bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "assets/ItemReport.h"
#include "assets/cards/VCFToContactViewConverter.h"

namespace DraveneMIMEEngineCommon {

// The conversion of a vCard into a PST contact lives with the converters above this library;
// they fill it in at start-up. Unset, it answers 2 (failed) and writes nothing.
using VCFToPSTContactConversion = std::function<int(std::istream& text, pstsdk::message& target, PSTContextPtr file)>;
void SetVCFToPSTContactConversion(VCFToPSTContactConversion conversion);
int ConvertVCFToPSTContact(std::istream& text, pstsdk::message& target, PSTContextPtr file);

class VCFContactAsset : public ContactAssetBase, public IItemSourceFile {
public:
    // Reads the file read-only; a file that cannot be read gives an empty item whose
    // GetReadResult is 2.
    explicit VCFContactAsset(const std::u16string& path);
    // Parses the bytes in place for the display name and file-name stem.
    explicit VCFContactAsset(std::shared_ptr<std::vector<uint8_t>> bytes);
    // One card of the file at `path` (its text with CR LF line ends): named by the card, with the
    // file's path on its second line so that a log names the file; the file's name is the stem,
    // so that the cards of one file are written back into one file.
    VCFContactAsset(const std::u16string& path, const std::string& card);

    std::u16string SourceFile() const override { return sourceFile_; }

    int ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTContact(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                            LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    uint64_t GetSize() override { return Size; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

    // 0 when the item's text was read, 2 when its file could not be read.
    int GetReadResult() const { return readResult_; }

    // Drops a byte-order mark, brings UTF-16 text to UTF-8, sets the size and ends every line
    // with CR LF.
    void NormalizeText();

    std::stringstream Text;
    uint64_t Size = 0;
    VCFToContactViewConverter View;

private:
    int readResult_ = 0;
    std::u16string sourceFile_;
};

}  // namespace DraveneMIMEEngineCommon
