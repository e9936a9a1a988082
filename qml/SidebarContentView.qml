// The main window's sidebar page. Its entries come with the dashboard views; until then it shows
// the dashboard page.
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
        active: sidebarView.viewModel !== null
        sourceComponent: DashView {
            viewModel: sidebarView.viewModel ? sidebarView.viewModel.dashViewModel : null
        }
    }
}
