// A row of large icon tiles with captions to pick one entry from, such as a mail provider.
// A click hands the entry's id to the view model at once.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    objectName: "iconSelection"
    implicitWidth: 700
    implicitHeight: 420

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Label {
            visible: text !== ""
            text: view.viewModel.title
            font.pixelSize: 20
            Layout.alignment: Qt.AlignHCenter
        }
        Item { Layout.fillHeight: true }
        Flow {
            id: tiles
            objectName: "entries"
            spacing: 16
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(view.width - 40, view.viewModel.items.count * 136)
            Repeater {
                model: view.viewModel.items.count
                delegate: Rectangle {
                    id: tile
                    required property int index
                    readonly property var entry: view.viewModel.items.getObjectAtIndex(index)
                    objectName: "entry_" + entry.uniqueId
                    width: 120
                    height: 120
                    radius: 6
                    border.width: activeFocus || hover.containsMouse ? 2 : 1
                    border.color: activeFocus || hover.containsMouse ? "#2a7ae2" : "#c0c0c0"
                    color: "white"
                    activeFocusOnTab: true
                    Keys.onReturnPressed: view.viewModel.handleItemSelection(entry.uniqueId)
                    Keys.onEnterPressed: view.viewModel.handleItemSelection(entry.uniqueId)
                    Keys.onSpacePressed: view.viewModel.handleItemSelection(entry.uniqueId)
                    ColumnLayout {
                        anchors.centerIn: parent
                        spacing: 8
                        Image {
                            source: tile.entry.image
                            sourceSize.width: 56
                            sourceSize.height: 56
                            fillMode: Image.PreserveAspectFit
                            Layout.preferredWidth: 56
                            Layout.preferredHeight: 56
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            text: tile.entry.title
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            Layout.maximumWidth: 110
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: view.viewModel.handleItemSelection(tile.entry.uniqueId)
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
