// One Apple Mail message file (".emlx" or "<n>.partial.emlx") as an e-mail item. The file is read
// once; GMime parses the message's byte range of it; a partial message is completed from the part
// files and attachment folders beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"

namespace DraveneMIMEEngineCommon {

// What reading the file gave, before the item is built on it.
struct EMLXFileContent {
    std::shared_ptr<GMimeMessage> message;
    bool opened = false;
    // The count line was 0, negative, empty or no number.
    bool blank = false;
    // A part stayed missing, or the file is blank.
    bool partial = false;
    // Each part whose data is not in the mailbox, as BuildMessageFromEMLX names it.
    std::vector<std::string> missingParts;
    bool read = false;
    // Bytes of the message actually in the file.
    uint64_t messageSize = 0;
    // The file's modification time: when the message was stored there.
    int64_t arrivalDate = 0;
};

class EMLXEmailAsset : public EMLEmailAsset {
public:
    explicit EMLXEmailAsset(const std::u16string& path);

    // The message as GMime writes it; nothing when there is none.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    // A new separator line, then the message with mbox quoting; only "\n" without a message.
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                            LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    // The message's bytes in the file (0 without a message).
    uint64_t GetSize() override { return messageSize_; }

    // The file holds a message (HoldsMessage) and it was read.
    bool IsLoaded() const { return loaded_; }
    const std::u16string& GetFilePath() const { return path_; }

    // The text appended to the display name of a partial or blank item.
    static const char16_t* const kPartialWarning;

private:
    EMLXEmailAsset(const std::u16string& path, EMLXFileContent content);
    // Tells the run's log which attachments are written without their data.
    void ReportMissingParts(const LoggerPtr& logger) const;

    std::u16string path_;
    bool loaded_ = false;
    uint64_t messageSize_ = 0;
    std::vector<std::string> missingParts_;
};

// Reads the count line, the property list and the message of an EMLX file.
EMLXFileContent ReadEMLXFile(const std::u16string& path);

}  // namespace DraveneMIMEEngineCommon
