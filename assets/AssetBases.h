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

// Items other than e-mail are named by a display name and the file-name stem they were read from.
template <class Interface>
class FileNamedAssetBase : public Interface {
public:
    std::u16string GetDisplayName() override { return displayName; }
    std::u16string GetSourcePath() override { return fileNameStem; }

protected:
    std::u16string displayName;
    std::u16string fileNameStem;
};

class ContactAssetBase : public FileNamedAssetBase<IContactAsset> {
public:
    std::string GetAssetId() override { return assetId; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

protected:
    std::string assetId;
};

class CalendarAssetBase : public FileNamedAssetBase<ICalendarEventAsset> {
public:
    std::string GetAssetId() override { return assetId; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

protected:
    std::string assetId;
};

class TaskAssetBase : public FileNamedAssetBase<ITaskAsset> {
public:
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
};

// ConvertToXML is the concrete note class's.
class NoteAssetBase : public FileNamedAssetBase<INoteAsset> {};

class JournalAssetBase : public FileNamedAssetBase<IJournalAsset> {
public:
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
};

}  // namespace DraveneMIMEEngineCommon
