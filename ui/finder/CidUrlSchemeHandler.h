// The "cid" scheme of the embedded web engine: a message's inline images and attachments by
// Content-ID, the message page itself ("cid:htmlsource"), file-type icons
// ("cid:iconforfile/<file name>") and, for the print view, the page being printed
// ("cid:htmlcontainer"), all for one message at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <memory>
#include <mutex>

namespace DraveneMIMEEngineCommon {
struct MessagePartSet;
}

namespace VMRAppCommon {

struct CidReply {
    bool found = false;
    QByteArray contentType;
    QByteArray content;
};

// The answer for one URL (as QUrl::url gives it); not found without a message. The prefixes
// and Content-IDs compare case-sensitively; inline parts are searched before attachments; a TIFF
// (or any content starting "II" or "MM") is converted to PNG, empty when it does not decode.
CidReply AnswerCidUrl(const std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet>& message, const QString& url);

class CidUrlSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit CidUrlSchemeHandler(QObject* parent);

    // Later requests are answered from this message; replies already given stay as they were.
    void SetMessage(std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet> message);
    // The page "cid:htmlcontainer" answers (any query after it is ignored): the print view loads
    // its page by URL, which has no size limit, where a page handed over as text has one.
    void SetContainerPage(QByteArray html);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::mutex lock_;
    std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet> message_;
    QByteArray containerPage_;
};

}  // namespace VMRAppCommon
