// The ids of the activity centre's items: a fixed prefix and, for items about one object, that
// object's identifier appended without separator. The first prefix is spelled "con." on purpose:
// other parts of the program find the backup progress lines under that spelling.
#pragma once

namespace VMRAppCommon::ActivityIds {

inline constexpr char kSyncProgress[] = "con.orvane.syncprogress.profile.";
inline constexpr char kSyncResult[] = "com.orvane.syncresult.profile.";
inline constexpr char kShowFolderSettings[] = "com.orvane.action.showfoldersettings.profile.";
inline constexpr char kShowError[] = "com.orvane.action.showerror.profile.";
inline constexpr char kSyncOutdated[] = "com.orvane.action.syncoutdated.profile.";
inline constexpr char kSyncAllLocal[] = "com.orvane.action.syncalllocal.profile";
inline constexpr char kTaskProgress[] = "com.orvane.progress.task.";
inline constexpr char kTaskResult[] = "com.orvane.result.task.";
inline constexpr char kSpaceStatus[] = "com.orvane.spacestatus.";
inline constexpr char kUsbAutoCopy[] = "com.orvane.usbautocopy";
inline constexpr char kUsbCopyProgress[] = "com.orvane.usbautocopy.progress.";
inline constexpr char kUsbCopyResult[] = "com.orvane.usbautocopy.result.";
inline constexpr char kExportProcess[] = "com.orvane.export.process.";
inline constexpr char kSetupLocalBackup[] = "com.orvane.action.setuplocalbackup";
inline constexpr char kSetupSpace[] = "com.orvane.action.setupspace";
inline constexpr char kSetupSecurity[] = "com.orvane.setupsecurity";
inline constexpr char kShowUpgradeInfo[] = "com.orvane.showupgradeinfo";

}  // namespace VMRAppCommon::ActivityIds
