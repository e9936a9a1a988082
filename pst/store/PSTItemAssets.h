// The items of a PST or OST file other than e-mail: contacts, calendar items, tasks, sticky notes,
// journal entries and items of any other class. Each builds its summary and file name when made;
// its content goes through the converters (PSTConverterSeams); copies into another PST file go
// through the message copy, migration into Outlook through the property migration.
#pragma once

#include <memory>

#include "assets/AssetBases.h"
#include "pst/store/PSTItemReading.h"

namespace DraveneMIMEEngineCommon {

class PSTContactAsset : public ContactAssetBase, public IPSTMessageCopySource {
public:
    PSTContactAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);
    uint64_t GetSize() override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTContact(pstsdk::message& target, PSTContextPtr file, CancelPtr, LoggerPtr) override
    {
        return m_source.CopyToPST(target, file);
    }
    int ConvertToMAPIMessage(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr) override { return m_source.MigrateToMAPI(target); }

private:
    PSTItemSource m_source;
};

class PSTCalendarAsset : public CalendarAssetBase, public IPSTMessageCopySource {
public:
    PSTCalendarAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);
    uint64_t GetSize() override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr file, CancelPtr, LoggerPtr) override
    {
        return m_source.CopyToPST(target, file);
    }
    int ConvertToMAPIMessage(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr) override { return m_source.MigrateToMAPI(target); }

private:
    PSTItemSource m_source;
};

class PSTTaskAsset : public TaskAssetBase, public IPSTMessageCopySource {
public:
    PSTTaskAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);
    uint64_t GetSize() override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    // Through the appointment writer, like a calendar item.
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTTask(pstsdk::message& target, PSTContextPtr file, CancelPtr, LoggerPtr) override
    {
        return m_source.CopyToPST(target, file);
    }
    int ConvertToMAPITask(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr) override { return m_source.MigrateToMAPI(target); }

private:
    PSTItemSource m_source;
};

class PSTNoteAsset : public NoteAssetBase, public IPSTMessageCopySource {
public:
    PSTNoteAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);
    uint64_t GetSize() override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPlainText(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTNote(pstsdk::message& target, PSTContextPtr file, CancelPtr, LoggerPtr) override
    {
        return m_source.CopyToPST(target, file);
    }
    int ConvertToMAPINote(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr) override { return m_source.MigrateToMAPI(target); }

private:
    PSTItemSource m_source;
};

class PSTJournalAsset : public JournalAssetBase, public IPSTMessageCopySource {
public:
    PSTJournalAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);
    uint64_t GetSize() override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTJournal(pstsdk::message& target, PSTContextPtr file, CancelPtr, LoggerPtr) override
    {
        return m_source.CopyToPST(target, file);
    }
    int ConvertToMAPIJournal(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr) override { return m_source.MigrateToMAPI(target); }

private:
    PSTItemSource m_source;
};

// An item of a class no other kind takes; it has no open format of its own.
class GenericPSTAsset : public IAsset {
public:
    GenericPSTAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);
    std::u16string GetDisplayName() override { return m_displayName; }
    std::u16string GetSourcePath() override { return m_sourcePath; }
    int GetAssetType() override { return AssetTypePSTItem; }
    uint64_t GetSize() override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr file, CancelPtr, LoggerPtr)
    {
        return m_source.CopyToPST(target, file);
    }
    int ConvertToMAPIMessage(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr) { return m_source.MigrateToMAPI(target); }

private:
    PSTItemSource m_source;
    std::u16string m_displayName;
    std::u16string m_sourcePath;
};

}  // namespace DraveneMIMEEngineCommon
