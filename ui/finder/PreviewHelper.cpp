/*
 * Sets up what the previews share in two stages: the handler and the interceptor at once, the
 * profile when a view first needs it. The remote-content preference is read while the profile is
 * made; EnsurePreviewProfile returns an existing profile as it is, without reading the preference
 * again.
 */
#include "ui/finder/PreviewHelper.h"

#include <QQuickWebEngineProfile>

#include "core/sqlite/AppPreferences.h"
#include "ui/finder/CidUrlSchemeHandler.h"
#include "ui/finder/RemoteMediaInterceptor.h"

namespace VMRAppCommon {

std::shared_ptr<PreviewHelper> MakePreviewHelper(QObject* owner)
{
    auto helper = std::make_shared<PreviewHelper>();
    helper->owner = owner;
    helper->cidHandler = new CidUrlSchemeHandler(owner);
    helper->interceptor = new RemoteMediaInterceptor(owner);
    return helper;
}

bool AutoLoadRemoteContent()
{
    bool value = false;
    // A failure reported by the result or by an exception counts as false, so the interceptor gets
    // installed.
    try {
        if (DraveneCommon::GetAppPreferences()->GetValue<bool>("com.orvane.viewer.autoLoadRemoteContent", value) != 0)
            return false;
    } catch (...) {
        return false;
    }
    return value;
}

QQuickWebEngineProfile* EnsurePreviewProfile(PreviewHelper& helper)
{
    if (helper.profile)
        return helper.profile;
    auto* profile = new QQuickWebEngineProfile(helper.owner);
    profile->installUrlSchemeHandler("cid", helper.cidHandler);
    if (!AutoLoadRemoteContent())
        profile->setUrlRequestInterceptor(helper.interceptor);
    helper.profile = profile;
    return profile;
}

}  // namespace VMRAppCommon
