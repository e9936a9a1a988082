// The off-screen printer of the PDF conversion: never shown, it loads the page its model asks
// for (served by the model's "cid" handler) and prints it to PDF once loading stops, whether the
// page loaded or not, so the waiting conversion is always answered. The mail's scripts never run.
// A print in flight is never cut short: stopping the view or loading another page meanwhile makes
// the web engine cancel the print, and its cancelled print crashes the program. So a page given
// up while it prints is left to finish (its answer is dropped by the model) and a page asked for
// meanwhile waits for that answer.
import QtQuick
import QtWebEngine

WebEngineView {
    id: view
    property var viewModel: null
    // The page being loaded, answered with its URL so a late result of an older page is told apart.
    property string printingUrl: ""
    // A print is in flight.
    property bool printing: false
    // The page asked for while a print was in flight, loaded once the print answers.
    property string waitingUrl: ""

    focus: true
    // 8.7 inches at 300 dpi.
    width: 8.7 * 300
    height: 1200
    settings.javascriptEnabled: false
    settings.javascriptCanOpenWindows: false
    settings.localContentCanAccessRemoteUrls: false
    settings.pluginsEnabled: false

    Component.onCompleted: view.adopt()
    onViewModelChanged: view.adopt()
    // The model's profile, never a null one (which the web engine does not survive).
    function adopt() {
        if (!view.viewModel)
            return
        if (view.profile !== view.viewModel.webEngineProfile)
            view.profile = view.viewModel.webEngineProfile
        view.viewModel.retainFor(view)
    }

    function loadPage(sourceUrl) {
        view.printingUrl = sourceUrl
        view.url = sourceUrl
    }

    Connections {
        target: view.viewModel
        function onPrintHtmlRequest(sourceUrl) {
            if (view.printing)
                view.waitingUrl = sourceUrl
            else
                view.loadPage(sourceUrl)
        }
        // The page asked for last is given up, whether it waits, loads or prints.
        function onStopRequest() {
            view.waitingUrl = ""
            view.printingUrl = ""
            if (!view.printing)
                view.stop()
        }
    }

    onLoadingChanged: function(loadingInfo) {
        if (loadingInfo.status === WebEngineView.LoadStartedStatus || view.printingUrl === "")
            return
        // The end of a page stopped earlier can come after the next page was asked for.
        if (loadingInfo.url.toString() !== view.printingUrl)
            return
        if (!view.viewModel)
            return
        const page = view.printingUrl
        view.printingUrl = ""
        view.printing = true
        view.printToPdf(function(result) {
            view.printing = false
            if (view.viewModel)
                view.viewModel.printCompleted(page, result)
            if (view.waitingUrl !== "") {
                const next = view.waitingUrl
                view.waitingUrl = ""
                view.loadPage(next)
            }
        }, view.viewModel.a4PageSizeId, WebEngineView.Portrait)
    }
}
