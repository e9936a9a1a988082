// The folders of an Entourage archive bundle: thin subclasses of the mbox, vCard and iCalendar
// folders that find and name the bundle's files. A mail folder X keeps its messages in X/X.mbox;
// contacts and events are one file each, named "OUTLOOKEXPORTEDADR" / "OUTLOOKEXPORTEDCAL" with the
// item counter written in letters at the end (0 is A, ... 9 is J).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sources/vcard-ical/ICSAssetFolder.h"
#include "sources/vcard-ical/VCFAssetFolder.h"
#include "stores/localmail/MBOXAssetFolder.h"

namespace DraveneMIMEEngineCommon {

class MSEMailAssetFolder : public MBOXAssetFolder {
public:
    MSEMailAssetFolder(const std::u16string& path, const std::u16string& name, std::weak_ptr<IAssetStore> store,
                       std::weak_ptr<AssetFolderBase> parent, bool flag);

    // Accepts without opening the mbox file: the file is made by the first message copied in.
    bool AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    std::shared_ptr<MBOXAssetFolder> MakeSubFolder(const std::u16string& path, const std::u16string& name,
                                                   std::weak_ptr<IAssetStore> store,
                                                   std::weak_ptr<AssetFolderBase> parent, bool flag) override;
};

class MSEVCFAssetFolder : public VCFAssetFolder {
public:
    MSEVCFAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                      std::weak_ptr<AssetFolderBase> parent);
    std::u16string MapFileName(const std::shared_ptr<IAsset>& asset) override;
    // Every entry not beginning with "." is a contact, whatever its extension.
    bool ShouldHandleThisFile(const std::u16string&) override { return true; }
};

class MSEICSAssetFolder : public ICSAssetFolder {
public:
    MSEICSAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                      std::weak_ptr<AssetFolderBase> parent);
    std::u16string MapFileName(const std::shared_ptr<IAsset>& asset) override;
    bool ShouldHandleThisFile(const std::u16string&) override { return true; }
};

// `prefix` with the counter in letters at its end: at least eight places ("...0000000A" for 0),
// more when the counter has more digits.
std::u16string MSEItemFileName(const std::u16string& prefix, uint64_t counter);

}  // namespace DraveneMIMEEngineCommon
