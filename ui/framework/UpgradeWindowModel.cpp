#include "ui/framework/UpgradeWindowModel.h"

#include "core/appinfo/IAppInfo.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/DesktopOpen.h"
#include "streams/transfer/CurlW.h"
#include "ui/framework/BoundedTransferTargets.h"
#include "ui/framework/UpdateCheck.h"
#include "ui/framework/UpdatePackage.h"

#include <QPointer>

#include <filesystem>

namespace {

const QString kDownloadFailed = QStringLiteral("The update could not be downloaded. Please try again later.");
const QString kNotVerified = QStringLiteral("The update package could not be verified and was deleted.");
const QString kNoInstaller = QStringLiteral("The update package holds no installer and was deleted.");

bool IsHttps(const std::string& address)
{
    return address.rfind("https://", 0) == 0;
}

// A GET of the address into the target, HTTPS only and verified; error statuses fail.
CURLcode FetchInto(const std::string& address, std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> target,
                   CurlProgressFunction progress)
{
    CurlW curl;
    curl.Prepare(address, "GET");
    CURL* handle = curl.Handle().get();
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(VMRAppCommon::kUpdateMaxBytes));
    if (progress)
        curl.SetProgressFunction(std::move(progress));
    return curl.Perform(std::move(target));
}

}  // namespace

UpgradeWindowModel::UpgradeWindowModel()
    : actionLabel_(QStringLiteral("Update Now")),
      actionInfo_(QStringLiteral("Click <i>Update Now</i> to download and install the latest version right now. See "
                                 "<i>Release Notes</i> to know what's changed.")),
      progressMessage_(QStringLiteral("Downloading, please wait..."))
{
    MoveToGuiThread();
}

UpgradeWindowModel::~UpgradeWindowModel() = default;

QString UpgradeWindowModel::GetReleaseNotesUrl() const
{
    auto info = VMRAppCommon::GetAppInfo();
    return info ? QmlText(info->GetWebAddress()) : QString();
}

QString UpgradeWindowModel::GetSupportEmail() const
{
    auto info = VMRAppCommon::GetAppInfo();
    return info ? QmlText(info->GetSupportEmail()) : QString();
}

void UpgradeWindowModel::setProgressMessage(const QString& message)
{
    if (message == progressMessage_)
        return;
    progressMessage_ = message;
    Q_EMIT progressChanged();
}

void UpgradeWindowModel::setProgress(int progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    Q_EMIT progressChanged();
}

std::string UpgradeWindowModel::GetUpdateFolder() const
{
    return folder_;
}

int UpgradeWindowModel::PerMille(int64_t received, int64_t total)
{
    if (total <= 0)
        return -1;
    if (received <= 0)
        return 0;
    if (received >= total)
        return 1000;
    return static_cast<int>(received * 1000 / total);
}

void UpgradeWindowModel::Fail(const QString& message)
{
    failed_ = true;
    progressMessage_ = message;
    Q_EMIT progressChanged();
}

void UpgradeWindowModel::SetProgressAndMessage(int progress, const QString& message)
{
    progress_ = progress;
    progressMessage_ = message;
    Q_EMIT progressChanged();
}

void UpgradeWindowModel::handleWindowClosed()
{
    if (weak_from_this().expired())
        deleteLater();
}

void UpgradeWindowModel::handleDoUpgrade()
{
    // One download per window.
    if (progress_ != -1)
        return;
    setProgress(0);
    auto info = VMRAppCommon::GetAppInfo();
    const std::string address = info ? info->GetDownloadURL() : std::string();
    std::string folder;
    if (!IsHttps(address) || !VMRAppCommon::MakePrivateUpdateFolder(folder)) {
        Fail(kDownloadFailed);
        return;
    }
    folder_ = folder;
    auto shown = std::make_shared<std::atomic<int>>(0);
    QPointer<UpgradeWindowModel> model(this);
    DraveneCommon::RunDetached([model, shown, folder, address] { RunUpgrade(model, shown, folder, address); });
}

void UpgradeWindowModel::RunUpgrade(QPointer<UpgradeWindowModel> model, std::shared_ptr<std::atomic<int>> shown,
                                    std::string folder, std::string address)
{
    // Every change reaches the window on its thread, and none once the window has gone.
    auto post = [model](std::function<void(UpgradeWindowModel&)> change) {
        UpgradeWindowModel* target = model.data();
        if (!target)
            return;
        QMetaObject::invokeMethod(target, [model, change = std::move(change)] {
            if (model)
                change(*model);
        }, Qt::QueuedConnection);
    };
    auto fail = [&](const QString& message) {
        VMRAppCommon::RemoveUpdateFolder(folder);
        post([message](UpgradeWindowModel& window) { window.Fail(message); });
    };

    auto package = std::make_shared<VMRAppCommon::ExclusiveFileOut>(folder, VMRAppCommon::kUpdatePackageName,
                                                                    VMRAppCommon::kUpdateMaxBytes);
    if (!package->IsOpen()) {
        fail(kDownloadFailed);
        return;
    }
    const CURLcode code = FetchInto(address, package, [shown, post](int64_t total, int64_t received, int64_t, int64_t) {
        const int perMille = PerMille(received, total);
        if (perMille >= 0 && perMille != shown->exchange(perMille))
            post([perMille](UpgradeWindowModel& window) { window.setProgress(perMille); });
        return 0;
    });
    const bool written = package->Close();
    if (code != CURLE_OK || !written) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: UpgradeWindowModel::handleDoUpgrade - The download failed with %d\n",
               static_cast<int>(code));
        fail(kDownloadFailed);
        return;
    }
    post([](UpgradeWindowModel& window) {
        window.SetProgressAndMessage(1000, QStringLiteral("Extracting installer package ..."));
    });
    const std::string packagePath = package->Path();
    DV_LOG(DraveneCommon::LogDiagnostic, "%s Installer downloaded at %s\n", packagePath.c_str());

    auto signature = std::make_shared<VMRAppCommon::CappedMemoryOut>(VMRAppCommon::kUpdateSignatureBytes);
    const CURLcode signatureCode = FetchInto(address + ".sig", signature, nullptr);
    const std::string signatureText = signature->Text();
    const std::vector<uint8_t> signatureBytes(signatureText.begin(), signatureText.end());
    if (signatureCode != CURLE_OK ||
        !VMRAppCommon::VerifyUpdateSignature(VMRAppCommon::GetUpdatePublicKey(), packagePath, signatureBytes)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: UpgradeWindowModel::handleDoUpgrade - The update package's signature "
                                        "was refused\n");
        fail(kNotVerified);
        return;
    }
    const std::string installer = VMRAppCommon::ExtractInstaller(packagePath, folder);
    std::error_code ignored;
    std::filesystem::remove(packagePath, ignored);
    if (installer.empty()) {
        fail(kNoInstaller);
        return;
    }
    // Nothing is run here: the user starts the verified installer from the folder shown.
    DVPlatform::OpenWithDesktopHandler(folder);
    post([](UpgradeWindowModel& window) { Q_EMIT window.installerLaunched(); });
}
