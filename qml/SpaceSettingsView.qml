// The naming page of a new storage space: the proposed name to edit and "Save". The server
// sections (folder, associated local folder, replication mode) belong to spaces set up on a
// server and stay hidden here.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: view
    objectName: "spaceSettings"
    implicitWidth: 600
    implicitHeight: 360

    function parentOf(text) {
        var cut = text.lastIndexOf("/")
        return cut < 0 ? "" : text.substring(0, cut)
    }

    Component.onCompleted: nameField.forceActiveFocus()

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 12

            Item { Layout.preferredHeight: 30 }

            Label {
                text: "Name of your storage space :"
                font.pixelSize: VMRUIDefaults.headingFontSize
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 350
            }
            TextField {
                id: nameField
                objectName: "spaceNameField"
                text: view.viewModel.name
                selectByMouse: true
                readOnly: false
                Layout.preferredWidth: 350
                Layout.alignment: Qt.AlignHCenter
                onTextEdited: view.viewModel.name = text
                Keys.onReturnPressed: if (saveButton.enabled) view.viewModel.handleDone()
                Keys.onEnterPressed: if (saveButton.enabled) view.viewModel.handleDone()
            }

            ColumnLayout {
                objectName: "cloudSection"
                visible: view.viewModel.isSeverSpace
                Layout.alignment: Qt.AlignHCenter
                Label { text: "Cloud Data Folder Path:" }
                RowLayout {
                    Image { source: view.viewModel.isSeverSpace ? view.viewModel.icon : ""; sourceSize.width: 32; sourceSize.height: 32 }
                    Button {
                        text: "Browse"
                        onClicked: {
                            var picker = pickerLoader.item.picker
                            picker.initialPath = view.parentOf(view.viewModel.cloudPath)
                            picker.rootFolder = view.viewModel.getDriveRootInfo(true)
                            picker.open()
                        }
                    }
                    Label { text: view.viewModel.cloudPath }
                }
            }

            ColumnLayout {
                objectName: "localSection"
                visible: view.viewModel.isSeverSpace
                Layout.alignment: Qt.AlignHCenter
                Label { text: "Associated Local Folder Path:" }
                RowLayout {
                    Image { source: view.viewModel.isSeverSpace ? "qrc:/Common/Resources/ass_folder_64.png" : ""; sourceSize.width: 32; sourceSize.height: 32 }
                    Button {
                        text: "Browse"
                        icon.source: view.viewModel.isSeverSpace ? "qrc:/Common/Resources/hard_disk_64.png" : ""
                        onClicked: pickerLoader.dialog.open()
                    }
                    Label { text: view.viewModel.localPath }
                }
            }

            ColumnLayout {
                objectName: "replicationSection"
                visible: view.viewModel.isSeverSpace
                Layout.alignment: Qt.AlignHCenter
                RowLayout {
                    Image { source: view.viewModel.isSeverSpace ? "qrc:/Common/Resources/replica_mode_64.png" : ""; sourceSize.width: 32; sourceSize.height: 32 }
                    Label { text: "Replication Mode:" }
                }
                Label { text: "Choose the default replication mode for space :" }
                Repeater {
                    model: [{ "title": "Cloud Only", "mode": 1 }, { "title": "Local Only", "mode": 2 },
                            { "title": "Both Cloud and Local", "mode": 3 }]
                    RadioButton {
                        required property var modelData
                        text: modelData.title
                        checked: view.viewModel.replicationMode === modelData.mode
                        onClicked: view.viewModel.replicationMode = modelData.mode
                    }
                }
            }

            Button {
                id: saveButton
                objectName: "saveButton"
                text: "Save"
                highlighted: true
                enabled: view.viewModel.name.trim() !== ""
                Layout.preferredWidth: 80
                Layout.alignment: Qt.AlignHCenter
                onClicked: view.viewModel.handleDone()
            }
        }
    }

    // The folder picker and dialog serve only the server sections: made when those are shown.
    Loader {
        id: pickerLoader
        property var dialog: item ? item.dialog : null
        active: view.viewModel.isSeverSpace
        sourceComponent: Item {
            property alias dialog: localDialog
            property alias picker: folderPicker
            DVFolderSelectView {
                id: folderPicker
                parent: view
                onFolderAccepted: function(folder) { view.viewModel.setCloudPathUrl(folder) }
            }
            DVFileDialog {
                id: localDialog
                title: "Please select the desired space location."
                selectFolder: true
                onAccepted: function(urls) {
                    if (urls.length > 0)
                        view.viewModel.setLocalPathUrl(urls[0])
                }
            }
        }
    }
}
