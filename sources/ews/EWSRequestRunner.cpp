// The request runner of the EWS store and the key chain's check of credentials.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "assets/OAuthTokenRefresher.h"
#include "assets/ServerConfiguration.h"
#include "core/appinfo/IAppInfo.h"
#include "core/files/UniqueFilePath.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/types/OperationResultCode.h"
#include "ews/Credentials.h"
#include "ews/Exceptions.h"
#include "ews/xml/NsDocument.h"
#include "platform/HostPath.h"
#include "sources/ews/EWSAssetStore.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

using DraveneCommon::ICancelable;
using DraveneCommon::ILogger;

namespace {

constexpr const char* kCorruptResponsePrefix = "EWSCorruptXMLResponse-";
std::atomic<int64_t> g_corruptResponsePauseMs{250};

// Bytes of a response that reach the operation's log after an XML error.
constexpr size_t kLoggedResponseBytes = 200;

ews::internal::http_request::progress_callback CancelCallback(const std::shared_ptr<ICancelable>& cancel)
{
    return [cancel](int64_t, int64_t, int64_t, int64_t) { return cancel && cancel->IsCancelled() ? 1 : 0; };
}

bool IsTemporaryServerError(ews::response_code code)
{
    return code == ews::response_code::ErrorADUnavailable || code == ews::response_code::ErrorInsufficientResources ||
           code == ews::response_code::ErrorInternalServerError ||
           code == ews::response_code::ErrorInternalServerTransientError;
}

// The server's requested pause, for the diagnostic log: the text of the BackOffMilliseconds value.
std::string BackOffMilliseconds(const std::string& text)
{
    const size_t name = text.find("BackOffMilliseconds");
    if (name == std::string::npos)
        return {};
    const size_t start = text.find('>', name);
    const size_t end = start == std::string::npos ? start : text.find('<', start);
    return end == std::string::npos ? std::string() : text.substr(start + 1, std::min<size_t>(end - start - 1, 20));
}

// Responses that did not parse may hold mail content: they are kept only while diagnostics are
// switched on, readable by the owner alone, and only the newest few.
void KeepCorruptResponse(const std::vector<char>& bytes, int retry)
{
    if (DraveneCommon::LogLevel.load() > DraveneCommon::LogDiagnostic)
        return;
    const auto info = VMRAppCommon::GetAppInfo();
    if (!info)
        return;
    const std::u16string folder = info->GetAppDataFolder();
    const std::u16string name =
        DraveneStringUtilities::UTF8ToWide(kCorruptResponsePrefix + std::to_string(std::time(nullptr)));
    const std::u16string path =
        Utilities::MakeUniqueFilePath(folder, name, DraveneStringUtilities::UTF8ToWide(std::to_string(retry)));
    const std::string hostPath = DVPlatform::ToHostPath(path);
    const mode_t previous = ::umask(077);
    {
        std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ::umask(previous);
    ::chmod(hostPath.c_str(), 0600);

    std::error_code error;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> kept;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(hostPath).parent_path(), error)) {
        if (entry.path().filename().string().rfind(kCorruptResponsePrefix, 0) == 0)
            kept.emplace_back(entry.last_write_time(error), entry.path());
    }
    if (kept.size() <= static_cast<size_t>(EWSAssetStore::kKeptCorruptResponses))
        return;
    std::sort(kept.begin(), kept.end());
    for (size_t i = 0; i + EWSAssetStore::kKeptCorruptResponses < kept.size(); ++i)
        std::filesystem::remove(kept[i].second, error);
}

}  // namespace

void EWSAssetStore::SetCorruptResponsePause(std::chrono::milliseconds pause)
{
    g_corruptResponsePauseMs = pause.count();
}

