#include "stores/localmail/EMLXEmailAsset.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <ctime>
#include <ostream>
#include <vector>

#include "assets/mime/GMimeHandles.h"
#include "assets/mime/EMLXPartialMessage.h"
#include "assets/mime/LocalFileSeam.h"
#include "assets/mime/MboxBody.h"
#include "assets/mime/MessageDates.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"
#include "stores/localmail/EMLXFile.h"
#include "stores/localmail/MessageFileCheck.h"

namespace DraveneMIMEEngineCommon {

const char16_t* const EMLXEmailAsset::kPartialWarning =
    u"\r\n(Warning: This email has been partially downloaded from server or it may have uncached Attachments.)";

namespace {

struct ClosingFile {
    FILE* file;
    ~ClosingFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

std::u16string FileNameOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Reads up to `count` bytes at the file's position.
std::string ReadUpTo(FILE* file, size_t count)
{
    std::string text;
    char block[1024];
    while (text.size() < count) {
        const size_t want = std::min(sizeof block, count - text.size());
        const size_t got = std::fread(block, 1, want, file);
        text.append(block, got);
        if (got < want)
            break;
    }
    return text;
}

std::shared_ptr<GMimeMessage> ParseMessageRange(const std::u16string& path, int64_t start, int64_t end)
{
    FILE* file = LocalFiles::OpenForReading(path);
    if (file == nullptr)
        return {};
    // The stream owns the file from here on.
    GMimeStream* stream = g_mime_stream_file_new_with_bounds(file, start, end);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    auto message = AdoptGObject(g_mime_parser_construct_message(parser, nullptr));
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

}  // namespace

EMLXFileContent ReadEMLXFile(const std::u16string& path)
{
    EMLXFileContent content;
    ClosingFile file {LocalFiles::OpenForReading(path)};
    if (file.file == nullptr)
        return content;
    content.opened = true;
    content.arrivalDate = LocalFiles::ModificationTime(file.file);
    const EMLXCountLine line = ParseEMLXCountLine(ReadUpTo(file.file, kEMLXCountLineLimit + 1));
    if (!line.isNumber)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: On mimeSize in EMLXEmailAsset\n");
    // A negative count would reach back before the message: it is read as a blank file.
    if (line.count <= 0) {
        content.blank = true;
        content.partial = true;
        return content;
    }
    const auto start = static_cast<int64_t>(line.length);
    const int64_t end = start + line.count;
    if (std::fseek(file.file, 0, SEEK_END) != 0)
        return content;
    const int64_t fileSize = std::ftell(file.file);
    if (fileSize > end && std::fseek(file.file, static_cast<long>(end), SEEK_SET) == 0) {
        const auto values = ReadEMLXPropertyList(ReadUpTo(file.file, kEMLXPropertyListLimit));
        const auto flags = values.find("flags");
        if (flags != values.end() && (ParseEMLXFlags(flags->second) & 1) != 0)
            content.read = true;
    }
    content.messageSize = static_cast<uint64_t>(std::max<int64_t>(0, std::min(end, fileSize) - start));
    content.message = ParseMessageRange(path, start, end);
    if (content.message) {
        std::vector<int32_t> partPath;
        const std::u16string folder = LocalFiles::Parent(path);
        if (BuildMessageFromEMLX(g_mime_message_get_mime_part(content.message.get()), partPath,
                                 EMLXMessageNumber(FileNameOf(path)), folder, content.missingParts))
            content.partial = true;
    }
    return content;
}

EMLXEmailAsset::EMLXEmailAsset(const std::u16string& path) : EMLXEmailAsset(path, ReadEMLXFile(path)) {}

EMLXEmailAsset::EMLXEmailAsset(const std::u16string& path, EMLXFileContent content)
    : EMLEmailAsset(content.message, 0), path_(path)
{
    if (!content.opened)
        return;
    SetArrivalDate(content.arrivalDate);
    if (content.blank)
        ReplaceDisplayName(u"Skipped : Blank EMLX file: " + path);
    if (HoldsMessage(content.message)) {
        loaded_ = true;
        messageSize_ = content.messageSize;
    }
    if (content.read)
        AddFlags(ReadFlag);
    if (content.partial) {
        AddFlags(PartialFlag);
        displayName += kPartialWarning;
    }
    missingParts_ = std::move(content.missingParts);
}

void EMLXEmailAsset::ReportMissingParts(const LoggerPtr& logger) const
{
    if (!logger)
        return;
    for (const auto& part : missingParts_)
        logger->Log(u"[Info] The attachment " + DraveneStringUtilities::UTF8ToWide(part) +
                        u" is written without its data: Apple Mail did not keep it in the mailbox",
                    true, true);
}

int EMLXEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr logger)
{
    if (!GetMessage())
        return 0;
    if (!target)
        return 2;
    ReportMissingParts(logger);
    GMimeStream* stream = CreateGMimeStreamOnData(target);
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(GetMessage().get()), nullptr, stream);
    g_mime_stream_flush(stream);
    g_object_unref(stream);
    return written < 0 ? 2 : 0;
}

int EMLXEmailAsset::ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger)
{
    if (GetMessage()) {
        int64_t date = GetMessageDate(GetMessage().get());
        if (date == 0)
            date = static_cast<int64_t>(std::time(nullptr));
        char text[256] = {};
        Utilities::FormatMboxFromDate(date, text, sizeof text, nullptr);
        output << "From - " << text << "\n";
        auto eml = std::make_shared<DVByteVectorData>();
        ConvertToEML(eml, cancel, logger);
        WriteMessageAsMBOX(eml, GetMessage().get(), output);
    }
    output << "\n";
    output.flush();
    return output.fail() ? 2 : 0;
}

int EMLXEmailAsset::ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                        LoggerPtr logger)
{
    if (!GetMessage())
        return 2;
    ReportMissingParts(logger);
    return EMLEmailAsset::ConvertToPSTMessage(target, std::move(context), std::move(cancel), std::move(logger));
}

int EMLXEmailAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger)
{
    if (!GetMessage())
        return 2;
    ReportMissingParts(logger);
    return EMLEmailAsset::ConvertToMAPIMessage(target, session, std::move(cancel), std::move(logger));
}

}  // namespace DraveneMIMEEngineCommon
