// The archives to open: a large "Add Archive" entry while there are none, else their table with
// a remove button on each row; where to look is the local disk (the platform's folder dialog) or
// a storage space (the folder picker). A modal overlay covers the page while a folder is read.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    objectName: "openArchivePage"
    implicitWidth: 800
    implicitHeight: 560
    readonly property var rows: viewModel ? viewModel.storageLocations : null
    readonly property int rowCount: rows ? rows.count : 0
    readonly property var spaces: viewModel ? viewModel.availableSpaces : null

    // "Add Archive" and "Add Another Archive": one space needs no choice.
    function addArchive() {
        if (!spaces)
            return
        if (spaces.count === 1) {
            viewModel.handleVlmSelectionInSpace(0)
            return
        }
        spaceMenu.popup()
    }
    function joinedPath(base, sub) {
        if (base === "" || base.charAt(base.length - 1) === "/")
            return base + sub
        return base + "/" + sub
    }

    Connections {
        target: view.viewModel
        function onBrowseVlmInLocation(spaceuid, rootFolder, initialPath) {
            if (spaceuid === "") {
                archiveDialog.open()
                return
            }
            // The picker is made for a root only: without one its tree has nothing to show.
            pickerLoader.active = true
            var picker = pickerLoader.item
            picker.spaceuid = spaceuid
            picker.rootFolder = rootFolder
            picker.initialPath = view.joinedPath(rootFolder ? rootFolder.pathDesc : "", initialPath)
            picker.open()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        spacing: 16

        // No archives yet: the one entry to add some.
        Item {
            visible: view.rowCount === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Rectangle {
                id: addEntry
                objectName: "addArchive"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 40
                width: parent.width * 0.8
                height: addContent.implicitHeight + 20
                radius: 6
                border.width: 1
                border.color: addMouse.containsMouse ? "#2a7ae2" : "#c0c0c0"
                color: addMouse.containsMouse ? "#e4efff" : "white"
                activeFocusOnTab: true
                Keys.onReturnPressed: view.addArchive()
                Keys.onSpacePressed: view.addArchive()
                RowLayout {
                    id: addContent
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 10
                    spacing: 10
                    Image {
                        source: "qrc:/Common/Resources/vlm_file_64.png"
                        sourceSize.width: 40
                        sourceSize.height: 40
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Label { text: "Add Archive"; font.pixelSize: 18 }
                        Label {
                            text: "Add your existing *.vlm or *.vla archives to open. You can add multiple archives."
                            wrapMode: Text.WordWrap
                            color: "#606060"
                            Layout.fillWidth: true
                        }
                    }
                }
                MouseArea {
                    id: addMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: view.addArchive()
                }
            }
        }

        // The archives found so far.
        ColumnLayout {
            visible: view.rowCount > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            spacing: 0
            Rectangle {
                Layout.fillWidth: true
                height: 28
                color: "#f0f0f0"
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 8
                    Label { text: ""; Layout.preferredWidth: 56 }
                    Label { text: "Store"; font.bold: true; Layout.preferredWidth: 280 }
                    Label { text: "Location"; font.bold: true; Layout.fillWidth: true }
                    Item { Layout.preferredWidth: 28 }
                }
            }
            ListView {
                id: archiveRows
                objectName: "archiveRows"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: view.rows
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: archiveRow
                    required property int index
                    required property var item
                    objectName: "archiveRow_" + index
                    width: archiveRows.width
                    height: 40
                    color: index % 2 === 0 ? "white" : "#fafafa"
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 8
                        RowLayout {
                            Layout.preferredWidth: 56
                            spacing: 4
                            Image {
                                source: archiveRow.item ? archiveRow.item.index.icon : ""
                                sourceSize.width: 24
                                sourceSize.height: 24
                            }
                            Label { text: archiveRow.item ? archiveRow.item.index.desc : "" }
                            Image {
                                objectName: "lockedIcon"
                                visible: archiveRow.item !== null && archiveRow.item.locked
                                source: "qrc:/Common/Resources/passive_profile_secured_64.png"
                                sourceSize.width: 16
                                sourceSize.height: 16
                            }
                        }
                        Label {
                            text: archiveRow.item ? archiveRow.item.collectionid : ""
                            elide: Text.ElideRight
                            Layout.preferredWidth: 280
                        }
                        Label {
                            text: archiveRow.item ? archiveRow.item.location : ""
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        ToolButton {
                            objectName: "removeArchive"
                            icon.source: "qrc:/Common/Resources/trash_red_64.png"
                            text: icon.source == "" ? "\u2715" : ""
                            Layout.preferredWidth: 28
                            ToolTip.visible: hovered
                            ToolTip.text: "Remove"
                            onClicked: view.viewModel.removeStorageLocation(archiveRow.index)
                        }
                    }
                }
            }
            Button {
                objectName: "addAnotherArchive"
                text: "Add Another Archive"
                flat: true
                onClicked: view.addArchive()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 40
            Item { Layout.fillWidth: true }
            Button {
                objectName: "continueButton"
                text: "Continue"
                highlighted: true
                enabled: view.rowCount > 0
                onClicked: view.viewModel.handleContinue()
            }
        }
    }

    Menu {
        id: spaceMenu
        objectName: "spaceMenu"
        width: 400
        Repeater {
            model: view.spaces
            delegate: MenuItem {
                required property int index
                required property var item
                text: item ? item.desc : ""
                icon.source: item ? item.icon : ""
                onTriggered: view.viewModel.handleVlmSelectionInSpace(index)
            }
        }
    }

    DVFileDialog {
        id: archiveDialog
        objectName: "archiveDialog"
        title: "Select the archive to open."
        nameFilters: ["Velmoor Archive (*.vlm *.vla)"]
        selectFolder: true
        onAccepted: function(urls) {
            if (urls.length > 0)
                view.viewModel.scanArchivesInLocalFolder(urls[0])
        }
    }

    Loader {
        id: pickerLoader
        active: false
        sourceComponent: Component {
            DVFolderSelectView {
                id: picker
                objectName: "folderPicker"
                parent: view
                property string spaceuid: ""
                onFolderAccepted: function(folder) { view.viewModel.scanArchivesInSpaceFolder(picker.spaceuid, folder) }
            }
        }
    }

    // Reading a folder: the page waits, and cannot be left meanwhile.
    Popup {
        id: loadingOverlay
        objectName: "loadingOverlay"
        parent: view
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: view.viewModel ? view.viewModel.loading : false
        RowLayout {
            spacing: 12
            BusyIndicator { running: loadingOverlay.visible }
            Label { text: "Reading locations, please wait ... " }
        }
    }
}
