// Minimal concrete items over the bases, for tests of the asset model.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "assets/AssetBases.h"

namespace VelmoorAssetsTest {

using namespace DraveneMIMEEngineCommon;

class TestContact : public ContactAssetBase {
public:
    TestContact(std::u16string name, std::string id, uint16_t flags = 0) : IAsset(flags)
    {
        displayName = std::move(name);
        fileNameStem = u"Contact - " + displayName;
        assetId = std::move(id);
    }
    uint64_t GetSize() override { return 0; }
    int ConvertToVCF(std::ostream&, int, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTContact(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
};

class TestCalendar : public CalendarAssetBase {
public:
    uint64_t GetSize() override { return 0; }
    int ConvertToICS(std::ostream&, int, bool, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTAppointment(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
};

class TestTask : public TaskAssetBase {
public:
    uint64_t GetSize() override { return 0; }
    int ConvertToICS(std::ostream&, int, bool, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
};

class TestNote : public NoteAssetBase {
public:
    uint64_t GetSize() override { return 0; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPlainText(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
};

class TestJournal : public JournalAssetBase {
public:
    uint64_t GetSize() override { return 0; }
    int ConvertToPSTJournal(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIJournal(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
};

}  // namespace VelmoorAssetsTest

namespace VelmoorAssetsTest {

// An e-mail whose subject and date a test sets, counting how often the base asks for them.
class TestEmail : public EmailAssetBase {
public:
    TestEmail(std::u16string subject, int64_t sent) : subject_(std::move(subject)), sent_(sent) {}
    void SetSubject(std::u16string subject) { subject_ = std::move(subject); }
    int subjectReads = 0;

    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>&) override { return {}; }
    std::u16string GetSubject() override
    {
        ++subjectReads;
        return subject_;
    }
    int64_t GetSentDate() override { return sent_; }
    int64_t GetReceivedDate() override { return 0; }
    std::vector<std::u16string> GetAttachmentNames() override { return {}; }
    uint64_t GetSize() override { return 0; }
    int ConvertToMBOX(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToEML(std::shared_ptr<DVDataWritable>, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTMessage(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    std::u16string subject_;
    int64_t sent_;
};

}  // namespace VelmoorAssetsTest
