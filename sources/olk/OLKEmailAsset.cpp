/*
 * Turns Outlook message records into mail assets that can be described, listed and exported. An
 * asset wraps either a message record or a bare message source, and most methods first check which
 * of the two it holds; the header getters return empty values for a bare source. Export goes
 * through one path: OpenSource finds the raw bytes, ConvertToEML copies them with uniform line
 * ends, and the MBOX and PST exports work on that copy in memory. Conversions return 0 on success,
 * and failures detected here are reported as 2.
 */
#include <gmime/gmime.h>

#include <ctime>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MboxBody.h"
#include "core/files/SafeFileNames.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKRecord.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"

namespace DraveneMIMEEngineCommon {

namespace olkemail {

// Holds a stream's lock for a scope.
class StreamLock {
public:
    // The destructor releases the lock, so early returns and exceptions cannot leave the stream
    // locked. Only a reference is kept, so the stream must outlive this object.
    explicit StreamLock(DVLockable& stream) : stream_(stream) { stream_.Lock(); }
    ~StreamLock() { stream_.Unlock(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    DVLockable& stream_;
};

// Copies the source to the target with CR, LF and CR LF each written as CR LF; the bytes read.
uint64_t CopyWithCRLF(DVDataReadable& source, DVDataWritable& target)
{
    std::vector<uint8_t> block(64 * 1024);
    std::vector<uint8_t> out;
    // Any byte may be an LF that grows to two bytes, so a 64 KB block can need 128 KB.
    out.reserve(block.size() * 2);
    uint64_t consumed = 0;
    // A CR is held back until the next byte shows whether an LF belongs to it. The flag lives
    // outside the read loop, so a CR ending one block and an LF starting the next still make one
    // line end. For CR CR LF, the second CR flushes the first and the LF completes the second: two
    // line ends, four bytes.
    bool pendingCR = false;
    for (;;) {
        const uint64_t n = source.Read_UnLocked(block.data(), block.size());
        if (n == 0)
            break;
        consumed += n;
        out.clear();
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t c = block[i];
            if (pendingCR) {
                pendingCR = false;
                out.push_back('\r');
                out.push_back('\n');
                if (c == '\n')
                    continue;
            }
            if (c == '\r') {
                pendingCR = true;
            } else if (c == '\n') {
                out.push_back('\r');
                out.push_back('\n');
            } else {
                out.push_back(c);
            }
        }
        if (!out.empty())
            target.Write_UnLocked(out.data(), out.size());
    }
    // A CR that is the very last byte has no successor to flush it, so its line end is written
    // here.
    if (pendingCR)
        target.Write_UnLocked("\r\n", 2);
    // Counts bytes read, not written, because the caller compares it with the source size: 10
    // bytes holding one bare LF write 11 but return 10.
    return consumed;
}

}  // namespace olkemail

// The record id fills the upper 32 bits and the signature the lower 32, so records of different
// kinds with the same id stay distinct. Id 5 with signature 0x464C5243 gives 0x00000005464C5243.
uint64_t OLKItemId(olkintp::OLKAsset& record)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(record.GetRecordId())) << 32) | record.GetSignature();
}

// The decimal text of the combined id; the example above becomes "22654243395".
std::string OLKItemKey(olkintp::OLKAsset& record)
{
    return std::to_string(OLKItemId(record));
}

// The message must not be null, as it is read at once. Only the first From entry reaches the
// display name, as "name <address>" or whichever half exists. A missing sent time leaves the date
// text empty and passes 0 to the file name builder.
template <int V>
OLKEmailAsset<V>::OLKEmailAsset(std::shared_ptr<olkintp::OLKMessage<V>> message,
                                std::shared_ptr<olkintp::OLKStore> reader)
    : message_(std::move(message)), reader_(std::move(reader))
{
    std::u16string sender;
    const auto from = message_->GetFromAddresses();
    if (!from.empty()) {
        from.front()->GetName(sender);
        std::string address;
        if (from.front()->GetAddress(address) && !address.empty()) {
            if (!sender.empty())
                sender += u" ";
            sender += u"<" + DraveneStringUtilities::UTF8ToWide(address) + u">";
        }
    }
    int64_t sent = 0;
    const bool hasSent = message_->GetSentTime(sent);
    const std::u16string date = hasSent ? Utilities::FormatDisplayDateTime(sent, nullptr, true) : std::u16string();
    std::u16string subject;
    if (!message_->GetSubject(subject))
        subject.clear();
    displayName = u"From : " + sender + u"\r\nDate : " + date + u"\r\nSubject : " + subject;
    fileNameCache = Utilities::MakeSafeFileName(subject, hasSent ? sent : 0);
    if (!message_->GetMessageId(assetId))
        assetId.clear();
    if (message_->IsPartiallyDownloaded())
        AddFlags(PartialFlag);
}

