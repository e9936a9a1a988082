#include "ui/finder/RemoteMediaInterceptor.h"

#include <QUrl>

#include "ui/finder/PreviewAsset.h"

namespace VMRAppCommon {

bool BlocksRemoteRequest(const int* state, const QString& scheme)
{
    if (scheme == QLatin1String("cid") || scheme == QLatin1String("data"))
        return false;
    // No preview to ask means nobody allowed anything: a body still loading after its preview
    // went, or one loaded before any activation, must not reach the network.
    return !state || *state < RemoteAllowed;
}

RemoteMediaInterceptor::RemoteMediaInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void RemoteMediaInterceptor::SetCurrentPreview(PreviewAsset* preview)
{
    currentPreview_ = preview;
}

bool RemoteMediaInterceptor::Intercept(const QUrl& url)
{
    PreviewAsset* preview = currentPreview_.data();
    int state = preview ? preview->GetAllowRemoteMedia() : 0;
    if (!BlocksRemoteRequest(preview ? &state : nullptr, url.scheme()))
        return false;
    if (preview && state == RemoteUndecided)
        preview->setAllowRemoteMedia(RemoteBlocked);
    return true;
}

void RemoteMediaInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (Intercept(info.requestUrl()))
        info.block(true);
}

}  // namespace VMRAppCommon
