// The note item over one plain-text file of a text-note folder: named after the file, its text
// the file's text as UTF-8 without a byte-order mark.
#pragma once

#include <cstdint>
#include <string>

#include "assets/AssetBases.h"

namespace DraveneMIMEEngineCommon {

class TextNoteAsset : public NoteAssetBase {
public:
    // Reads the file read-only; a file that cannot be read gives an empty item whose
    // GetReadResult is 2. Display name and source path are the file name without extension.
    explicit TextNoteAsset(const std::u16string& path);

    // Writes the text (a UTF-8 mark dropped, UTF-16 with a mark as UTF-8); nonzero when written.
    int ConvertToPlainText(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    // Not offered by a note read from a text file: 2.
    int ConvertToPSTNote(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    // Throws "TextNoteAsset::ConvertToMAPINote : Not implemented.".
    int ConvertToMAPINote(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    uint64_t GetSize() override { return size_; }

    int GetReadResult() const { return readResult_; }
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
    uint64_t size_ = 0;
    int readResult_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
