// A ribbon button: an image with an optional upper-case label below it. Without a label its
// toolTip says what it does.
import QtQuick
import QtQuick.Controls
import VMRCommon 1.0

AbstractButton {
    id: button
    property string image: ""
    property string label: ""
    property string toolTip: ""
    padding: 5
    opacity: enabled ? 1.0 : 0.4
    focusPolicy: Qt.TabFocus

    contentItem: Column {
        spacing: 8
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: button.image
            width: button.label === "" ? 32 : 24
            height: width
            sourceSize.width: width
            sourceSize.height: height
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: button.label !== ""
            text: button.label.toUpperCase()
            font.bold: true
            font.pixelSize: VMRUIDefaults.smallFontSize
            color: VMRColorTheme.buttonText
        }
    }
    ToolTip {
        objectName: "toolTip"
        text: button.toolTip
        visible: button.label === "" && text !== "" && (button.hovered || button.visualFocus)
        delay: button.visualFocus ? 0 : 700
    }
    background: Rectangle {
        color: button.pressed ? VMRColorTheme.ribbonPress : "transparent"
        border.color: (button.hovered || button.activeFocus) ? VMRColorTheme.ribbonHover : "transparent"
        radius: 4
    }
}