EWSRequestResult EWSAssetStore::RunServiceRequest(const std::shared_ptr<ICancelable>& cancel,
                                                  const std::shared_ptr<ILogger>& logger,
                                                  const EWSOperation& operation, bool allowReauthentication)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    EWSRequestResult result;
    if (!service_) {
        result.code = OperationFailed;
        return result;
    }
    int retries = 0;
    bool reloggedIn = false;
    for (;;) {
        try {
            service_->http().set_progress_callback(CancelCallback(cancel));
            result.code = operation(service_);
            if (result.code == OperationFailed)
                LogEWSLine(logger, "[Error] request failed at local level.");
            return result;
        } catch (const ews::http_error& error) {
            if (error.code() == 401 && allowReauthentication) {
                if (reloggedIn) {
                    // The new credentials were refused as well: asking again would not end.
                    LogEWSLine(logger, "[Error] Failed to populate credentials for EWS server.");
                    result.code = OperationFailed;
                    return result;
                }
                reloggedIn = true;
                std::string account;
                const int login = Login(true, cancel, logger, account);
                if (login == OperationSuccess)
                    continue;
                if (login != OperationCancelled && login != OperationInterrupted)
                    LogEWSLine(logger, "[Error] Failed to populate credentials for EWS server.");
                result.code = login;
                return result;
            }
            LogEWSLine(logger, "[Error] Following http_error occurred while processing EWS request: " + EWSErrorText(error));
            result.code = error.code() == 401 ? OperationFailed : OperationInterrupted;
            return result;
        } catch (const ews::internal::curl_error& error) {
            if (error.error_code() == CURLE_ABORTED_BY_CALLBACK) {
                result.code = OperationCancelled;
                return result;
            }
            LogEWSLine(logger, "[Info] Following network-error occurred while processing EWS request. Will retry shortly: " +
                                   EWSErrorText(error));
            result.code = OperationInterrupted;
            return result;
        } catch (const ews::exchange_error& error) {
            if (error.code() == ews::response_code::ErrorMailboxMoveInProgress ||
                error.code() == ews::response_code::ErrorMailboxStoreUnavailable) {
                LogEWSLine(logger, "[Info] Mailbox-store is temporarily unavailable. Will retry shortly: " + EWSErrorText(error));
                result.code = OperationInterrupted;
                return result;
            }
            if (error.code() == ews::response_code::ErrorServerBusy) {
                LogEWSLine(logger, "[Info] Will retry later because the server is busy right now.");
                result.code = OperationInterrupted;
                return result;
            }
            LogEWSLine(logger, "[Info] Following exchange-server-error occurred while processing ews request: " +
                                   EWSErrorText(error));
            result.code = OperationFailed;
            result.error = std::make_shared<ews::exchange_error>(error);
            return result;
        } catch (const ews::schema_validation_error& error) {
            LogEWSLine(logger, "[Error] Following schema_validation_error occurred while processing EWS request: " +
                                   error.violation());
            result.code = OperationFailed;
            return result;
        } catch (const ews::xml_parse_error& error) {
            KeepCorruptResponse(error.raw_data(), retries);
            if (++retries <= 4) {
                std::this_thread::sleep_for(std::chrono::milliseconds(g_corruptResponsePauseMs.load()));
                continue;
            }
            LogEWSLine(logger, "[Info] Following xml_parse_error occurred while processing EWS request: " +
                                   EWSErrorText(error).substr(0, kLoggedResponseBytes));
            result.code = OperationFailed;
            result.error = std::make_shared<ews::xml_parse_error>(error);
            return result;
        } catch (const ews::assertion_error& error) {
            LogEWSLine(logger, "[Error] Following assertion_error occurred while processing EWS request: " + EWSErrorText(error));
            result.code = OperationFailed;
            return result;
        } catch (const ews::soap_fault& error) {
            if (error.code() == static_cast<int32_t>(ews::response_code::ErrorServerBusy)) {
                DV_LOG(DraveneCommon::LogDiagnostic, "%s ERROR: EWSAssetStore::RunServiceRequest - server busy, BackOffMilliseconds [%s]\n",
                       BackOffMilliseconds(error.what()).c_str());
                LogEWSLine(logger, "[Info] Will retry later because the server is busy right now.");
                result.code = OperationInterrupted;
                return result;
            }
            LogEWSLine(logger, "[Error] Following soap_fault occurred while processing EWS request: " + EWSErrorText(error));
            result.code = OperationFailed;
            return result;
        } catch (const rapidxml::parse_error& error) {
            const char* where = error.where();
            std::string data = where == nullptr ? std::string() : std::string(where);
            LogEWSLine(logger, "[Info] Unexpected Invalid xml-response received while processing ews request : " +
                                   EWSErrorText(error) + " [Data]: " + data.substr(0, kLoggedResponseBytes));
            result.code = OperationFailed;
            return result;
        } catch (const ews::exception& error) {
            LogEWSLine(logger, "[Error] Following ews-exception occurred while processing EWS request: " + EWSErrorText(error));
            result.code = OperationFailed;
            return result;
        } catch (const std::runtime_error& error) {
            LogEWSLine(logger, "[Error] Following runtime_error occurred while processing EWS request: " + EWSErrorText(error));
            result.code = OperationFailed;
            return result;
        } catch (const std::exception& error) {
            LogEWSLine(logger, "[Error] Following standard-exception occurred while processing EWS request: " +
                                   EWSErrorText(error));
            result.code = OperationFailed;
            return result;
        } catch (...) {
            LogEWSLine(logger, "[Error] An unknown error occurred while processing EWS request.");
            result.code = OperationFailed;
            return result;
        }
    }
}

