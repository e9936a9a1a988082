// A log file's lines, followed while it grows, with an optional action button below.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: logView
    objectName: "logView"
    implicitWidth: 720
    implicitHeight: 520

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "logPanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 15
            Layout.rightMargin: 15
            Layout.bottomMargin: 15
            radius: 5
            border.color: VMRColorTheme.lightBorder
            color: VMRColorTheme.contentBackground

            TextLineView {
                objectName: "logLines"
                anchors.fill: parent
                anchors.margins: 10
                focus: true
                model: logView.viewModel ? logView.viewModel.logLines : null
            }
        }
        Button {
            objectName: "actionButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 20
            Layout.minimumWidth: 80
            highlighted: true
            visible: logView.viewModel ? logView.viewModel.actionTitle !== "" : false
            text: logView.viewModel ? logView.viewModel.actionTitle : ""
            onClicked: logView.viewModel.handleActionClicked()
        }
    }
}