// Leaves message_ and reader_ empty, which is how the other methods recognise a bare source.
template <int V>
OLKEmailAsset<V>::OLKEmailAsset(std::shared_ptr<olkintp::OLKMessageSource<V>> source) : source_(std::move(source))
{
}

// The set yields its kinds in ascending order, so entries are grouped by kind number. Unknown
// kinds add nothing, and an entry with neither name nor address is dropped.
template <int V>
std::vector<EmailAddressEntry> OLKEmailAsset<V>::GetAddresses(const std::set<int>& kinds)
{
    std::vector<EmailAddressEntry> entries;
    if (!message_)
        return entries;
    for (const int kind : kinds) {
        typename olkintp::OLKMessage<V>::AddressList list;
        switch (kind) {
        case AddressFrom: list = message_->GetFromAddresses(); break;
        case AddressSender: list = message_->GetSenderAddresses(); break;
        case AddressTo: list = message_->GetToRecipients(); break;
        case AddressCc: list = message_->GetCcRecipients(); break;
        case AddressBcc: list = message_->GetBccRecipients(); break;
        default: break;
        }
        for (const auto& entry : list) {
            std::u16string name;
            entry->GetName(name);
            std::string narrow;
            const bool hasAddress = entry->GetAddress(narrow) && !narrow.empty();
            const std::u16string address = DraveneStringUtilities::UTF8ToWide(narrow);
            if (!name.empty() && hasAddress)
                entries.push_back({kind, name + u" <" + address + u">"});
            else if (hasAddress)
                entries.push_back({kind, address});
            else if (!name.empty())
                entries.push_back({kind, name});
        }
    }
    return entries;
}

template <int V>
std::u16string OLKEmailAsset<V>::GetSubject()
{
    std::u16string subject;
    if (!message_ || !message_->GetSubject(subject))
        return {};
    return subject;
}

// The first time that can be read wins: sent, then received, then last modified; 0 means none was
// found.
template <int V>
int64_t OLKEmailAsset<V>::GetSentDate()
{
    int64_t time = 0;
    if (message_ && (message_->GetSentTime(time) || message_->GetReceivedTime(time) ||
                     message_->GetLastModifiedTime(time)))
        return time;
    return 0;
}

// As for the sent date, but the received time is tried before the sent time.
template <int V>
int64_t OLKEmailAsset<V>::GetReceivedDate()
{
    int64_t time = 0;
    if (message_ && (message_->GetReceivedTime(time) || message_->GetSentTime(time) ||
                     message_->GetLastModifiedTime(time)))
        return time;
    return 0;
}

// Attachments without a readable name are skipped, so positions here need not match positions in
// the record's attachment list.
template <int V>
std::vector<std::u16string> OLKEmailAsset<V>::GetAttachmentNames()
{
    std::vector<std::u16string> names;
    if (!message_)
        return names;
    for (const auto& attachment : message_->GetAttachments()) {
        std::u16string name;
        if (olkintp::OLKAttachmentGetName<V>(*attachment, name))
            names.push_back(name);
    }
    return names;
}

template <int V>
std::shared_ptr<DVDataReadable> OLKEmailAsset<V>::OpenSource()
{
    if (message_)
        return reader_ ? message_->GetMIMEStream(*reader_) : nullptr;
    if (!source_)
        return nullptr;
    // The data file hands out the same stream object each time, so it is rewound; otherwise a
    // second export would start where the first one stopped.
    std::shared_ptr<DVDataReadable> stream = source_->GetDataFile().GetDataStream();
    if (stream) {
        olkemail::StreamLock lock(*stream);
        stream->Seek_UnLocked(0, DVSeekBegin);
    }
    return stream;
}

