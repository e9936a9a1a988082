// A pop-up tree of folder nodes, expanded along an initial path, with "Create New folder".
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Popup {
    id: picker
    property var rootFolder: null
    property string initialPath: ""
    property var highlightedFolder: null
    property bool creating: false
    property bool wasAccepted: false
    // A folder can be taken only from a tree its storage has listed: while the root is still
    // being listed, or once its listing failed (a server down), nothing shown is known to be there.
    readonly property bool listed: rootFolder !== null && rootFolder.subFolders !== null
                                   && !rootFolder.childrenLoading && rootFolder.listingError === ""
    readonly property bool canTake: listed && highlightedFolder !== null && highlightedFolder.listingError === ""
    signal folderAccepted(var folder)
    signal folderRejected()

    modal: true
    closePolicy: Popup.CloseOnEscape
    width: parent ? parent.width * 0.8 : 600
    height: parent ? parent.height * 0.8 : 400
    anchors.centerIn: parent
    onOpened: wasAccepted = false
    onClosed: if (!wasAccepted) folderRejected()

    Component {
        id: nodeRow
        Column {
            id: nodeColumn
            objectName: node ? "folderRow:" + node.name : ""
            property var node: null
            property int level: 0
            property bool expanded: node !== null && initialPath.indexOf(node.pathDesc) === 0
            readonly property int childCount: node && node.subFolders ? node.subFolders.count : 0
            // What a click on the row does.
            function choose() { picker.highlightedFolder = node }
            // Loaders hand the node over after the row is complete.
            onNodeChanged: {
                if (!node)
                    return
                node.loadChildren()
                if (node.pathDesc === picker.initialPath)
                    picker.highlightedFolder = node
            }
            Connections {
                target: picker
                function onInitialPathChanged() {
                    if (nodeColumn.node && nodeColumn.node.pathDesc === picker.initialPath)
                        picker.highlightedFolder = nodeColumn.node
                }
            }
            Rectangle {
                width: picker.width - 40
                height: 24
                color: nodeColumn.node && picker.highlightedFolder === nodeColumn.node ? "#e4efff" : "transparent"
                Row {
                    x: 20 + 20 * nodeColumn.level
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Item {
                        width: 16
                        height: 16
                        BusyIndicator { anchors.fill: parent; running: nodeColumn.node && nodeColumn.node.childrenLoading; visible: running }
                        Text {
                            visible: nodeColumn.node !== null && !nodeColumn.node.childrenLoading
                                     && (!nodeColumn.node.subFolders || nodeColumn.childCount > 0)
                            text: nodeColumn.expanded ? "\u25be" : "\u25b8"
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    if (!nodeColumn.node)
                                        return
                                    if (!nodeColumn.node.subFolders) {
                                        nodeColumn.node.loadChildren()
                                        nodeColumn.expanded = true
                                    } else {
                                        nodeColumn.expanded = !nodeColumn.expanded
                                    }
                                }
                            }
                        }
                    }
                    Image { source: "qrc:/Common/Resources/folder_64.png"; sourceSize.width: 16; sourceSize.height: 16 }
                    // A bare root (an FTP server's "/") has no name of its own: it shows where it is.
                    Text { text: !nodeColumn.node ? "" : nodeColumn.node.name !== "" ? nodeColumn.node.name : nodeColumn.node.pathDesc }
                }
                MouseArea {
                    anchors.fill: parent
                    z: -1
                    onClicked: nodeColumn.choose()
                }
            }
            Repeater {
                model: nodeColumn.expanded ? nodeColumn.childCount : 0
                delegate: Loader {
                    required property int index
                    sourceComponent: nodeRow
                    onLoaded: {
                        item.level = nodeColumn.level + 1
                        item.node = nodeColumn.node.subFolders.getObjectAtIndex(index)
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The owner hands the root over after the picker is made: the top row follows it.
            Loader {
                objectName: "rootRow"
                sourceComponent: nodeRow
                onLoaded: item.node = Qt.binding(function() { return picker.rootFolder })
            }
        }
        Label {
            objectName: "listingError"
            readonly property var failed: picker.highlightedFolder && picker.highlightedFolder.listingError !== ""
                                          ? picker.highlightedFolder : picker.rootFolder
            text: failed ? failed.listingError : ""
            visible: text !== ""
            color: "#d0312d"
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        ColumnLayout {
            visible: picker.creating
            Label { text: "Please enter the name of the desired folder:" }
            TextField { id: newName; objectName: "newFolderName"; placeholderText: "New Folder" }
            Label { id: createError; visible: false; color: "#d0312d"
                    text: "An error occurred while creating folder, check if the given name already exists." }
            BusyIndicator { id: createBusy; running: false; visible: running }
            Button {
                text: "Create"
                onClicked: {
                    newName.enabled = false
                    createBusy.running = true
                    createError.visible = false
                    picker.highlightedFolder.createSubFolder(newName.text)
                }
            }
        }
        Connections {
            target: picker.highlightedFolder
            ignoreUnknownSignals: true
            function onCreateSubFolderUpdate(createdFolder) {
                createBusy.running = false
                newName.enabled = true
                if (createdFolder) {
                    picker.highlightedFolder = createdFolder
                    picker.creating = false
                } else {
                    createError.visible = true
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button { text: "Create New folder"; enabled: picker.canTake; onClicked: picker.creating = true }
            Button { objectName: "pickerCancelButton"; text: "Cancel"; onClicked: picker.close() }
            Button {
                objectName: "selectButton"
                text: "Select"
                enabled: picker.canTake
                onClicked: {
                    picker.wasAccepted = true
                    picker.folderAccepted(picker.highlightedFolder)
                    picker.close()
                }
            }
        }
    }
}
