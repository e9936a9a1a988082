// The header row of every preview view: where the item comes from (the store's icon and
// description) and its folder path, with room at the right end for a view's own buttons.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

ColumnLayout {
    id: header
    property var preview: null
    default property alias actions: actionRow.data
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.topMargin: 6
        spacing: 6
        Image {
            objectName: "sourceIcon"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            sourceSize.width: 20
            sourceSize.height: 20
            source: header.preview ? header.preview.sourceIcon : ""
            visible: source != ""
        }
        Label {
            objectName: "sourceDesc"
            text: header.preview ? header.preview.sourceDesc + ":" : ""
            font.bold: true
            font.pixelSize: VMRUIDefaults.headingFontSize
            color: VMRColorTheme.windowText
        }
        Label {
            objectName: "folderPath"
            Layout.fillWidth: true
            text: header.preview ? header.preview.folderPath : ""
            elide: Text.ElideMiddle
            enabled: false
        }
        RowLayout {
            id: actionRow
            spacing: 4
        }
    }
    Rectangle {
        Layout.fillWidth: true
        height: 1
        color: VMRColorTheme.border
    }
}
