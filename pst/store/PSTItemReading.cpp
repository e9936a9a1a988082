#include "pst/store/PSTItemReading.h"

#include <functional>
#include <stdexcept>
#include <string>

#include "assets/ItemReport.h"
#include "core/time/MailDates.h"
#include "pst/messaging/MAPIMigration.h"
#include "pst/messaging/TimeValues.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTConverterSeams.h"

namespace DraveneMIMEEngineCommon {

namespace PSTItemReading {

namespace {
constexpr uint32_t kTagSenderName = 0x0C1A001F;
constexpr uint32_t kTagSenderAddress = 0x0C1F001F;
constexpr uint32_t kTagMessageSize = 0x0E080003;
}  // namespace

std::u16string Text(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return bag.prop_exists(tag) ? std::u16string(bag.read_string_prop(tag)) : std::u16string();
}

std::optional<int64_t> Time(const pstsdk::const_property_object& bag, uint32_t tag)
{
    if (!bag.prop_exists(tag))
        return std::nullopt;
    return pstsdk::ReadPSTTimeAsUnixSeconds(bag, tag);
}

std::u16string DateText(const pstsdk::const_property_object& bag, uint32_t tag)
{
    const auto time = Time(bag, tag);
    return time ? Utilities::FormatDisplayDateTime(*time, nullptr, false) : std::u16string();
}

std::u16string Subject(const pstsdk::const_property_object& bag)
{
    return bag.read_subject();
}

std::u16string SenderText(const pstsdk::const_property_object& bag)
{
    std::u16string sender = Text(bag, kTagSenderName);
    const std::u16string address = Text(bag, kTagSenderAddress);
    if (!address.empty())
        sender += u" <" + address + u">";
    return sender;
}

uint64_t MessageSize(const pstsdk::const_property_object& bag)
{
    if (!bag.prop_exists(kTagMessageSize))
        return 0;
    // Stored signed; a damaged negative size reads as 0 rather than as an enormous one.
    const int32_t size = static_cast<int32_t>(bag.read_4byte_value(kTagMessageSize));
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

}  // namespace PSTItemReading

namespace {

// Every cell of every row read, as a copy of the table reads them.
void ReadEveryCell(pstsdk::table_impl& table)
{
    const auto tags = table.get_prop_list();
    for (uint64_t row = 0; row < table.size(); ++row)
        for (const uint32_t tag : tags) {
            if (!table.prop_exists(row, tag))
                continue;
            if (pstsdk::prop_type_is_fixed_size(uint16_t(tag)))
                table.get_cell_value(row, tag);
            else
                table.read_prop(row, tag);
        }
}

// An item reads alike for every target: one whose recipient table fails its check is converted
// into none. A converter that takes the recipients from the message's stored headers would
// otherwise write it where a copy fails it.
void RequireReadableRecipients(pstsdk::message& message)
{
    try {
        if (message.recipient_count() > 0)
            ReadEveryCell(*message.get_recipient_table());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("its recipients cannot be read: ") + e.what());
    }
}

}  // namespace

PSTItemSource::PSTItemSource(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message)
    : m_store(store),
      m_engineLock(store ? store->GetEngineLock() : std::make_shared<std::recursive_mutex>()),
      m_message(std::move(message))
{
    if (!m_message)
        throw std::invalid_argument("A PST item needs its message.");
}

PSTItemSource::~PSTItemSource()
{
    // The message may be the last owner of engine objects another thread reads under the lock.
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    m_message.reset();
}

int PSTItemSource::Convert(const std::function<int(const PSTConversionContext&)>& convert) const
{
    auto store = m_store.lock();
    if (!store || !convert)
        return 2;
    try {
        const bool unicode = store->IsUnicode();
        auto encoding = store->GetTextEncoding();
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        auto file = store->GetPSTFile();
        if (!file)
            return 2;
        RequireReadableRecipients(Message());
        const PSTConversionContext context{*file, unicode, std::move(encoding)};
        return convert(context);
    } catch (const std::exception& e) {
        // The run that reports the item names the reason.
        NoteItemReadFailure(e.what());
        return 2;
    }
}

int PSTItemSource::MigrateToMAPI(IMessage* target) const
{
    return Convert([&](const PSTConversionContext& context) {
        return MigratePSTMessageToMAPI(Message(), context.file, target);
    });
}

int PSTItemSource::CopyToPST(pstsdk::message& target, const PSTContextPtr& targetFile) const
{
    if (!targetFile)
        return 2;
    try {
        return Convert([&](const PSTConversionContext& context) {
            const auto counts = Message().copy_to(context.file, target.shared_from_this(), *targetFile);
            (void)counts;
            return 0;
        });
    } catch (...) {
        return 2;
    }
}

uint64_t PSTItemSource::Size() const
{
    std::lock_guard<std::recursive_mutex> engine(EngineLock());
    return PSTItemReading::MessageSize(Bag());
}

int PSTItemSource::ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) const
{
    return Convert([&](const PSTConversionContext& context) {
        auto& convert = GetPSTConverterSeams().itemToICS;
        return convert ? convert(output, Message(), context, option, flag, cancel, logger) : 2;
    });
}

}  // namespace DraveneMIMEEngineCommon
