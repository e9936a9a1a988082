// Registers an attached USB drive for the profile's automatic copies: pick a drive, give it a
// label and choose whether the copy starts as soon as the drive is plugged in. The controls stay
// disabled while no drive is picked or the picked one cannot be registered.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    implicitWidth: 640
    implicitHeight: 520
    property string selectedId: ""
    readonly property bool canRegister: selectedId !== "" && view.viewModel.errorLabel === ""

    function entryClicked(entry) {
        selectedId = entry.uniqueId
        view.viewModel.handleItemSelection(entry.uniqueId)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Label {
            objectName: "introduction"
            text: "Keep your backup safe on external USB drives. Whenever you plug in the designated drive to this computer, your backup will be automatically copied to USB Drive.\nPlease click on the desired USB Drive from the following:"
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            Column {
                id: drives
                objectName: "drives"
                width: view.width - 40
                spacing: 8
                Repeater {
                    model: view.viewModel.items.count
                    delegate: Rectangle {
                        id: row
                        required property int index
                        readonly property var entry: view.viewModel.items.getObjectAtIndex(index)
                        readonly property bool chosen: entry.uniqueId === view.selectedId
                        objectName: "drive_" + index
                        width: drives.width
                        height: content.implicitHeight + 16
                        radius: 6
                        border.width: chosen ? 2 : 1
                        border.color: chosen ? "#2a7ae2" : "#c0c0c0"
                        color: chosen ? "#e4efff" : "white"
                        activeFocusOnTab: true
                        Keys.onReturnPressed: view.entryClicked(entry)
                        Keys.onEnterPressed: view.entryClicked(entry)
                        Keys.onSpacePressed: view.entryClicked(entry)
                        RowLayout {
                            id: content
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.margins: 8
                            spacing: 10
                            Image {
                                source: row.entry.image
                                visible: row.entry.image !== ""
                                sourceSize.width: 32
                                sourceSize.height: 32
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Label {
                                    objectName: "title"
                                    text: row.entry.title
                                    font.bold: true
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                }
                                Label {
                                    visible: view.viewModel.showDescriptions && row.entry.desc !== ""
                                    text: row.entry.desc
                                    wrapMode: Text.WordWrap
                                    Layout.fillWidth: true
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                row.forceActiveFocus()
                                view.entryClicked(row.entry)
                            }
                        }
                    }
                }
            }
        }
        Label {
            objectName: "errorLabel"
            visible: view.viewModel.errorLabel !== ""
            text: view.viewModel.errorLabel
            color: "#d0312d"
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Label { text: "Provide a label for identification :" }
            TextField {
                objectName: "usbLabel"
                enabled: view.canRegister
                text: view.viewModel.usbLabel
                onTextEdited: view.viewModel.usbLabel = text
                Layout.fillWidth: true
            }
        }
        CheckBox {
            objectName: "autoStartCopy"
            enabled: view.canRegister
            text: "Automatically start copying as soon as the drive is detected"
            checked: view.viewModel.autoStartCopy
            onToggled: view.viewModel.autoStartCopy = checked
        }
        Button {
            objectName: "okButton"
            enabled: view.canRegister
            text: "Ok"
            Layout.alignment: Qt.AlignRight
            onClicked: view.viewModel.handleDone()
        }
    }
}