int EWSAssetStore::Authenticate(std::string userName, std::string& secret, const std::shared_ptr<ICancelable>& cancel,
                                const std::shared_ptr<ILogger>& logger)
{
    if (!configuration_)
        return OperationFailed;
    std::shared_ptr<ews::internal::credentials> credentials;
    if (configuration_->AuthenticationType == AuthenticationOAuth2) {
        const size_t first = secret.find('\n');
        if (first == std::string::npos || secret.find('\n', first + 1) != std::string::npos)
            return OperationFailed;
        std::string refreshToken = secret.substr(0, first);
        std::string accessToken = secret.substr(first + 1);
        if (!refresher_)
            return OperationFailed;
        const std::string oldRefresh = refreshToken, oldAccess = accessToken;
        if (refresher_->RefreshToken(refreshToken, accessToken, logger) != 0)
            return OperationFailed;
        // A provider that rotates the refresh token hands the new one back: both are kept.
        if (refreshToken != oldRefresh || accessToken != oldAccess)
            secret = refreshToken + "\n" + accessToken;
        credentials = std::make_shared<ews::oauth_credentials>(accessToken);
    } else if (configuration_->AuthenticationType == AuthenticationNTLM) {
        const size_t at = userName.rfind('@');
        const std::string user = at == std::string::npos ? userName : userName.substr(0, at);
        const std::string domain = at == std::string::npos ? std::string() : userName.substr(at + 1);
        credentials = std::make_shared<ews::ntlm_credentials>(user, secret, domain);
    } else {
        credentials = std::make_shared<ews::basic_credentials>(userName, secret);
    }
    try {
        ews::basic_service service(configuration_->ServerHostName, *credentials);
        service.http().set_progress_callback(CancelCallback(cancel));
        service.get_folder(ews::distinguished_folder_id(ews::standard_folder::msg_folder_root),
                           ews::base_shape::all_properties);
        return OperationSuccess;
    } catch (const ews::internal::curl_error& error) {
        if (error.error_code() == CURLE_ABORTED_BY_CALLBACK)
            return OperationCancelled;
        LogEWSLine(logger, "[Info] Will retry as network error occurred while authenticating with exchange server.");
        return OperationInterrupted;
    } catch (const ews::exchange_error& error) {
        if (IsTemporaryServerError(error.code())) {
            LogEWSLine(logger, "[Info] Will retry as following exchange-server-error occurred while authenticating with "
                               "exchange server: " + EWSErrorText(error));
            return OperationInterrupted;
        }
        LogEWSLine(logger, "[Error] Following exchange-server-error occurred while authenticating at exchange server: " +
                               EWSErrorText(error));
        return OperationFailed;
    } catch (const ews::soap_fault& error) {
        if (error.code() == static_cast<int32_t>(ews::response_code::ErrorServerBusy)) {
            LogEWSLine(logger, "[Info] Will retry to authenticate later because the server is busy right now.");
            return OperationInterrupted;
        }
        LogEWSLine(logger, "[Error] Following soap_fault occurred while authenticating with exchange server: " +
                               EWSErrorText(error));
        return OperationFailed;
    } catch (const ews::exception& error) {
        LogEWSLine(logger, "[Error] Following error occurred while authenticating at exchange server: " + EWSErrorText(error));
        return OperationFailed;
    } catch (const std::exception& error) {
        LogEWSLine(logger, "[Error] Following standard-exception occurred while authenticating at exchange server: " +
                               EWSErrorText(error));
        return OperationFailed;
    } catch (...) {
        LogEWSLine(logger, "[Error] An unknown error occurred while authenticating with exchange server.");
        return OperationFailed;
    }
}

}  // namespace DraveneMIMEEngineCommon
