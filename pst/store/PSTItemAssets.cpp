#include "pst/store/PSTItemAssets.h"

#include "core/files/SafeFileNames.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTConverterSeams.h"

namespace DraveneMIMEEngineCommon {

namespace {

using namespace PSTItemReading;

constexpr uint32_t kItemTagSubject = 0x0037001F;
constexpr uint32_t kItemTagDisplayName = 0x3001001F;
constexpr uint32_t kItemTagStartDate = 0x00600040;
constexpr uint32_t kItemTagClientSubmitTime = 0x00390040;
constexpr uint16_t kTypeSysTime = 0x0040;
constexpr uint16_t kTypeUnicode = 0x001F;

constexpr pstsdk::guid kPSETIDCommon{0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr pstsdk::guid kPSETIDLog{0x0006200A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr uint32_t kLidCommonStart = 0x8516;
constexpr uint32_t kLidLogTypeDesc = 0x8712;

// The tag of a named property in this file; empty when the file does not name it.
std::optional<uint32_t> NamedTag(const std::shared_ptr<PSTAssetStore>& store, const pstsdk::guid& set, uint32_t lid,
                                 uint16_t type)
{
    if (!store)
        return std::nullopt;
    auto file = store->GetPSTFile();
    if (!file)
        return std::nullopt;
    try {
        const uint16_t id = file->get_name_id_map()->lookup(pstsdk::named_prop(set, lid));
        return uint32_t(id) << 16 | type;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

PSTContactAsset::PSTContactAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message)
    : m_source(store, std::move(message))
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const std::u16string name = Text(m_source.Bag(), kItemTagDisplayName);
    displayName = u"\r\nContact\r\nName : " + name;
    fileNameStem = Utilities::MakeSafeFileName(name, 0);
}

uint64_t PSTContactAsset::GetSize()
{
    return m_source.Size();
}

int PSTContactAsset::ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger)
{
    return m_source.Convert([&](const PSTConversionContext& context) {
        auto& convert = GetPSTConverterSeams().contactToVCF;
        return convert ? convert(output, m_source.Message(), context, option, cancel, logger) : 2;
    });
}

PSTCalendarAsset::PSTCalendarAsset(const std::shared_ptr<PSTAssetStore>& store,
                                   std::shared_ptr<pstsdk::message> message)
    : m_source(store, std::move(message))
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const auto& bag = m_source.Bag();
    const std::u16string subject = Text(bag, kItemTagSubject);
    displayName = u"Calendar Event\r\nSubject : " + subject + u"\r\nStart Date : " + DateText(bag, kItemTagStartDate);
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

uint64_t PSTCalendarAsset::GetSize()
{
    return m_source.Size();
}

int PSTCalendarAsset::ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger)
{
    return m_source.ConvertToICS(output, option, flag, cancel, logger);
}

PSTTaskAsset::PSTTaskAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message)
    : m_source(store, std::move(message))
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const auto& bag = m_source.Bag();
    std::u16string start;
    if (const auto tag = NamedTag(store, kPSETIDCommon, kLidCommonStart, kTypeSysTime))
        start = DateText(bag, *tag);
    const std::u16string subject = Text(bag, kItemTagSubject);
    displayName = u"Task:\r\nStart Date: " + start + u"\r\nSubject: " + subject;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

uint64_t PSTTaskAsset::GetSize()
{
    return m_source.Size();
}

int PSTTaskAsset::ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger)
{
    return m_source.ConvertToICS(output, option, flag, cancel, logger);
}

PSTNoteAsset::PSTNoteAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message)
    : m_source(store, std::move(message))
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const std::u16string subject = Text(m_source.Bag(), kItemTagSubject);
    displayName = u"Note\r\nSubject : " + subject;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

uint64_t PSTNoteAsset::GetSize()
{
    return m_source.Size();
}

int PSTNoteAsset::ConvertToPlainText(std::ostream& output, CancelPtr cancel, LoggerPtr logger)
{
    const int result = m_source.Convert([&](const PSTConversionContext& context) {
        auto& convert = GetPSTConverterSeams().noteToText;
        return convert ? convert(output, m_source.Message(), context, cancel, logger) : 2;
    });
    // The note interface answers non-zero for a text written and 0 for none (the text-note folder
    // and the backup read it so), where the converter answers 0 for success.
    return result == 0 ? 1 : 0;
}

PSTJournalAsset::PSTJournalAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message)
    : m_source(store, std::move(message))
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const auto& bag = m_source.Bag();
    std::u16string logType;
    if (const auto tag = NamedTag(store, kPSETIDLog, kLidLogTypeDesc, kTypeUnicode))
        logType = Text(bag, *tag);
    const std::u16string subject = Text(bag, kItemTagSubject);
    displayName = u"Journal Entry\r\nLog Type Description: " + logType + u"\r\nSubject: " + subject;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

uint64_t PSTJournalAsset::GetSize()
{
    return m_source.Size();
}

GenericPSTAsset::GenericPSTAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message)
    : m_source(store, std::move(message))
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const auto& bag = m_source.Bag();
    const auto submitted = Time(bag, kItemTagClientSubmitTime);
    const std::u16string subject = Text(bag, kItemTagSubject);
    // The date is shown as for an e-mail, so that the summary says when the item was sent.
    m_displayName = u"From : " + SenderText(bag) + u"\r\nDate : " + DateText(bag, kItemTagClientSubmitTime) +
                    u"\r\nSubject : " + subject;
    m_sourcePath = Utilities::MakeSafeFileName(subject, submitted.value_or(0));
}

uint64_t GenericPSTAsset::GetSize()
{
    return m_source.Size();
}

}  // namespace DraveneMIMEEngineCommon
