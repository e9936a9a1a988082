#include "ui/finder/CidUrlSchemeHandler.h"

#include <gmime/gmime.h>

#include <QBuffer>
#include <QImage>
#include <QWebEngineUrlRequestJob>

#include <string>
#include <vector>

#include "assets/mime/MessageParts.h"
#include "assets/mime/PartContent.h"
#include "ui/finder/FileIcons.h"
#include "ui/finder/MessageHtml.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::MessagePartSet;

namespace {

QByteArray MimeTypeOf(GMimeObject* part)
{
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (!type)
        return "application/octet-stream";
    char* text = g_mime_content_type_get_mime_type(type);
    QByteArray result(text ? text : "application/octet-stream");
    g_free(text);
    return result;
}

QByteArray DecodedContent(GMimeObject* part)
{
    if (GMIME_IS_PART(part)) {
        std::string charset;
        return QByteArray::fromStdString(DraveneMIMEEngineCommon::GetPartContentAndCharset(GMIME_PART(part), charset));
    }
    char* text = g_mime_object_to_string(part, nullptr);
    QByteArray result(text ? text : "");
    g_free(text);
    return result;
}

QByteArray AsPNG(const QImage& image)
{
    QByteArray png;
    if (image.isNull())
        return png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

CidReply AnswerCidUrl(const std::shared_ptr<MessagePartSet>& message, const QString& url)
{
    CidReply reply;
    if (!message)
        return reply;
    if (url.startsWith(QStringLiteral("cid:iconforfile"))) {
        reply.found = true;
        reply.contentType = "image/png";
        reply.content = AsPNG(GetFileIconPixmap(url).toImage());
        return reply;
    }
    if (url.startsWith(QStringLiteral("cid:htmlsource"))) {
        reply.found = true;
        reply.contentType = "text/html";
        reply.content = RenderMessageHtml(message, true).toUtf8();
        return reply;
    }
    // Copies: the lists stay whole while the message is replaced meanwhile.
    std::vector<std::shared_ptr<GMimeObject>> parts = message->inlineParts;
    parts.insert(parts.end(), message->attachments.begin(), message->attachments.end());
    for (const auto& part : parts) {
        const char* id = g_mime_object_get_content_id(part.get());
        if (QStringLiteral("cid:") + QString::fromUtf8(id ? id : "") != url)
            continue;
        reply.found = true;
        reply.contentType = MimeTypeOf(part.get());
        reply.content = DecodedContent(part.get());
        const bool tiffLike = reply.contentType.toLower().contains("tif") ||
                              (reply.content.size() > 2 && (reply.content.startsWith("II") || reply.content.startsWith("MM")));
        if (tiffLike) {
            reply.content = AsPNG(QImage::fromData(reply.content));
            reply.contentType = "image/png";
        }
        return reply;
    }
    return reply;
}

CidUrlSchemeHandler::CidUrlSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void CidUrlSchemeHandler::SetMessage(std::shared_ptr<MessagePartSet> message)
{
    std::lock_guard<std::mutex> hold(lock_);
    message_ = std::move(message);
}

void CidUrlSchemeHandler::SetContainerPage(QByteArray html)
{
    std::lock_guard<std::mutex> hold(lock_);
    containerPage_ = std::move(html);
}

void CidUrlSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    std::shared_ptr<MessagePartSet> message;
    QByteArray container;
    {
        std::lock_guard<std::mutex> hold(lock_);
        message = message_;
        container = containerPage_;
    }
    const QString url = job->requestUrl().url();
    CidReply reply;
    if (!container.isNull() && job->requestUrl().path() == QStringLiteral("htmlcontainer")) {
        reply.found = true;
        reply.contentType = "text/html";
        reply.content = container;
    } else {
        // A part that cannot be read must fail its request, never the GUI thread it runs on.
        try {
            reply = AnswerCidUrl(message, url);
        } catch (const std::exception&) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
    }
    if (!reply.found) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(reply.content);
    buffer->open(QIODevice::ReadOnly);
    job->reply(reply.contentType, buffer);
}

}  // namespace VMRAppCommon
