// The main window's sidebar page: its content area shows the page of the selected sidebar entry,
// or the dashboard page. The entries' own list comes with the dashboard views.
import QtQuick
import VMRCommon 1.0

DVBaseView {
    id: sidebarView
    objectName: "sidebar"
    implicitWidth: 1100
    implicitHeight: 702

    Rectangle {
        anchors.fill: parent
        color: VMRColorTheme.contentBackground
    }
    Loader {
        id: page
        objectName: "dashPage"
        anchors.fill: parent
        active: sidebarView.viewModel !== null && sidebarView.viewModel.contentView === ""
        sourceComponent: DashView {
            viewModel: sidebarView.viewModel ? sidebarView.viewModel.dashViewModel : null
        }
    }
    Loader {
        id: content
        objectName: "contentPage"
        anchors.fill: parent
        active: sidebarView.viewModel !== null && sidebarView.viewModel.contentView !== ""
        function load() {
            if (active)
                setSource(sidebarView.viewModel.contentView, {"viewModel": sidebarView.viewModel.contentViewModel})
        }
        onActiveChanged: load()
        Component.onCompleted: load()
        Connections {
            target: sidebarView.viewModel
            function onContentViewChanged() { content.load() }
        }
    }
}
