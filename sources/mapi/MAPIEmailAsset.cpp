#include <algorithm>
#include <ostream>

#include "converters/mail/MAPIToMimeConverter.h"
#include "core/files/SafeFileNames.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/MAPIAssets.h"
#include "sources/mapi/MAPIPropValues.h"
#include "sources/mapi/MAPIReplyRecipients.h"
#include "sources/mapi/MAPITags.h"
#include "streams/OStreamBuf.h"

namespace DraveneMIMEEngineCommon {

namespace mapiemail {

constexpr ULONG PR_SENDER_EMAIL_ADDRESS_W = 0x0C1F001F;
constexpr ULONG PR_SENT_REPRESENTING_EMAIL_ADDRESS_W = 0x0065001F;
constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
// The SMTP address Outlook caches on a recipient of another address type.
constexpr ULONG PR_RECIPIENT_SMTP_CACHE_W = 0x403E001F;

std::u16string TextOf(const SPropValue& value, ULONG tag)
{
    return value.ulPropTag == tag && value.Value.lpszW ? std::u16string(value.Value.lpszW) : std::u16string();
}

bool Holds(const SPropValue& value, ULONG tag)
{
    return value.ulPropTag == tag && (PROP_TYPE(tag) != PT_UNICODE || value.Value.lpszW);
}

// The rows of a table with these columns, all of them in one read; empty when any call fails.
DVPlatform::MAPIRowSetPtr ReadAllRows(IMAPITable* table, const std::vector<ULONG>& columns)
{
    DVPlatform::MAPIRowSetPtr rows;
    if (!table)
        return rows;
    std::vector<ULONG> array;
    array.push_back(static_cast<ULONG>(columns.size()));
    array.insert(array.end(), columns.begin(), columns.end());
    ULONG count = 0;
    if (FAILED(table->SetColumns(reinterpret_cast<const SPropTagArray*>(array.data()), 0)) ||
        FAILED(table->GetRowCount(0, &count)) || count == 0)
        return rows;
    if (FAILED(table->QueryRows(static_cast<LONG>(std::min<ULONG>(count, 0x7FFFFFFF)), 0, rows.Receive())))
        rows.reset();
    return rows;
}

}  // namespace mapiemail

MAPIEmailAsset::MAPIEmailAsset(IMessage* message, std::weak_ptr<MAPIAssetStore> store)
    : message_(message), store_(std::move(store))
{
    using namespace mapiemail;
    MAPIPropValues values;
    if (!message_ ||
        !values.Read(message_.get(),
                     {PR_SENDER_NAME_W, PR_SENDER_EMAIL_ADDRESS_W, PR_CLIENT_SUBMIT_TIME, PR_SUBJECT_W,
                      PR_INTERNET_MESSAGE_ID_W, PR_MESSAGE_SIZE},
                     MAPI_UNICODE))
        return;
    std::u16string from = values.Text(PR_SENDER_NAME_W).value_or(u"");
    const std::u16string address = values.Text(PR_SENDER_EMAIL_ADDRESS_W).value_or(u"");
    if (!address.empty())
        from += u" <" + address + u">";
    const auto submitted = values.FileTime(PR_CLIENT_SUBMIT_TIME);
    const int64_t sent = submitted ? MAPIFileTimeToUnix(*submitted) : 0;
    const std::u16string date = submitted ? Utilities::FormatDisplayDateTime(sent, nullptr, true) : std::u16string();
    const std::u16string subject = values.Text(PR_SUBJECT_W).value_or(u"");
    displayName = u"From : " + from + u"\r\nDate : " + date + u"\r\nSubject : " + subject;
    if (const auto id = values.Text(PR_INTERNET_MESSAGE_ID_W))
        assetId = DraveneStringUtilities::WideToUTF8(*id);
    size_ = static_cast<uint64_t>(std::max<int32_t>(values.Long(PR_MESSAGE_SIZE).value_or(0), 0));
    fileNameCache = Utilities::MakeSafeFileName(subject, sent);
}

std::u16string MAPIEmailAsset::GetSubject()
{
    MAPIPropValues values;
    if (!values.Read(message_.get(), {PR_SUBJECT_W}, MAPI_UNICODE))
        return {};
    return values.Text(PR_SUBJECT_W).value_or(u"");
}

int64_t MAPIEmailAsset::FirstTime(std::initializer_list<ULONG> tags)
{
    MAPIPropValues values;
    if (!values.Read(message_.get(), tags, 0))
        return 0;
    for (const ULONG tag : tags)
        if (const auto time = values.FileTime(tag))
            return MAPIFileTimeToUnix(*time);
    return 0;
}

int64_t MAPIEmailAsset::GetSentDate()
{
    return FirstTime({PR_CLIENT_SUBMIT_TIME, mapiemail::PR_LAST_MODIFICATION_TIME, PR_MESSAGE_DELIVERY_TIME});
}

int64_t MAPIEmailAsset::GetReceivedDate()
{
    return FirstTime({PR_MESSAGE_DELIVERY_TIME, PR_CLIENT_SUBMIT_TIME, mapiemail::PR_LAST_MODIFICATION_TIME});
}

std::vector<EmailAddressEntry> MAPIEmailAsset::GetAddresses(const std::set<int>& kinds)
{
    using namespace mapiemail;
    std::vector<EmailAddressEntry> entries;
    if (!message_)
        return entries;
    const auto wanted = [&kinds](int kind) { return kinds.count(kind) != 0; };
    const struct {
        int kind;
        ULONG name;
        ULONG address;
    } senders[] = {{AddressFrom, PR_SENT_REPRESENTING_NAME_W, PR_SENT_REPRESENTING_EMAIL_ADDRESS_W},
                   {AddressSender, PR_SENDER_NAME_W, PR_SENDER_EMAIL_ADDRESS_W}};
    for (const auto& sender : senders) {
        if (!wanted(sender.kind))
            continue;
        MAPIPropValues values;
        if (!values.Read(message_.get(), {sender.name, sender.address}, MAPI_UNICODE))
            continue;
        const auto name = values.Text(sender.name);
        const auto address = values.Text(sender.address);
        if (name)
            entries.push_back({sender.kind, address ? *name + u" <" + *address + u">" : *name});
        else if (address)
            entries.push_back({sender.kind, *address});
    }

    if (wanted(AddressReplyTo)) {
        MAPIPropValues values;
        if (values.Read(message_.get(), {PR_REPLY_RECIPIENT_ENTRIES}, MAPI_UNICODE))
            if (const SBinary* list = values.Binary(PR_REPLY_RECIPIENT_ENTRIES))
                for (std::u16string& text : ParseReplyRecipientEntries(list->lpb, list->cb))
                    entries.push_back({AddressReplyTo, std::move(text)});
    }

    if (wanted(AddressTo) || wanted(AddressCc) || wanted(AddressBcc)) {
        MAPIObjectPtr<IMAPITable> table;
        if (SUCCEEDED(message_->GetRecipientTable(MAPI_UNICODE, table.Receive())) && table) {
            enum Column { Type, Name, AddressType, Address, Smtp, SmtpCache, ColumnCount };
            const auto rows = ReadAllRows(table.get(), {PR_RECIPIENT_TYPE, PR_DISPLAY_NAME_W, PR_ADDRTYPE_W,
                                                        PR_EMAIL_ADDRESS_W, PR_SMTP_ADDRESS_W, PR_RECIPIENT_SMTP_CACHE_W});
            for (ULONG r = 0; rows && r < rows->cRows; ++r) {
                const SRow& row = rows->aRow[r];
                if (row.cValues < ColumnCount || !row.lpProps)
                    continue;
                const SPropValue* cells = row.lpProps;
                if (cells[Type].ulPropTag != PR_RECIPIENT_TYPE)
                    continue;
                int kind = -1;
                switch (cells[Type].Value.l) {
                case MAPI_TO: kind = AddressTo; break;
                case MAPI_CC: kind = AddressCc; break;
                case MAPI_BCC: kind = AddressBcc; break;
                default: break;
                }
                if (kind < 0 || !wanted(kind))
                    continue;
                const std::u16string name = TextOf(cells[Name], PR_DISPLAY_NAME_W);
                std::u16string address;
                if (Holds(cells[Address], PR_EMAIL_ADDRESS_W) && Holds(cells[AddressType], PR_ADDRTYPE_W) &&
                    MAPITextEqualsIgnoringCase(TextOf(cells[AddressType], PR_ADDRTYPE_W), u"SMTP"))
                    address = TextOf(cells[Address], PR_EMAIL_ADDRESS_W);
                else if (Holds(cells[Smtp], PR_SMTP_ADDRESS_W))
                    address = TextOf(cells[Smtp], PR_SMTP_ADDRESS_W);
                else if (Holds(cells[SmtpCache], PR_RECIPIENT_SMTP_CACHE_W))
                    address = TextOf(cells[SmtpCache], PR_RECIPIENT_SMTP_CACHE_W);
                std::u16string text = JoinNameAndAddress(name, address);
                if (!text.empty())
                    entries.push_back({kind, std::move(text)});
            }
        }
    }
    // Callers read the list kind by kind; within a kind the message's own order stays.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EmailAddressEntry& a, const EmailAddressEntry& b) { return a.kind < b.kind; });
    return entries;
}

std::vector<std::u16string> MAPIEmailAsset::GetAttachmentNames()
{
    std::vector<std::u16string> names;
    MAPIObjectPtr<IMAPITable> table;
    if (!message_ || FAILED(message_->GetAttachmentTable(MAPI_UNICODE, table.Receive())) || !table)
        return names;
    const auto rows = mapiemail::ReadAllRows(table.get(), {PR_ATTACH_FILENAME_W});
    for (ULONG r = 0; rows && r < rows->cRows; ++r) {
        const SRow& row = rows->aRow[r];
        if (row.cValues >= 1 && row.lpProps && mapiemail::Holds(row.lpProps[0], PR_ATTACH_FILENAME_W))
            names.emplace_back(row.lpProps[0].Value.lpszW);
    }
    return names;
}

int MAPIEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger)
{
    if (!target)
        return 2;
    DVOStreamBuf buffer(target);
    std::ostream out(&buffer);
    MAPIToMimeConverter converter(false, false);
    converter.SetLogger(logger);
    const int result = converter.Convert(out, message_.get(), cancel, logger);
    out.flush();
    // Bytes the target refused are a failed copy, whatever the converter answered.
    return buffer.Failed() ? 2 : result;
}

}  // namespace DraveneMIMEEngineCommon
