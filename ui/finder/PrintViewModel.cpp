/*
 * Prints pages to PDF one at a time through a view that is reached only by signals. PrintPage puts
 * the page into the cid handler, starts the timer and emits the page's URL, and the view answers
 * through printCompleted. The time-out, a newer page or the destructor can end the wait instead.
 * All of these go through Finish, which empties the handler and calls the completion.
 */
#include "ui/finder/PrintViewModel.h"

#include <QPageSize>
#include <QQuickWebEngineProfile>
#include <QWebEngineUrlRequestInfo>

#include "core/sqlite/AppPreferences.h"
#include "ui/finder/CidUrlSchemeHandler.h"

namespace VMRAppCommon {

PrintRequestInterceptor::PrintRequestInterceptor(QObject* parent, bool allowRemote)
    : QWebEngineUrlRequestInterceptor(parent), allowRemote_(allowRemote)
{
}

bool PrintRequestInterceptor::IsAllowed(const QUrl& url, bool allowRemote)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("cid") || scheme == QStringLiteral("data"))
        return true;
    // Other schemes stay blocked whatever the setting: "file:" is refused even when allowRemote is
    // true.
    return allowRemote && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

void PrintRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!IsAllowed(info.requestUrl(), allowRemote_))
        info.block(true);
}

bool RemoteContentAllowed()
{
    bool allowed = false;
    try {
        // Missing or unbound preferences and a non-zero result from GetValue all give false.
        if (DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences();
            preferences && preferences->IsBound() &&
            preferences->GetValue<bool>("com.orvane.viewer.autoLoadRemoteContent", allowed) != 0)
            allowed = false;
    } catch (...) {
        // A value that is not a boolean leaves remote content blocked.
        allowed = false;
    }
    return allowed;
}

PrintViewModel::PrintViewModel()
{
    profile_ = new QQuickWebEngineProfile(this);
    profile_->setOffTheRecord(true);
    profile_->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    cidHandler_ = new CidUrlSchemeHandler(this);
    profile_->installUrlSchemeHandler("cid", cidHandler_);
    profile_->setUrlRequestInterceptor(new PrintRequestInterceptor(this, RemoteContentAllowed()));
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        // The stop goes out before Finish, whose completion might ask for a new page that a later
        // stop would hit.
        Q_EMIT stopRequest();
        Finish({});
    });
    MoveToGuiThread();
}

PrintViewModel::~PrintViewModel()
{
    // A conversion still waiting is released as failed, never left waiting for ever.
    Finish({});
}

QObject* PrintViewModel::GetWebEngineProfile() const
{
    return profile_;
}

int PrintViewModel::GetA4PageSizeId()
{
    return static_cast<int>(QPageSize::A4);
}

void PrintViewModel::PrintPage(const QByteArray& html, std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet> parts,
                               std::function<void(QByteArray)> completion, std::chrono::milliseconds timeout)
{
    // Must come first: it fails a page still pending with empty bytes, and it empties the handler
    // filled below.
    Finish({});
    completion_ = std::move(completion);
    cidHandler_->SetMessage(std::move(parts));
    cidHandler_->SetContainerPage(html);
    // A URL of its own per page: the view loads it even when the previous page had the same text,
    // and a late result of an earlier page is told apart.
    currentUrl_ = QStringLiteral("cid:htmlcontainer?page=%1").arg(++pageNumber_);
    timeout_.start(timeout);
    Q_EMIT printHtmlRequest(currentUrl_);
}

void PrintViewModel::printCompleted(const QString& sourceUrl, const QByteArray& result)
{
    // If page 1 timed out and page 2 is loading, a result for "page=1" does not match and is
    // dropped.
    if (sourceUrl != currentUrl_)
        return;
    Finish(result);
}

void PrintViewModel::Finish(const QByteArray& result)
{
    timeout_.stop();
    currentUrl_.clear();
    if (cidHandler_) {
        cidHandler_->SetMessage({});
        cidHandler_->SetContainerPage({});
    }
    // Moved out before the call, so a completion that starts another page finds the model idle and
    // cannot run twice.
    if (auto completion = std::move(completion_)) {
        completion_ = nullptr;
        completion(result);
    }
}

}  // namespace VMRAppCommon
