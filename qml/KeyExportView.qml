// The recovery key page of the security set-up: the key to read, print or save, and "Save",
// which can be pressed only once the user has ticked "I Understand".
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    objectName: "keyExportView"
    implicitWidth: 640
    implicitHeight: 520
    readonly property color errorColour: "#d0312d"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            objectName: "heading"
            text: "Confidential"
            font.bold: true
            font.pixelSize: 18
            color: view.errorColour
        }
        Text {
            text: "Please save following recovery key at a safe location such as a digi-locker, external drive or CD. "
                  + "You should also write it down or save a second copy on another medium, and keep it for future reference. You will need "
                  + "this key to decrypt your backed up data in case you forget your security password, or you ever "
                  + "need to open and access the backed up data on any other computer."
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Text {
            text: "Warning: This key will help you to recover your Secured-Data in case of System Failure or Opening "
                  + "Secured Archive on any other system. So it is very important to save and preserve this key on a "
                  + "reliable medium to ensure you do not lose access to secured data in future."
            color: view.errorColour
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        CheckBox {
            id: understood
            objectName: "understandBox"
            text: "I Understand"
            checked: false
        }
        Rectangle {
            border.color: "#a0a0a0"
            border.width: 1
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 120
            ScrollView {
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                TextArea {
                    objectName: "keyText"
                    text: view.viewModel.privKey
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                }
            }
        }
        Button {
            objectName: "saveButton"
            text: "Save"
            highlighted: true
            enabled: understood.checked
            Layout.alignment: Qt.AlignRight
            onClicked: saveDialog.open()
        }
    }

    DVFileDialog {
        id: saveDialog
        title: "Save Recovery Key"
        nameFilters: ["Recovery Key (*.key)"]
        isSaveDialog: true
        folderPreference: "global.filedialog.keydir"
        onAccepted: function(urls) { view.viewModel.handleSave(urls[0]) }
    }
}
