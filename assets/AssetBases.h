// The small bases of every item class: the members common to one kind of item, filled in by the
// concrete class's constructor.
#pragma once

#include <string>

#include "assets/Asset.h"

namespace DraveneMIMEEngineCommon {

class EmailAssetBase : public IEmailAsset {
public:
    std::u16string GetDisplayName() override { return displayName; }
    // The safe file name of the subject, prefixed with the sent date; computed once.
    std::u16string GetSourcePath() override;
    std::string GetAssetId() override { return assetId; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

protected:
    std::u16string displayName;
    std::string assetId;
    std::u16string fileNameCache;
};

class ContactAssetBase : public IContactAsset {
public:
    std::u16string GetDisplayName() override { return displayName; }
    std::u16string GetSourcePath() override { return fileNameStem; }
    std::string GetAssetId() override { return assetId; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

protected:
    std::u16string displayName;
    std::u16string fileNameStem;
    std::string assetId;
};

class CalendarAssetBase : public ICalendarEventAsset {
public:
    std::u16string GetDisplayName() override { return displayName; }
    std::u16string GetSourcePath() override { return fileNameStem; }
    std::string GetAssetId() override { return assetId; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

protected:
    std::u16string displayName;
    std::u16string fileNameStem;
    std::string assetId;
};

class TaskAssetBase : public ITaskAsset {
public:
    std::u16string GetDisplayName() override { return displayName; }
    std::u16string GetSourcePath() override { return fileNameStem; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

protected:
    std::u16string displayName;
    std::u16string fileNameStem;
};

// ConvertToXML is the concrete note class's.
class NoteAssetBase : public INoteAsset {
public:
    std::u16string GetDisplayName() override { return displayName; }
    std::u16string GetSourcePath() override { return fileNameStem; }

protected:
    std::u16string displayName;
    std::u16string fileNameStem;
};

class JournalAssetBase : public IJournalAsset {
public:
    std::u16string GetDisplayName() override { return displayName; }
    std::u16string GetSourcePath() override { return fileNameStem; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

protected:
    std::u16string displayName;
    std::u16string fileNameStem;
};

}  // namespace DraveneMIMEEngineCommon
