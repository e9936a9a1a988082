// A grid of large icons with their titles to pick one entry from (the export formats).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    objectName: "iconSelection"
    implicitWidth: 700
    implicitHeight: 500

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 24
        Label {
            text: view.viewModel.title
            font.pixelSize: 20
            Layout.alignment: Qt.AlignHCenter
        }
        GridLayout {
            id: entries
            objectName: "entries"
            columns: Math.max(1, Math.floor((view.width - 40) / 150))
            rowSpacing: 16
            columnSpacing: 16
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: view.viewModel.items.count
                delegate: Rectangle {
                    id: tile
                    required property int index
                    readonly property var entry: view.viewModel.items.getObjectAtIndex(index)
                    objectName: "entry_" + entry.uniqueId
                    implicitWidth: 134
                    implicitHeight: 120
                    radius: 6
                    border.width: hover.hovered || activeFocus ? 2 : 1
                    border.color: hover.hovered || activeFocus ? "#2a7ae2" : "#c0c0c0"
                    color: hover.hovered ? "#e4efff" : "white"
                    activeFocusOnTab: true
                    Keys.onReturnPressed: view.viewModel.handleItemSelection(entry.uniqueId)
                    Keys.onEnterPressed: view.viewModel.handleItemSelection(entry.uniqueId)
                    Keys.onSpacePressed: view.viewModel.handleItemSelection(entry.uniqueId)
                    HoverHandler { id: hover }
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 6
                        Image {
                            source: tile.entry.image
                            sourceSize.width: 56
                            sourceSize.height: 56
                            Layout.preferredWidth: 56
                            Layout.preferredHeight: 56
                            fillMode: Image.PreserveAspectFit
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            text: tile.entry.title
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.viewModel.handleItemSelection(tile.entry.uniqueId)
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
