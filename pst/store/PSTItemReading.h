// What every PST item asset reads from its message: texts, dates, size, and the store it converts
// through. Callers hold the store's engine lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "assets/Asset.h"
#include "assets/AssetForward.h"
#include "pst/messaging/Message.h"

namespace DraveneMIMEEngineCommon {

class PSTAssetStore;
struct PSTConversionContext;

// An item of a PST or OST file, whose conversion into a PST message is the message's copy: that
// brings the class, times, flags and search key of the source, so the target message is made
// without them and gets at its save only those the source did not have.
class IPSTMessageCopySource {
public:
    virtual ~IPSTMessageCopySource() = default;
};

namespace PSTItemReading {

// The string property as text; empty when absent.
std::u16string Text(const pstsdk::const_property_object& bag, uint32_t tag);
// Unix seconds of a time property; empty when absent.
std::optional<int64_t> Time(const pstsdk::const_property_object& bag, uint32_t tag);
// The time as the summaries show it; empty when absent.
std::u16string DateText(const pstsdk::const_property_object& bag, uint32_t tag);
// The subject without its prefix marker (a leading U+0001 and the character after it).
std::u16string Subject(const pstsdk::const_property_object& bag);
// The sender name, followed by " <address>" when the sender address is not empty.
std::u16string SenderText(const pstsdk::const_property_object& bag);
// PidTagMessageSize, or 0.
uint64_t MessageSize(const pstsdk::const_property_object& bag);

}  // namespace PSTItemReading

// The message of one item and the store it came from. The engine lock is the store's (a lock of
// its own without one), held for every read of the message and while it is let go.
class PSTItemSource {
public:
    PSTItemSource(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);
    ~PSTItemSource();
    PSTItemSource(const PSTItemSource&) = delete;
    PSTItemSource& operator=(const PSTItemSource&) = delete;

    std::recursive_mutex& EngineLock() const { return *m_engineLock; }
    // Non-null; use under the engine lock.
    pstsdk::message& Message() const { return *m_message; }
    const pstsdk::property_bag& Bag() const { return m_message->get_property_bag(); }
    // The store while it is open; empty once it was closed or released.
    std::shared_ptr<PSTAssetStore> LockStore() const { return m_store.lock(); }

    // Runs a conversion with the engine lock held and the store's file: 2 without an open store,
    // when the conversion is empty, or when it throws.
    int Convert(const std::function<int(const PSTConversionContext&)>& convert) const;
    // The message copied into a MAPI message with MigratePSTMessageToMAPI, through Convert.
    int MigrateToMAPI(IMessage* target) const;
    // The message copied whole into target, a new message of the file targetFile
    // (pstsdk::message::copy_to): 0, or 2 when anything was thrown (the target keeps what was
    // written so far; the caller discards it).
    int CopyToPST(pstsdk::message& target, const PSTContextPtr& targetFile) const;
    // PidTagMessageSize (or 0), read under the engine lock.
    uint64_t Size() const;
    // The item through the iCalendar entry of the converter seams: appointments and tasks alike.
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) const;

private:

    std::weak_ptr<PSTAssetStore> m_store;
    std::shared_ptr<std::recursive_mutex> m_engineLock;
    std::shared_ptr<pstsdk::message> m_message;
};

}  // namespace DraveneMIMEEngineCommon
