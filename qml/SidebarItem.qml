// One sidebar entry with its sub-entries. An entry without an icon is a section header, which the
// keyboard passes by and a click leaves alone; an entry with sub-entries opens and closes; any
// other entry, the selected one too, asks the page to select it.
import QtQuick
import VMRCommon 1.0

Item {
    id: entry
    property var itemModel: null
    property var selectionDelegate: null
    property int depth: 0
    property bool open: false

    readonly property string title: itemModel ? itemModel.title : ""
    readonly property bool isHeader: itemModel ? itemModel.icon === "" : true
    readonly property bool isGroup: itemModel && itemModel.subItems ? itemModel.subItems.count > 0 : false
    readonly property bool isSelected: itemModel ? itemModel.selected : false
    readonly property bool emphasised: isSelected || row.activeFocus || (!isHeader && pointer.containsMouse)

    objectName: "sidebarItem_" + title
    width: parent ? parent.width : 220
    visible: itemModel ? itemModel.visible : false
    height: visible ? row.height + (open ? subList.height : 0) : 0

    function activate() {
        if (isHeader)
            return
        if (isGroup)
            open = !open
        else if (selectionDelegate)
            // Also when selected: a page opened from the entry's own (the data viewer from "My
            // Backup Profiles") shows in its place, and choosing the entry brings its page back.
            selectionDelegate.handleSelection(title)
    }

    Rectangle {
        id: row
        objectName: "row"
        width: entry.width
        height: 40
        color: entry.isSelected ? VMRColorTheme.sidebarItemSelected : VMRColorTheme.sidebarItem
        activeFocusOnTab: !entry.isHeader
        Accessible.role: entry.isHeader ? Accessible.StaticText : Accessible.Button
        Accessible.name: entry.title
        Keys.onSpacePressed: entry.activate()
        Keys.onReturnPressed: entry.activate()
        Keys.onEnterPressed: entry.activate()

        MouseArea {
            id: pointer
            anchors.fill: parent
            hoverEnabled: !entry.isHeader
            cursorShape: entry.isHeader ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: entry.activate()
        }
        Rectangle {
            objectName: "selectionBar"
            visible: entry.isSelected
            width: 5
            height: parent.height
            color: VMRColorTheme.sidebarItemHighlight
        }
        Item {
            objectName: "content"
            anchors.fill: parent
            opacity: entry.isHeader || entry.isSelected ? 1.0 : 0.8
            Image {
                id: icon
                objectName: "icon"
                x: 15 * entry.depth + (entry.isSelected ? 5 : 25)
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                visible: !entry.isHeader
                source: entry.itemModel ? entry.itemModel.icon : ""
                sourceSize: Qt.size(40, 40)
            }
            Text {
                objectName: "title"
                anchors.left: entry.isHeader ? parent.left : icon.right
                anchors.leftMargin: entry.isHeader ? 25 : 10
                anchors.right: arrow.visible ? arrow.left : parent.right
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                text: entry.title
                elide: Text.ElideRight
                color: entry.isHeader ? VMRColorTheme.sidebarHeaderForeground : VMRColorTheme.sidebarItemForeground
                font.capitalization: entry.isHeader ? Font.AllUppercase : Font.Capitalize
                font.bold: entry.emphasised
                font.underline: row.activeFocus
            }
            Image {
                id: arrow
                objectName: "arrow"
                visible: entry.isGroup
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                source: "qrc:/Imagine/Overrides/combobox-indicator-disabled.png"
                rotation: entry.open ? 0 : 270
            }
        }
    }

    // Built once: the entries never change, only show, hide and select themselves.
    Column {
        id: subList
        objectName: "subItems"
        y: row.height
        width: entry.width
        visible: entry.open
        Repeater {
            model: entry.itemModel && entry.itemModel.subItems ? entry.itemModel.subItems : null
            // Through a loader: an entry cannot name its own type inside itself.
            Loader {
                width: subList.width
                height: item ? item.height : 0
                source: Qt.resolvedUrl("SidebarItem.qml")
                onLoaded: {
                    item.itemModel = model.item
                    item.selectionDelegate = Qt.binding(function() { return entry.selectionDelegate })
                    item.depth = entry.depth + 1
                }
            }
        }
    }
}
