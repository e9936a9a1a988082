// A short list of large buttons (or compact rows) to pick one entry from; modes 0 plain,
// 1 single choice, 2 multiple choice.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    objectName: "selectionList"
    implicitWidth: 700
    implicitHeight: 500
    property string selectedId: ""

    function entryClicked(entry) {
        selectedId = selectedId === entry.uniqueId ? "" : entry.uniqueId
        if (viewModel.selectionMode === 2)
            entry.isHighlighted = !entry.isHighlighted
        entry.itemHighlightChange()
        viewModel.handleItemSelection(entry.uniqueId)
    }
    function marked(entry) {
        if (viewModel.selectionMode === 1)
            return entry.uniqueId === selectedId
        if (viewModel.selectionMode === 2)
            return entry.isHighlighted
        return !viewModel.showDescriptions && entry.isHighlighted
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Label {
            text: view.viewModel.title
            font.pixelSize: 20
            Layout.alignment: Qt.AlignHCenter
        }
        Column {
            id: entries
            objectName: "entries"
            spacing: view.viewModel.showDescriptions ? 30 : 20
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: view.viewModel.items.count
                delegate: Rectangle {
                    id: row
                    required property int index
                    readonly property var entry: view.viewModel.items.getObjectAtIndex(index)
                    objectName: "entry_" + entry.uniqueId
                    width: view.viewModel.showDescriptions ? view.width * 0.8 : Math.min(content.implicitWidth + 20, view.width * 0.8)
                    height: content.implicitHeight + 20
                    radius: 6
                    border.width: view.marked(entry) ? 2 : 1
                    border.color: view.marked(entry) ? "#2a7ae2" : "#c0c0c0"
                    color: view.marked(entry) ? "#e4efff" : "white"
                    activeFocusOnTab: view.viewModel.showDescriptions
                    Keys.onReturnPressed: view.entryClicked(entry)
                    Keys.onEnterPressed: view.entryClicked(entry)
                    Keys.onSpacePressed: view.entryClicked(entry)
                    RowLayout {
                        id: content
                        anchors.left: parent.left
                        // With descriptions the box has a fixed width, and its text wraps inside it.
                        anchors.right: view.viewModel.showDescriptions ? parent.right : undefined
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: 10
                        spacing: 10
                        Image {
                            source: row.entry.image
                            sourceSize.width: view.viewModel.showDescriptions ? 40 : 20
                            sourceSize.height: view.viewModel.showDescriptions ? 40 : 20
                        }
                        ColumnLayout {
                            Layout.fillWidth: view.viewModel.showDescriptions
                            Label {
                                text: row.entry.title
                                font.pixelSize: view.viewModel.showDescriptions ? 18 : 13
                                elide: view.viewModel.showDescriptions ? Text.ElideNone : Text.ElideMiddle
                                Layout.maximumWidth: view.viewModel.showDescriptions ? Number.POSITIVE_INFINITY : 400
                                Layout.fillWidth: view.viewModel.showDescriptions
                            }
                            Label {
                                objectName: "desc"
                                visible: view.viewModel.showDescriptions && row.entry.desc !== ""
                                text: row.entry.desc
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.entryClicked(row.entry)
                    }
                }
            }
        }
        Button {
            objectName: "actionButton"
            visible: view.viewModel.actionTitle !== ""
            text: view.viewModel.actionTitle
            Layout.alignment: Qt.AlignHCenter
            onClicked: view.viewModel.handleAction()
        }
        Item { Layout.fillHeight: true }
    }
}
