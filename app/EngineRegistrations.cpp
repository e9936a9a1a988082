#include "app/EngineRegistrations.h"

#include "cloud/OAuthRegistration.h"
#include "cloud/dropbox/DropboxDrive.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "cloud/onedrive/OneDrive.h"
#include "cloud/pcloud/PCloudDrive.h"
#include "converters/ConvertersRegistration.h"
#include "converters/olk/OLKConvertersRegistration.h"
#include "converters/olm/OLMConvertersRegistration.h"
#include "pst/store/PSTStoreRegistration.h"
#include "sources/ews/EWSStoreRegistration.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "sources/mapi/MAPIStoreRegistration.h"
#include "sources/olk/OLKStoreRegistration.h"
#include "sources/olm/OLMStoreRegistration.h"
#include "sources/thunderbird/store/TBStoreRegistration.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/localmail/LocalMailStores.h"
#include "stores/viewcache/ViewCacheStores.h"

namespace VMRAppCommon {

void RegisterEngineCreators()
{
    using namespace DraveneMIMEEngineCommon;
    RegisterArchiveStoreCreator();
    RegisterViewCacheStoreCreator();
    RegisterLocalMailStoreCreators();
    RegisterPSTStoreCreators();
    RegisterIMAPStoreCreators();
    RegisterThunderbirdStoreCreators();
    RegisterOLKStoreCreators();
    RegisterOLMStoreCreators();
    RegisterMAPIStoreCreator();
    RegisterEWSStoreCreators();
    RegisterConverters();
    RegisterOLKConverters();
    RegisterOLMConverters();
    RegisterGoogleDrive();
    RegisterOneDrive();
    RegisterDropboxDrive();
    RegisterPCloudDrive();
    RegisterFTPServerDrive();
    RegisterCloudOAuthRefreshers();
}

}  // namespace VMRAppCommon
