// One top-level window bound to a window model: shows the model's active view with its view
// model, relays window events and keeps its size in the preferences.
import QtQuick
import QtQuick.Window

Window {
    id: window
    property var windowModel: null
    property bool storingSize: false

    minimumWidth: Math.min(800, Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 800)
    minimumHeight: Math.min(600, Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 600)
    width: 800
    height: 600
    visible: false

    function loadActiveView() {
        if (!windowModel || windowModel.activeView === "") {
            viewLoader.source = ""
            return
        }
        viewLoader.setSource(windowModel.activeView, { "viewModel": windowModel.activeViewModel })
    }

    function preference(key, fallback) {
        if (typeof vmrApp === "undefined" || vmrApp === null)
            return fallback
        var stored = parseInt(vmrApp.getPref(windowModel.windowId + key, "" + fallback))
        return isNaN(stored) ? fallback : stored
    }

    // The stored size goes on before the window shows, so the platform's first geometry is it.
    function showWindow() {
        if (!visible)
            restoreSize()
        show()
    }

    function restoreSize() {
        if (!windowModel)
            return
        var screenWidth = Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 100000
        var screenHeight = Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 100000
        // Never below the minimum the shown view asked for, which a size stored before may be.
        window.width = Math.min(Math.max(preference(".width", window.width), window.minimumWidth), screenWidth)
        window.height = Math.min(Math.max(preference(".height", window.height), window.minimumHeight), screenHeight)
    }

    onWindowModelChanged: {
        if (!windowModel)
            return
        title = windowModel.title
        if (windowModel.activeView !== "") {
            loadActiveView()
            showWindow()
            raise()
            requestActivate()
        }
    }
    onVisibleChanged: {
        storingSize = visible
        if (windowModel)
            windowModel.visibilityChanged(visible)
    }
    onWidthChanged: if (visible && storingSize && typeof vmrApp !== "undefined") vmrApp.setPref(windowModel.windowId + ".width", "" + width)
    onHeightChanged: if (visible && storingSize && typeof vmrApp !== "undefined") vmrApp.setPref(windowModel.windowId + ".height", "" + height)
    onClosing: function(close) { if (windowModel) windowModel.closing(close) }

    Connections {
        target: window.windowModel
        function onActiveViewChanged() {
            if (window.windowModel.activeView === "" && window.visible)
                window.close()
            window.loadActiveView()
        }
        function onWindowShouldClose() { window.close() }
        function onWindowShouldActivate() {
            if (!window.visible || window.visibility === Window.Minimized) {
                if (!window.visible)
                    window.restoreSize()
                if (window.width === Screen.desktopAvailableWidth)
                    window.showMaximized()
                else
                    window.showNormal()
            }
            window.raise()
            window.requestActivate()
        }
    }
    Connections {
        target: typeof vmrApp !== "undefined" ? vmrApp : null
        ignoreUnknownSignals: true
        function onAppIsTerminating() { window.close() }
    }

    Loader {
        id: viewLoader
        objectName: "viewLoader"
        anchors.fill: parent
        onLoaded: window.showWindow()
    }
}
