// Lines of text that the user selects with the mouse or Shift+Up/Down and copies. The list
// follows its end while it shows the bottom and nothing is selected.
import QtQuick
import QtQuick.Controls
import VMRCommon 1.0

FocusScope {
    id: lineView
    property var model: null
    // The row where the selection began (-1: none) and the selected rows [start, end).
    property int rangeStart: -1
    property int selectionStartIndex: -1
    property int selectionEndIndex: -1
    property real lastContentHeight: 0
    // The list shows its end and keeps showing it, until the user scrolls away from it.
    property bool following: true
    readonly property bool hasSelection: selectionStartIndex >= 0 && selectionEndIndex > selectionStartIndex

    function rowCount() { return lines.count }
    function selectRows(first, end) {
        selectionStartIndex = Math.max(0, Math.min(first, end))
        selectionEndIndex = Math.min(rowCount(), Math.max(first, end))
    }
    function selectAll() {
        rangeStart = 0
        selectRows(0, rowCount())
    }
    function copySelection() {
        if (hasSelection && model)
            model.handleCopyLines(selectionStartIndex, selectionEndIndex)
    }
    function moveSelectionEnd(up) {
        if (rangeStart < 0)
            return
        var start = selectionStartIndex
        var end = selectionEndIndex
        if (start === rangeStart) {
            end += up ? -1 : 1
        } else {
            start += up ? -1 : 1
        }
        if (start > end) {
            var swap = start
            start = end
            end = swap
        }
        selectionStartIndex = Math.max(0, start)
        selectionEndIndex = Math.min(rowCount(), end)
        lines.positionViewAtIndex(up ? selectionStartIndex : Math.max(0, selectionEndIndex - 1), ListView.Contain)
    }

    Keys.onPressed: function(event) {
        if (event.matches(StandardKey.Copy)) {
            copySelection()
            event.accepted = true
        } else if (event.matches(StandardKey.SelectAll)) {
            selectAll()
            event.accepted = true
        } else if ((event.modifiers & Qt.ShiftModifier) && rangeStart >= 0
                   && (event.key === Qt.Key_Up || event.key === Qt.Key_Down)) {
            moveSelectionEnd(event.key === Qt.Key_Up)
            event.accepted = true
        }
    }

    ListView {
        id: lines
        objectName: "lines"
        anchors.fill: parent
        clip: true
        // The keys are the line view's own: no row takes the focus (a row's text input would copy
        // only itself), and Shift+Up/Down move the selection, not a current row.
        focus: false
        currentIndex: -1
        keyNavigationEnabled: false
        model: lineView.model
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: contentWidth > width ? Flickable.HorizontalAndVerticalFlick : Flickable.VerticalFlick
        contentWidth: width
        footer: Item { height: 15; width: 1 }
        ScrollBar.vertical: ScrollBar {
            policy: lines.contentHeight > lines.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            minimumSize: 0.1
            onPressedChanged: if (!pressed) lineView.following = lines.atYEnd
        }
        ScrollBar.horizontal: ScrollBar {
            policy: lines.flickableDirection === Flickable.HorizontalAndVerticalFlick ? ScrollBar.AlwaysOn
                                                                                        : ScrollBar.AlwaysOff
            minimumSize: 0.1
        }

        delegate: TextInput {
            id: row
            required property int index
            required property var model
            readonly property bool selected: index >= lineView.selectionStartIndex && index < lineView.selectionEndIndex
            text: model.line !== undefined ? model.line : ""
            readOnly: true
            activeFocusOnPress: false
            selectByMouse: false
            width: Math.max(lines.width - 10, implicitWidth)
            font.pixelSize: VMRUIDefaults.headingFontSize
            color: VMRColorTheme.windowText
            selectionColor: "#3875d7"
            selectedTextColor: "#ffffff"
            onSelectedChanged: selected ? selectAll() : deselect()
            Component.onCompleted: {
                if (selected)
                    selectAll()
                if (implicitWidth > lines.contentWidth)
                    lines.contentWidth = implicitWidth
            }
        }

        Component.onCompleted: positionViewAtEnd()
        onMovementEnded: lineView.following = atYEnd
        onContentHeightChanged: {
            var atBottom = contentY + height >= lineView.lastContentHeight
            if (!lineView.hasSelection && (atBottom || lineView.following)) {
                positionViewAtEnd()
                lineView.following = true
            }
            lineView.lastContentHeight = contentHeight
        }
        // A page that gets its size after its lines (a log pushed while they are read) would
        // otherwise keep showing the top, or nothing, until scrolled.
        onHeightChanged: if (!lineView.hasSelection && lineView.following) positionViewAtEnd()
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        function rowAt(y) {
            var row = lines.indexAt(lines.contentX + 1, lines.contentY + y)
            if (row < 0)
                row = y < 0 ? 0 : lines.count - 1
            return row
        }
        onPressed: function(mouse) {
            lineView.forceActiveFocus()
            if (mouse.button === Qt.RightButton) {
                menu.popup()
                return
            }
            var row = rowAt(mouse.y)
            if (row < 0)
                return
            lineView.rangeStart = row
            lineView.selectionStartIndex = row
            lineView.selectionEndIndex = row + 1
        }
        onPositionChanged: function(mouse) {
            if (!(mouse.buttons & Qt.LeftButton) || lineView.rangeStart < 0)
                return
            var row = rowAt(mouse.y)
            lineView.selectionStartIndex = Math.min(lineView.rangeStart, row)
            lineView.selectionEndIndex = Math.max(lineView.rangeStart, row) + 1
        }
        onWheel: function(wheel) { wheel.accepted = false }
    }

    Menu {
        id: menu
        objectName: "lineMenu"
        MenuItem {
            objectName: "copyItem"
            text: "Copy"
            enabled: lineView.hasSelection
            opacity: enabled ? 1.0 : 0.7
            onTriggered: lineView.copySelection()
        }
        MenuItem {
            objectName: "selectAllItem"
            text: "Select All"
            onTriggered: lineView.selectAll()
        }
    }
}
