// What the mail previews of one finder (or of one attached-message window) share: the web-engine
// profile their bodies load in, the "cid" handler that serves the current message's parts and
// the interceptor that keeps remote content out until the user allows it.
#pragma once

#include <memory>

class QObject;
class QQuickWebEngineProfile;

namespace VMRAppCommon {

class CidUrlSchemeHandler;
class RemoteMediaInterceptor;

struct PreviewHelper {
    // Null until a view first asks for it (see EnsurePreviewProfile).
    QQuickWebEngineProfile* profile = nullptr;
    CidUrlSchemeHandler* cidHandler = nullptr;
    RemoteMediaInterceptor* interceptor = nullptr;
    // The Qt parent of the three objects; the structure deletes none of them.
    QObject* owner = nullptr;
};

// The handler and the interceptor (without current preview), both children of `owner`.
std::shared_ptr<PreviewHelper> MakePreviewHelper(QObject* owner);

// The profile, made on first use on the owner's (GUI) thread: off the record, the "cid" handler
// installed, and the interceptor installed unless "com.orvane.viewer.autoLoadRemoteContent" reads
// true. Made only once a view asks for it, so a finder that never shows a body never starts the
// web engine.
QQuickWebEngineProfile* EnsurePreviewProfile(PreviewHelper& helper);

// The preference above; false when missing or unreadable.
bool AutoLoadRemoteContent();

}  // namespace VMRAppCommon
