// Keeps a previewed mail's remote content (anything that is not one of its own parts) from
// loading until the user allows it for that message. The decision follows the preview made
// current by its activation; without a current preview nothing remote loads.
#pragma once

#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>

class PreviewAsset;

namespace VMRAppCommon {

// 0 nothing blocked yet, 1 something was blocked, 2 the user allowed remote content.
enum RemoteMediaState : int { RemoteUndecided = 0, RemoteBlocked = 1, RemoteAllowed = 2 };

// The decision for one request: true to block. `state` is the current preview's state, or
// null when there is none (then everything but the message's own parts is blocked).
bool BlocksRemoteRequest(const int* state, const QString& scheme);

class RemoteMediaInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit RemoteMediaInterceptor(QObject* parent);

    void SetCurrentPreview(PreviewAsset* preview);
    PreviewAsset* GetCurrentPreview() const { return currentPreview_.data(); }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // The decision and its effect on the current preview's state, by URL; true to block.
    bool Intercept(const QUrl& url);

private:
    QPointer<PreviewAsset> currentPreview_;
};

}  // namespace VMRAppCommon
