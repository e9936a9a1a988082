// Source-type numbers: every kind of source and backup store. The numbers are stored in profile
// tables and server configurations, so they never change.
#pragma once

#include <cstdint>

namespace DraveneMIMEEngineCommon {

enum StoreType : int32_t {
    StoreTypeAppleMailEnvelopeIndex = 0,
    StoreTypeAppleMailArchive = 1,
    StoreTypeEntourageArchive = 2,
    StoreTypeThunderbird = 3,
    StoreTypePostbox = 4,
    StoreTypePSTMAPI = 5,
    StoreTypeMBOX = 6,
    StoreTypeEML = 7,
    StoreTypeOLM = 8,
    StoreTypeOLK2011 = 9,
    StoreTypePST = 10,
    StoreTypeVCF = 11,
    StoreTypeICS = 12,
    StoreTypeThunderbirdMail = 13,
    StoreTypePostboxMail = 14,
    StoreTypeNoSource = 15,
    StoreTypeOutlookMAPI = 16,
    StoreTypeViewCache = 17,
    StoreTypeBackupArchive = 18,
    StoreTypeIMAP = 19,
    StoreTypePOP = 20,
    StoreTypeArchiveCollection = 21,
    StoreTypeIMAP1And1 = 22,
    StoreTypeIMAPATT = 23,
    StoreTypeIMAPBTConnect = 24,
    StoreTypeGMail = 25,
    StoreTypeOutlookComIMAP = 26,
    StoreTypeOffice365IMAP = 27,
    StoreTypeIMAPNTLWorld = 28,
    StoreTypeIMAPO2Online = 29,
    StoreTypeIMAPVerizon = 30,
    StoreTypeIMAPMailCom = 31,
    StoreTypeIMAPGMX = 32,
    StoreTypeIMAPPTOnline = 33,
    StoreTypeYahoo = 34,
    StoreTypeYahoo2 = 35,
    StoreTypePDF = 36,
    StoreTypeOLK2015 = 37,
    StoreTypeAppleMailFolders = 38,
    StoreTypeAppleMailFolders2 = 39,
    StoreTypeOST = 40,
    StoreTypeEWSOffice365 = 41,
    StoreTypeEWSExchange = 42,
    StoreTypeEWSOutlookCom = 43,
    StoreTypeICloudIMAP = 44,
};

// The highest number that names a source; anything above (or below 0) is treated as unknown.
constexpr int32_t kLastStoreType = 44;

}  // namespace DraveneMIMEEngineCommon
