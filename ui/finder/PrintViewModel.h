// The printing end of the PDF conversion: an off-screen web view ("qrc:/PrintView.qml"), never
// shown, that loads one page at a time from the model's "cid" handler and prints it to PDF. The
// model owns the view's off-the-record profile, whose requests are limited to the page's own
// "cid:" and "data:" content, and a load time-out, so a page that never finishes cannot hold the
// converter.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QWebEngineUrlRequestInterceptor>

#include <chrono>
#include <functional>
#include <memory>

#include "ui/framework/DVBaseQMLModel.h"

class QQuickWebEngineProfile;

namespace DraveneMIMEEngineCommon {
struct MessagePartSet;
}

namespace VMRAppCommon {

class CidUrlSchemeHandler;

// Lets "cid:" and "data:" through; other URLs only when the user allowed remote content
// ("com.orvane.viewer.autoLoadRemoteContent"), read once when the interceptor is made.
class PrintRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    PrintRequestInterceptor(QObject* parent, bool allowRemote);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool IsAllowed(const QUrl& url, bool allowRemote);

private:
    bool allowRemote_;
};

// The user's choice about remote content in previews and printouts; false when unset.
bool RemoteContentAllowed();

class PrintViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* webEngineProfile READ GetWebEngineProfile CONSTANT)
    // The web engine's page size number for A4, which its QML enumeration (made for another
    // numbering) names wrongly: WebEngineView.A4 prints US Letter.
    Q_PROPERTY(int a4PageSizeId READ GetA4PageSizeId CONSTANT)
public:
    // Made on the GUI thread (the converter sees to it): the profile exists before the view.
    PrintViewModel();
    ~PrintViewModel() override;

    QObject* GetWebEngineProfile() const;
    static int GetA4PageSizeId();
    CidUrlSchemeHandler* GetCidHandler() const { return cidHandler_; }

    // GUI thread. Serves the page, asks the view to load and print it, and calls completion once
    // with the PDF, or with empty bytes when the page did not finish loading within the time-out
    // or printed nothing.
    void PrintPage(const QByteArray& html, std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet> parts,
                   std::function<void(QByteArray)> completion, std::chrono::milliseconds timeout);

Q_SIGNALS:
    // The view loads sourceUrl and prints it when loading stops.
    void printHtmlRequest(const QString& sourceUrl);
    // The page asked for last is given up (the time-out passed): the view stops loading it, or
    // lets its print run to the end, as the web engine does not survive a print cut short.
    void stopRequest();

public Q_SLOTS:
    // The view's result for the page at sourceUrl; a late result of an abandoned page is dropped.
    void printCompleted(const QString& sourceUrl, const QByteArray& result);

private:
    void Finish(const QByteArray& result);

    QQuickWebEngineProfile* profile_ = nullptr;
    CidUrlSchemeHandler* cidHandler_ = nullptr;
    QTimer timeout_;
    std::function<void(QByteArray)> completion_;
    QString currentUrl_;
    quint64 pageNumber_ = 0;
};

}  // namespace VMRAppCommon
