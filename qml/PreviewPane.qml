// The finder's preview pane: loads the current row's item in the background and shows the view
// of its kind, or the waiting and failure view while it has none that loaded.
import QtQuick

Item {
    id: pane
    property var current: null
    property bool loading: false
    readonly property var data_: current ? current.assetData : null

    // A load that is quick shows no progress bar at all.
    Timer {
        id: loadingTimer
        interval: 100
        onTriggered: pane.loading = true
    }
    function refresh() {
        if (!pane.current)
            return
        if (pane.current.assetData) {
            pane.current.activate()
            loadingTimer.stop()
            pane.loading = false
        } else {
            loadingTimer.restart()
            pane.current.backgroundLoad()
        }
    }
    onCurrentChanged: {
        loadingTimer.stop()
        pane.loading = false
        refresh()
    }
    onData_Changed: refresh()

    Loader {
        id: viewLoader
        objectName: "previewLoader"
        anchors.fill: parent
        active: pane.current !== null
        source: {
            if (!pane.current)
                return ""
            if (!pane.data_ || !pane.data_.loaded)
                return "GenericAssetView.qml"
            switch (pane.current.type) {
            case 2: return "MailAssetView.qml"
            case 3: return "ContactAssetView.qml"
            default: return "CalendarAssetView.qml"
            }
        }
        onLoaded: {
            item.viewModel = Qt.binding(function() { return pane.current })
            if (item.hasOwnProperty("loading"))
                item.loading = Qt.binding(function() { return pane.loading })
        }
    }
}
