// A window whose own view comes later: its heading and a short text.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: placeholder
    implicitWidth: 600
    implicitHeight: 300

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width * 0.8
        spacing: 16
        Text {
            objectName: "heading"
            text: placeholder.viewModel ? placeholder.viewModel.heading : ""
            font.bold: true
            font.pixelSize: VMRUIDefaults.subSectionFontSize
            color: VMRColorTheme.windowText
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "text"
            text: placeholder.viewModel ? placeholder.viewModel.text : ""
            color: VMRColorTheme.windowText
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }
        Button {
            objectName: "backButton"
            text: "Back"
            Layout.alignment: Qt.AlignHCenter
            onClicked: placeholder.viewModel.handleBackClicked()
        }
    }
}
