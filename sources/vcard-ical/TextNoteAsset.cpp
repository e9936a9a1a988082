/*
 * Reads one text file on construction, names the note after it and keeps its decoded text, which
 * ConvertToPlainText later writes out without going back to the file.
 */
#include "sources/vcard-ical/TextNoteAsset.h"

#include <ostream>

#include "assets/NotImplemented.h"
#include "assets/cards/CardFileText.h"
#include "assets/cards/CardTextEncoding.h"
#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

TextNoteAsset::TextNoteAsset(const std::u16string& path)
{
    std::u16string stem = FileNameOfPath(path);
    const size_t dot = stem.rfind(u'.');
    // Only the last extension goes: "list.old.txt" becomes "list.old". A name whose only dot comes
    // first, such as ".txt", is kept whole rather than becoming empty.
    if (dot != std::u16string::npos && dot > 0)
        stem.resize(dot);
    displayName = stem;
    fileNameStem = stem;
    std::string bytes;
    if (ReadCardFile(path, bytes)) {
        // Counts the bytes as stored, before decoding, so it can differ from the length of text_.
        size_ = bytes.size();
        // The same byte forms as card files: a UTF-8 mark, or UTF-16 behind its mark.
        text_ = DecodeCardText(bytes);
    } else {
        readResult_ = DraveneCommon::OperationFailed;
    }
}

int TextNoteAsset::ConvertToPlainText(std::ostream& output, CancelPtr, LoggerPtr)
{
    // Here 0 means nothing was written and 1 means success, the reverse of the status codes used
    // by the folders.
    if (readResult_ != 0)
        return 0;
    output.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    return output.good() ? 1 : 0;
}

int TextNoteAsset::ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr)
{
    return DraveneCommon::OperationFailed;
}

int TextNoteAsset::ConvertToXML(std::ostream&, CancelPtr, LoggerPtr)
{
    return DraveneCommon::OperationFailed;
}

int TextNoteAsset::ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr)
{
    ThrowNotImplemented("TextNoteAsset::ConvertToMAPINote");
}

}  // namespace DraveneMIMEEngineCommon
