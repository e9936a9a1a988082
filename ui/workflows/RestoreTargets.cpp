#include "ui/workflows/RestoreTargets.h"

#include <QVariant>

#include <algorithm>
#include <cctype>
#include <list>

#include "assets/AssetFolder.h"
#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/AppPreferences.h"
#include "core/text/UUID.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IVMRProfile.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/IconPaths.h"

namespace VMRAppCommon {

const char* const kRestorePrefix = "restore.";
const char* const kRestoreUploadKey = "server.upload";
const char* const kRestoreAccountElement = "ServerRestoreAccount";

namespace {

constexpr char kConsumerDomainsSetting[] = "com.orvane.restore.consumermaildomains";
constexpr char16_t kRestoredFolderBase[] = u"Velmoor-Restored";

bool EndsWithIgnoringCase(const std::string& text, const std::string& tail)
{
    if (tail.empty() || tail.size() > text.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

std::string TrimmedDomain(std::string domain)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    domain.erase(domain.begin(), std::find_if(domain.begin(), domain.end(), notSpace));
    domain.erase(std::find_if(domain.rbegin(), domain.rend(), notSpace).base(), domain.end());
    return domain;
}

}  // namespace

std::string RestoreServiceName(int serverType)
{
    switch (serverType) {
    case 25:
        return "orvane.velmoor.gmailauth";
    case 26:
    case 27:
        return "orvane.velmoor.imap365oauth";
    case 41:
    case 43:
        return "leblvj.krrcbwf.flrnwrnw";
    case 42:
        return "orvane.velmoor.ewslogin";
    default:
        return DraveneCommon::IsIMAPSourceType(serverType) ? "orvane.velmoor.imaplogin" : std::string();
    }
}

std::vector<std::string> ConsumerMailDomains()
{
    std::string setting;
    if (DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences())
        preferences->GetString(kConsumerDomainsSetting, setting);
    std::vector<std::string> domains;
    size_t start = 0;
    while (start <= setting.size() && !setting.empty()) {
        const size_t comma = setting.find(',', start);
        std::string domain = TrimmedDomain(setting.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!domain.empty())
            domains.push_back(std::move(domain));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (domains.empty())
        domains = {"outlook.com", "hotmail.com"};
    return domains;
}

int RestoreAccountType(int serverType, const std::string& userName)
{
    if (serverType != 42 && serverType != 43)
        return serverType;
    for (const auto& domain : ConsumerMailDomains()) {
        // The whole domain after the at sign: "xoutlook.com" is not Microsoft's.
        if (EndsWithIgnoringCase(userName, "@" + domain))
            return 43;
    }
    return 42;
}

DraveneCommon::OperationResultCode AcceptRestoreAccount(DraveneMIMEEngineCommon::ServerConfiguration& configuration,
                                                        const std::string& userName, const std::string& password,
                                                        std::string& accountXML)
{
    const std::string service = RestoreServiceName(configuration.ServerType);
    if (service.empty()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unhandled sever type from ServerSourceSelectionWorkflow\n");
        return DraveneCommon::OperationFailed;
    }
    const std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64(service, userName);
    configuration.AuthenticationToken = key;
    // The token now names the secret in secure storage, which the restore task reads.
    configuration.credentialsInToken = false;
    if (auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage()) {
        keychain->RemoveValue(key);
        keychain->SetValue(key, password);
    }
    configuration.ServerType = RestoreAccountType(configuration.ServerType, userName);
    accountXML = DraveneMIMEEngineCommon::ServerConfiguration::ToXML(configuration, kRestoreAccountElement);
    return DraveneCommon::OperationSuccess;
}

std::string RestoreAccountUserName(const DraveneMIMEEngineCommon::ServerConfiguration& configuration)
{
    std::string service;
    std::string user;
    DraveneMIMEEngineCommon::DecodeBase64AndSplit(configuration.AuthenticationToken, service, user);
    return user;
}

std::vector<SelectionItemInfo> RestoreAccountItems(const std::vector<std::shared_ptr<IVMRProfile>>& profiles)
{
    const std::string upload = std::string(kRestorePrefix) + kRestoreUploadKey;
    std::vector<SelectionItemInfo> items;
    for (const auto& profile : profiles) {
        if (!profile || profile->GetProfileType() != 0 || !DraveneCommon::IsServerSourceType(profile->GetSourceType()))
            continue;
        const auto stores = profile->GetStores(0);
        if (stores.empty())
            continue;
        auto configuration = profile->GetServerConfiguration(profile->GetStoreUID(stores.front()));
        if (!configuration)
            continue;
        SelectionItemInfo item;
        item.uniqueId = upload + "|" + DraveneMIMEEngineCommon::ServerConfiguration::ToXML(*configuration,
                                                                                           kRestoreAccountElement);
        item.image = GetSourceTypeIconPath(profile->GetSourceType());
        item.title = RestoreAccountUserName(*configuration);
        items.push_back(std::move(item));
    }
    SelectionItemInfo other;
    other.uniqueId = upload;
    other.image = "qrc:/Common/Resources/other_email_64.png";
    other.title = items.empty() ? "Email Account" : "Other Email Account";
    items.push_back(std::move(other));
    return items;
}

std::u16string ProposeRestoredFolderName(DraveneMIMEEngineCommon::IAssetFolder& startFolder)
{
    return ProposeFreeFolderName(startFolder, kRestoredFolderBase);
}

std::u16string ProposeFreeFolderName(DraveneMIMEEngineCommon::IAssetFolder& startFolder, const std::u16string& base)
{
    for (int n = 0;; ++n) {
        std::u16string candidate = base;
        if (n > 0) {
            const std::string number = std::to_string(n);
            candidate += u" (" + std::u16string(number.begin(), number.end()) + u")";
        }
        if (!startFolder.GetSubFolderByName(candidate))
            return candidate;
    }
}

std::u16string ProposedRestorePath(const std::u16string& startFullName, const std::u16string& name)
{
    std::u16string path = startFullName;
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    return path + name;
}

NewRestoreFolders ReadChosenRestoreFolder(DVFolderSelectModel* chosen)
{
    NewRestoreFolders folders;
    std::list<std::u16string> names;
    for (QObject* node = chosen; node != nullptr; node = node->parent()) {
        auto* folderNode = qobject_cast<IFolderSelectModel*>(node);
        if (folderNode == nullptr)
            break;
        if ((folders.parent = folderNode->GetFolder()))
            break;
        names.push_front(folderNode->GetName().toStdU16String());
    }
    folders.names.assign(names.begin(), names.end());
    return folders;
}

DraveneCommon::OperationResultCode CreateRestoreFolders(const NewRestoreFolders& folders, std::string& folderId,
                                                        int folderType)
{
    folderId.clear();
    auto parent = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IAssetFolderMutable>(folders.parent);
    if (!parent)
        return DraveneCommon::OperationFailed;
    for (const auto& name : folders.names) {
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> created;
        if (parent->CreateAssetFolder(name, folderType,
                                      DraveneMIMEEngineCommon::OrphanFolderIdPrefix + Utilities::GetUUID(), nullptr,
                                      nullptr, created) != 0 ||
            !created)
            return DraveneCommon::OperationFailed;
        parent = created;
    }
    folderId = parent->GetFolderId();
    return folderId.empty() ? DraveneCommon::OperationFailed : DraveneCommon::OperationSuccess;
}

DraveneCommon::OperationResultCode CreateChosenRestoreFolder(DVFolderSelectModel* chosen, std::string& folderId)
{
    return CreateRestoreFolders(ReadChosenRestoreFolder(chosen), folderId);
}

}  // namespace VMRAppCommon
