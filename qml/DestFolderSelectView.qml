// Chooses the destination folder of a restore or an import.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    implicitWidth: 700
    implicitHeight: 400

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Label { text: view.viewModel.title; font.pixelSize: 20 }
        RowLayout {
            Image { source: view.viewModel.targetIcon; sourceSize.width: 40; sourceSize.height: 40 }
            Label { text: "Destination Name :" }
            TextField { text: view.viewModel.targetName; readOnly: true; Layout.fillWidth: true }
        }
        Label { text: "Destination Folder:" }
        Label {
            objectName: "destination"
            text: view.viewModel.destFolder ? view.viewModel.destInfo + view.viewModel.destFolder.pathDesc
                                            : "Please choose the destination folder:"
        }
        RowLayout {
            Button {
                text: "Change Folder"
                onClicked: {
                    picker.initialPath = view.viewModel.destFolder ? view.viewModel.destFolder.pathDesc : ""
                    picker.open()
                }
            }
            Button {
                objectName: "continueButton"
                text: "Continue"
                enabled: view.viewModel.destFolder !== null
                onClicked: view.viewModel.doneClicked()
            }
        }
        Item { Layout.fillHeight: true }
    }
    DVFolderSelectView {
        id: picker
        objectName: "folderPicker"
        parent: view
        rootFolder: view.viewModel.rootFolder
        onFolderAccepted: function(folder) { view.viewModel.destFolder = folder }
    }
}
