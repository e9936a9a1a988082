// One statistics card of the dashboard: its icon, a separator and its three lines (the value, then
// what it counts).
import QtQuick
import VMRCommon 1.0

Rectangle {
    id: card
    property var info: null
    readonly property var lines: info ? info.lines : []

    color: VMRColorTheme.dashContentBackground
    border.color: VMRColorTheme.shadowBorder
    radius: VMRUIDefaults.cardRadius

    Item {
        id: iconSlot
        width: card.height / 2
        height: card.height
        x: 10
        Image {
            anchors.centerIn: parent
            width: Math.min(parent.width, 48)
            height: width
            fillMode: Image.PreserveAspectFit
            source: card.info ? card.info.icon : ""
        }
    }
    Rectangle {
        id: separator
        x: iconSlot.x + iconSlot.width + 10
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: card.height * 0.6
        color: VMRColorTheme.lightBorder
    }
    Column {
        anchors.left: separator.right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "statValue"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.lines.length > 0 ? card.lines[0] : ""
            font.bold: true
            font.pixelSize: VMRUIDefaults.subSectionFontSize
            color: VMRColorTheme.dashText
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.lines.length > 1 ? card.lines[1] : ""
            font.pixelSize: VMRUIDefaults.smallFontSize
            color: VMRColorTheme.dashLightText
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.lines.length > 2 ? card.lines[2] : ""
            font.bold: true
            color: VMRColorTheme.dashText
            elide: Text.ElideRight
        }
    }
}
