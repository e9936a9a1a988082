// A base view with a modal pop-up laid over it while the wrapper's parent is visible.
import QtQuick
import QtQuick.Controls
import QtQuick.Window

DVBaseView {
    id: wrapper
    property alias popup: popup
    // A pop-up opens in a window: a wrapper not yet shown in one waits for it.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: Qt.callLater(refreshPopup)

    function refreshPopup() {
        var parentVisible = wrapper.parent ? wrapper.parent.visible : true
        if (parentVisible && hostWindow && viewModel && viewModel.popupView !== "") {
            popupLoader.setSource(viewModel.popupView, { "viewModel": viewModel.popupViewModel })
            popup.open()
        } else {
            popupLoader.source = ""
            popup.close()
        }
    }

    Loader {
        id: baseLoader
        objectName: "baseLoader"
        anchors.fill: parent
        Component.onCompleted: {
            if (wrapper.viewModel && wrapper.viewModel.baseView !== "")
                setSource(wrapper.viewModel.baseView, { "viewModel": wrapper.viewModel.baseViewModel })
        }
    }
    Popup {
        id: popup
        modal: true
        closePolicy: Popup.NoAutoClose
        x: (wrapper.width - width) / 2
        y: (wrapper.height - height) / 2
        width: wrapper.width * 0.8
        height: wrapper.height * 0.8
        background: Rectangle { radius: 10; color: "white" }
        contentItem: Loader { id: popupLoader; objectName: "popupLoader" }
    }
    Connections {
        target: wrapper.viewModel
        ignoreUnknownSignals: true
        function onPopupContentChanged() { wrapper.refreshPopup() }
    }
    Connections {
        target: wrapper.parent
        ignoreUnknownSignals: true
        function onVisibleChanged() { wrapper.refreshPopup() }
    }
    Component.onCompleted: refreshPopup()
}
