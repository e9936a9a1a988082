// The storage locations of one backup store, in spanning order: "Distribute Backup" adds, orders
// and replaces them; "Relocate Backup Archive" only points them at moved archives. Progress and
// messages of the page show in a layer above it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: view
    objectName: "replicationView"
    implicitWidth: 640
    implicitHeight: 480

    readonly property bool relocate: viewModel ? viewModel.relocate : false
    readonly property var locations: viewModel ? viewModel.locations : null

    function joinedPath(base, sub) {
        if (base === "" || base.charAt(base.length - 1) === "/")
            return base + sub
        return base + "/" + sub
    }

    Keys.onEscapePressed: view.viewModel.handleCancel()

    Connections {
        target: view.viewModel
        function onSelectLocationFolder(spaceuid, rootFolder, initialPath) {
            if (spaceuid === "") {
                folderDialog.open()
                return
            }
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
        anchors.margins: 16
        spacing: 10

        Label {
            objectName: "replicationTitle"
            text: view.relocate ? "Relocate Backup Archive" : "Distribute Backup"
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            objectName: "replicationExplanation"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: view.relocate
                  ? "Click on the desired archive button and select the associated backup archive (*.vlm) from new location."
                  : "Following locations will be used to save a copy of your backup profile. If a location is full or inaccessible, backup files will automatically span to other locations in the order they are presented here."
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Storage Locations"; font.bold: true }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "addLocation"
                visible: !view.relocate
                flat: true
                text: "Add Location"
                icon.source: "qrc:/Common/Resources/add_64.png"
                onClicked: spaceMenu.popup()
            }
        }
        ListView {
            id: rows
            objectName: "locationRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.locations
            delegate: Rectangle {
                required property int index
                required property var item
                width: rows.width
                height: Math.max(48, rowLayout.implicitHeight + 12)
                color: index % 2 === 0 ? VMRColorTheme.tableRow : VMRColorTheme.tableAltRow
                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 6
                    Button {
                        objectName: "up"
                        Layout.preferredWidth: 36
                        visible: !view.relocate
                        enabled: index > 0
                        flat: true
                        text: "↑"
                        onClicked: view.viewModel.handleIncreasePriority(index)
                    }
                    Button {
                        objectName: "down"
                        Layout.preferredWidth: 36
                        visible: !view.relocate
                        enabled: view.locations && index < view.locations.count - 1
                        flat: true
                        text: "↓"
                        onClicked: view.viewModel.handleDecreasePriority(index)
                    }
                    Image {
                        source: item ? item.icon : ""
                        sourceSize.width: 24
                        sourceSize.height: 24
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: item ? item.desc : ""; font.bold: true }
                        Repeater {
                            model: item ? item.infoList : null
                            delegate: RowLayout {
                                required property var item
                                Image {
                                    source: item ? item.icon : ""
                                    Layout.preferredWidth: 16
                                    Layout.preferredHeight: 16
                                }
                                Label {
                                    text: item ? item.desc : ""
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "edit"
                        Layout.preferredWidth: 36
                        flat: true
                        display: AbstractButton.IconOnly
                        icon.source: "qrc:/Common/Resources/open_archive_64.png"
                        onClicked: view.viewModel.handleLocationEdit(index)
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "replicationCancel"
                text: "Cancel"
                onClicked: view.viewModel.handleCancel()
            }
            Button {
                objectName: "replicationDone"
                text: "Done"
                highlighted: true
                onClicked: view.viewModel.handleDone()
            }
        }
    }

    Menu {
        id: spaceMenu
        objectName: "spaceMenu"
        width: 400
        Repeater {
            model: view.viewModel ? view.viewModel.availableSpaces : null
            delegate: MenuItem {
                required property int index
                required property var item
                text: item ? item.desc : ""
                icon.source: item ? item.icon : ""
                onTriggered: view.viewModel.handleLocationAddition(index)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: "Add New Cloud Space"
            icon.source: "qrc:/Common/Resources/add_64.png"
            onTriggered: view.viewModel.handleAddNewSpace()
        }
    }

    DVFileDialog {
        id: folderDialog
        objectName: "folderDialog"
        title: "Please select the desired backup location."
        selectFolder: true
        // Where backups go is rarely where their sources lie: the dialog keeps a folder of its own.
        folderPreference: "global.filedialog.backupdir"
        onAccepted: function(urls) {
            if (urls.length > 0)
                view.viewModel.handleLocalFolderSelection(urls[0])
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
                onFolderAccepted: function(folder) { view.viewModel.handleCloudFolderSelection(picker.spaceuid, folder) }
            }
        }
    }

    // Progress and messages of the page.
    Rectangle {
        anchors.fill: parent
        visible: contentLoader.status === Loader.Ready
        color: VMRColorTheme.window
        MouseArea { anchors.fill: parent }
        Loader {
            id: contentLoader
            objectName: "contentLoader"
            anchors.centerIn: parent
            width: Math.min(parent.width, 520)
            Connections {
                target: view.viewModel
                function onContentChanged() { contentLoader.reload() }
            }
            function reload() {
                if (view.viewModel && view.viewModel.contentView !== "")
                    setSource(view.viewModel.contentView, { "viewModel": view.viewModel.contentViewModel })
                else
                    source = ""
            }
            Component.onCompleted: reload()
        }
    }
}