// Both streams stay locked for the whole copy, as the _UnLocked calls require. When the sizes
// differ the target already holds the bytes copied so far, so a caller must discard it on a
// nonzero result.
template <int V>
int OLKEmailAsset<V>::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr)
{
    // A message whose writer failed has nothing to copy.
    std::shared_ptr<DVDataReadable> source = OpenSource();
    if (!source || !target)
        return 2;
    olkemail::StreamLock targetLock(*target);
    olkemail::StreamLock sourceLock(*source);
    const uint64_t consumed = olkemail::CopyWithCRLF(*source, *target);
    const uint64_t size = source->GetSize_UnLocked();
    if (consumed == size)
        return 0;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKEmailAsset<V>::ConvertToEML - Read size mismatch [%lld] vs [%lld] actual.\n",
           static_cast<long long>(consumed), static_cast<long long>(size));
    // A stream was opened, so either message_ or source_ is set and the fallback pointer is valid.
    // For a message this is the path of its property file.
    const std::u16string path =
        message_ ? message_->GetPropertyFile().GetPath() : source_->GetDataFile().GetPath();
    std::error_code error;
    const bool exists = std::filesystem::exists(DVPlatform::ToHostPath(path), error);
    if (error || !exists) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: OLKEmailAsset<V>::ConvertToEML - The mismatch was because the file was deleted.\n");
    } else {
        long long written = -1;
        // The file can vanish between the existence check and this call. Catching the exception
        // keeps a diagnostic from replacing the return code; the log then shows -1.
        try {
            written = static_cast<long long>(olkintp::OLKLastWriteTime(path));
        } catch (const std::exception&) {
            written = -1;
        }
        DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKEmailAsset<V>::ConvertToEML - Last write time is %lld.\n", written);
    }
    return 2;
}

// Here the last modified time is tried before the received time, unlike in GetSentDate, and the
// current time is the last resort because the separator line needs a date.
template <int V>
int OLKEmailAsset<V>::ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger)
{
    int64_t date = 0;
    if (!message_ || !(message_->GetSentTime(date) || message_->GetLastModifiedTime(date) ||
                       message_->GetReceivedTime(date)))
        date = static_cast<int64_t>(std::time(nullptr));
    auto eml = std::make_shared<DVByteVectorData>();
    const int result = ConvertToEML(eml, std::move(cancel), std::move(logger));
    // The separator line only goes out with a message behind it: a failed entry leaves no trace.
    if (result != 0)
        return result;
    char text[256] = {};
    Utilities::FormatMboxFromDate(date, text, sizeof text, nullptr);
    output << "From - " << text << "\n";
    const bool endsWithLineEnd = WriteMessageAsMBOX(eml, nullptr, output);
    // A blank line must follow each message. One newline is enough after a finished line;
    // otherwise the first ends the line and the second makes the blank one.
    output << (endsWithLineEnd ? "\n" : "\n\n");
    return 0;
}

// The message is rebuilt as EML, parsed by GMime and handed to the installed converter. The result
// stays 2 if parsing fails or no converter is installed, and the read state and categories are set
// only after the converter succeeded.
template <int V>
int OLKEmailAsset<V>::ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                          LoggerPtr logger)
{
    auto eml = std::make_shared<DVByteVectorData>();
    const int converted = ConvertToEML(eml, std::move(cancel), std::move(logger));
    if (converted != 0)
        return converted;
    const OLKConverterSeams& seams = GetOLKConverterSeams();
    int result = 2;
    {
        GMimeStream* stream = CreateGMimeStreamOnData(eml);
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        auto message = AdoptGObject(g_mime_parser_construct_message(parser, nullptr));
        if (message && seams.messageToPST)
            result = seams.messageToPST(message.get(), target, context);
        // The parser holds its own reference to the stream, so both objects need an unref here.
        g_object_unref(parser);
        g_object_unref(stream);
    }
    if (result != 0)
        return result;
    if (message_ && seams.messageProperties) {
        // The categories go over whether or not the message was read.
        const std::vector<std::u16string> keywords =
            reader_ ? reader_->GetCategoryNames(message_->GetCategoryIds()) : std::vector<std::u16string>();
        seams.messageProperties(target, context, message_->IsRead(), keywords);
    }
    return 0;
}

// Writes nothing and returns the same code as a failed conversion.
template <int V>
int OLKEmailAsset<V>::ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr)
{
    return 2;
}

template <int V>
std::string OLKEmailAsset<V>::GetOLKAssetKey()
{
    return message_ ? OLKItemKey(*message_) : std::string();
}

// For a message this is the data size of the property file, not the length of the exported mail.
template <int V>
uint64_t OLKEmailAsset<V>::GetSize()
{
    if (message_)
        return message_->GetPropertyFile().GetDataSize();
    return source_ ? source_->GetDataFile().GetDataSize() : 0;
}

// The method bodies exist only in this unit, so other units can link to just these two layouts.
template class OLKEmailAsset<0>;
template class OLKEmailAsset<1>;

}  // namespace DraveneMIMEEngineCommon
