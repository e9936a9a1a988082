// The off-screen printer of the PDF conversion: never shown, it loads the page its model asks
// for (served by the model's "cid" handler) and prints it to PDF once loading stops, whether the
// page loaded or not, so the waiting conversion is always answered. The mail's scripts never run.
import QtQuick
import QtWebEngine

WebEngineView {
    id: view
    property var viewModel: null
    // The page being loaded, answered with its URL so a late result of an older page is told apart.
    property string printingUrl: ""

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

    Connections {
        target: view.viewModel
        function onPrintHtmlRequest(sourceUrl) {
            view.printingUrl = sourceUrl
            view.url = sourceUrl
        }
        function onStopRequest() {
            view.printingUrl = ""
            view.stop()
        }
    }

    onLoadingChanged: function(loadingInfo) {
        if (loadingInfo.status === WebEngineView.LoadStartedStatus || view.printingUrl === "")
            return
        if (!view.viewModel)
            return
        const page = view.printingUrl
        view.printingUrl = ""
        view.printToPdf(function(result) {
            if (view.viewModel)
                view.viewModel.printCompleted(page, result)
        }, view.viewModel.a4PageSizeId, WebEngineView.Portrait)
    }
}
