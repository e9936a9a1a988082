// "Server Settings" of the settings window of an IMAP or Exchange profile: the source's server
// configuration in the mail-server form, tested against the server and written to the profile
// and the key chain on "Save".
//
// The stored password is never put into the form: the field starts empty, and an empty field on
// "Save" keeps the key chain's entry, which the saver reads on its worker for the connection test
// only. The loader and the saver hold the window's model weakly.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "assets/AssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IVMRProfile.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/MailServerSettingsViewModel.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/ServerConnectionTest.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::ServerConfiguration;

constexpr int kServerSourceRole = 0;
constexpr const char* kExchangeOnlineHost = "outlook.office365.com";
constexpr const char* kOAuthService = "leblvj.krrcbwf.flrnwrnw";
constexpr const char* kConnectFailedText = "Unable to connect to server, please check configuration and retry.";
constexpr const char* kSaveFailedText = "Unable to save server settings, please retry.";

bool ContainsCaseBlind(const std::string& text, const std::string& part)
{
    auto lower = [](std::string value) {
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return value;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

// What the form edits, read on the worker that loads it.
struct ServerSettingsSource {
    std::shared_ptr<IVMRProfile> profile;
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
    std::string storeUID;
    std::shared_ptr<ServerConfiguration> configuration;
    bool exchange = false;
    std::string serviceId;
};

DraveneMIMEEngineCommon::ISecureStorage* Keychain()
{
    return DraveneMIMEEngineCommon::GetSecureKeychainStorage();
}

std::string StoredPassword(const std::string& token)
{
    auto* keychain = Keychain();
    std::string key = token;
    std::string secret;
    if (!keychain || keychain->GetValue(key, secret, nullptr, false, false, nullptr, nullptr) != 0)
        return {};
    return secret;
}

// What the form holds when "Save" is clicked, read on the GUI thread: the save runs to its end
// even when the window closes meanwhile.
struct FormValues {
    int authType = 0;
    std::string email;
    std::string password;
    std::string host;
    int port = 0;
    int sslMode = 0;
    int timeout = 0;
    int deleteOption = -1;
};

FormValues ReadForm(const MailServerSettingsViewModel& form)
{
    FormValues values;
    values.authType = form.GetAuthType();
    values.email = form.EmailAddressText();
    values.password = form.PasswordText();
    values.host = form.HostText();
    values.port = form.PortNumber();
    values.sslMode = form.GetSSLMode();
    values.timeout = form.GetTimeout();
    values.deleteOption = form.GetDeleteOption();
    return values;
}

void ShowFormError(const std::weak_ptr<MailServerSettingsViewModel>& weakForm, const std::string& text)
{
    if (auto form = weakForm.lock()) {
        form->SetErrorText(text);
        form->SetLoading(false);
    }
}

// The saver (worker). Nothing reaches the profile before the test passed; a failed test leaves
// the form open with its error.
void SaveServerSettings(const ServerSettingsSource& source, const FormValues& values,
                        const std::weak_ptr<MailServerSettingsViewModel>& weakForm,
                        const std::weak_ptr<DVPopupWrapperModel>& popup)
{
    auto configuration = std::make_shared<ServerConfiguration>(*source.configuration);
    const std::string oldToken = configuration->AuthenticationToken;
    bool writePassword = false;
    std::string password;

    if (values.authType == DraveneMIMEEngineCommon::AuthenticationOAuth2) {
        configuration->ReadTimeout = values.timeout;
        if (configuration->AuthenticationType != DraveneMIMEEngineCommon::AuthenticationOAuth2 &&
            configuration->ServerType >= 41 && configuration->ServerType <= 43) {
            configuration->ServerType = 41;
            configuration->AuthenticationType = DraveneMIMEEngineCommon::AuthenticationOAuth2;
            if (auto* keychain = Keychain())
                keychain->RemoveValue(oldToken);
            configuration->AuthenticationToken =
                DraveneMIMEEngineCommon::JoinAndEncodeBase64(kOAuthService, values.email);
        }
    } else {
        configuration->ServerHostName = values.host;
        configuration->AuthenticationType = values.authType;
        configuration->ReadTimeout = values.timeout;
        if (!source.exchange) {
            configuration->Port = values.port;
            configuration->SSLTSLType = values.sslMode;
        }
        // An empty field keeps the stored password; it is read here for the test only.
        password = values.password.empty() ? StoredPassword(oldToken) : values.password;
        std::string error;
        std::string user = values.email;
        if (!TestServerConfiguration(user, password, configuration, &error)) {
            ShowFormError(weakForm, error.empty() ? kConnectFailedText : error);
            return;
        }
        configuration->AuthenticationToken =
            DraveneMIMEEngineCommon::JoinAndEncodeBase64(source.serviceId, values.email);
        // A changed account takes the stored password along, so nothing is lost.
        writePassword = !values.password.empty() || configuration->AuthenticationToken != oldToken;
    }

    if (source.profile->UpdateServerConfiguration(source.storeUID, configuration) != 0) {
        ShowFormError(weakForm, kSaveFailedText);
        return;
    }
    if (writePassword && !password.empty()) {
        if (auto* keychain = Keychain())
            keychain->SetValue(configuration->AuthenticationToken, password);
    }
    if (!source.exchange && values.deleteOption != -1) {
        if (auto imap = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetStore>(source.store))
            imap->SetDeleteOption(values.deleteOption);
    }
    if (auto form = weakForm.lock())
        form->SetLoading(false);
    if (auto shown = popup.lock())
        shown->ShowPopup(std::string(), nullptr);
}

void LoadServerSettings(const std::weak_ptr<ProfileSettingsViewModel>& weakModel,
                        const std::weak_ptr<DVPopupWrapperModel>& popup, std::shared_ptr<IVMRProfile> profile)
{
    ServerSettingsSource source;
    source.profile = std::move(profile);
    auto stores = source.profile->GetStores(kServerSourceRole);
    if (!stores.empty())
        source.store = stores.front();
    if (source.store) {
        source.storeUID = source.profile->GetStoreUID(source.store);
        source.configuration = source.profile->GetServerConfiguration(source.storeUID);
    }
    auto model = weakModel.lock();
    if (!model)
        return;
    if (!source.configuration) {
        model->ShowMessage("Unable to load server settings.", "qrc:/Common/Resources/error_64.png");
        return;
    }
    source.exchange = !DraveneCommon::IsIMAPSourceType(source.profile->GetSourceType());
    const auto& configuration = *source.configuration;
    const bool offerOAuth = source.exchange && ContainsCaseBlind(configuration.ServerHostName, kExchangeOnlineHost);
    auto form = MakeViewModel<MailServerSettingsViewModel>(source.exchange ? 1 : 0, true, offerOAuth);

    std::string account;
    DraveneMIMEEngineCommon::DecodeBase64AndSplit(configuration.AuthenticationToken, source.serviceId, account);
    if (source.exchange && configuration.AuthenticationType == DraveneMIMEEngineCommon::AuthenticationNTLM) {
        const size_t last = account.rfind('@');
        if (last != std::string::npos && account.find('@') != last)
            account.resize(last);
    }
    form->SetEmailAddress(account);
    if (!source.exchange) {
        form->SetHost(configuration.ServerHostName);
        form->SetPort(configuration.Port);
        form->SetSSLMode(configuration.SSLTSLType);
        form->SetAuthType(configuration.AuthenticationType);
        int option = -1;
        auto imap = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetStore>(source.store);
        if (imap && (imap->GetCapabilities() & DVIMAP::IMAPCapabilityUIDPlus))
            option = imap->GetDeleteOption();
        form->SetDeleteOption(option);
        std::weak_ptr<ProfileSettingsViewModel> weak = weakModel;
        form->SetExpungeHandler([weak] {
            if (auto self = weak.lock())
                self->StartExpunge();
        });
    } else {
        form->SetHost(configuration.ServerHostName);
        form->SetAuthType(configuration.AuthenticationType);
    }
    form->SetTimeout(configuration.ReadTimeout);
    form->SetShowAdvanced(true);

    std::weak_ptr<MailServerSettingsViewModel> weakForm = form;
    form->SetCompletionHandler([source, weakForm, popup](bool) {
        auto shown = weakForm.lock();
        if (!shown)
            return;
        shown->SetLoading(true);
        shown->SetErrorText(std::string());
        DraveneCommon::RunDetached([source, values = ReadForm(*shown), weakForm, popup] {
            SaveServerSettings(source, values, weakForm, popup);
        });
    });
    form->SetCancelHandler([popup] {
        if (auto shown = popup.lock())
            shown->ShowPopup(std::string(), nullptr);
    });
    if (auto shown = popup.lock())
        shown->ShowPopup("qrc:/MailServerSettingsView.qml", form);
}

}  // namespace

void ProfileSettingsViewModel::handleServerSettings()
{
    auto profile = GetProfile();
    if (!profile)
        return;
    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(u"Loading settings, please wait ...");
    popupModel_->ShowPopup("qrc:/ProgressView.qml", progress);
    std::weak_ptr<ProfileSettingsViewModel> weak =
        std::static_pointer_cast<ProfileSettingsViewModel>(shared_from_this());
    std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
    DraveneCommon::RunDetached(
        [weak, popup, profile, progress] { LoadServerSettings(weak, popup, profile); });
}

}  // namespace VMRAppCommon
