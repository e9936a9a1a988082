#include "stores/localmail/EMLXEmailAsset.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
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

// The whole file in one read, its length and modification time from the open descriptor; bytes
// that arrive after that (a file still being written) are left for the next pass.
bool ReadWholeFile(FILE* file, std::vector<uint8_t>& bytes, int64_t& modified)
{
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0 || info.st_size < 0)
        return false;
    modified = static_cast<int64_t>(info.st_mtime);
    // The size comes from the file system, yet memory beyond a first block follows the bytes that
    // really arrive.
    constexpr size_t kFirstBlock = size_t(16) << 20;
    const auto size = static_cast<size_t>(info.st_size);
    bytes.resize(std::min(size, kFirstBlock));
    size_t filled = 0;
    while (filled < size) {
        if (filled == bytes.size())
            bytes.resize(std::min(size, filled * 2));
        const ssize_t got = ::pread(::fileno(file), bytes.data() + filled, bytes.size() - filled,
                                    static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return true;
}

// GMime parses the message from the bytes already read, through the stream bridge: one open of the
// file per item, and no descriptor kept open by the parts for as long as the item lives.
std::shared_ptr<GMimeMessage> ParseMessage(std::shared_ptr<std::vector<uint8_t>> bytes)
{
    GMimeStream* stream = CreateGMimeStreamOnData(std::make_shared<DVByteVectorData>(std::move(bytes)));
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
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!ReadWholeFile(file.file, *bytes, content.arrivalDate))
        return content;
    const auto* text = reinterpret_cast<const char*>(bytes->data());
    const EMLXCountLine line =
        ParseEMLXCountLine(std::string_view(text, std::min(bytes->size(), kEMLXCountLineLimit + 1)));
    if (!line.isNumber)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: On mimeSize in EMLXEmailAsset\n");
    // A negative count would reach back before the message: it is read as a blank file.
    if (line.count <= 0) {
        content.blank = true;
        content.partial = true;
        return content;
    }
    const auto fileSize = static_cast<int64_t>(bytes->size());
    const auto start = std::min(static_cast<int64_t>(line.length), fileSize);
    const int64_t end = static_cast<int64_t>(line.length) + line.count;
    if (fileSize > end) {
        const size_t tail = std::min(static_cast<size_t>(fileSize - end), kEMLXPropertyListLimit);
        const auto values = ReadEMLXPropertyList(std::string_view(text + end, tail));
        const auto flags = values.find("flags");
        if (flags != values.end() && (ParseEMLXFlags(flags->second) & 1) != 0)
            content.read = true;
    }
    const int64_t messageEnd = std::min(end, fileSize);
    content.messageSize = static_cast<uint64_t>(std::max<int64_t>(0, messageEnd - start));
    // Only the message's range goes to the parser (and stays with the parsed parts).
    bytes->resize(static_cast<size_t>(std::max(messageEnd, start)));
    bytes->erase(bytes->begin(), bytes->begin() + start);
    content.message = ParseMessage(std::move(bytes));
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
