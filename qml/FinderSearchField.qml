// The finder's search field: the search-mode menu, the token field over the finder's query
// tokens, the clear and history buttons, and the pop-ups under the field (live suggestions or the
// history with its pins, the date picker, the related keywords of a token).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

Item {
    id: search
    objectName: "finderSearchField"
    property var model: null
    // Live suggestions are shown only while the typed piece they were made for is still open.
    property bool live: false
    property bool historyShown: false
    property var popupList: null
    property int cursorRow: -1
    property string dateKeyword: ""
    readonly property alias tokenField: field
    readonly property alias calendar: calendar
    readonly property int rowCount: popupList ? popupList.items.count : 0

    implicitHeight: 40
    implicitWidth: 600

    readonly property var placeholders: ["Search in all emails", "Search in all contacts", "Search in all calandars",
                                         "Search in selected folders"]
    Binding {
        target: search.model ? search.model.queryTokens : null
        property: "placeholderText"
        value: search.placeholders[search.model ? search.model.searchMode : 0] || ""
    }

    function rowAt(row) {
        return popupList && row >= 0 && row < rowCount ? popupList.items.getObjectAtIndex(row) : null
    }
    // Every folder of every store, for a search over whole stores.
    function unselectAllFolders() {
        function visit(entry) {
            if (!entry)
                return
            entry.selected = false
            const children = entry.subFolders
            for (let i = 0; children && i < children.count; ++i)
                visit(children.getObjectAtIndex(i))
        }
        const stores = model ? model.storeList : null
        for (let i = 0; stores && i < stores.count; ++i)
            visit(stores.getObjectAtIndex(i).rootFolder)
    }
    function accept() {
        if (model.searchMode !== 3)
            unselectAllFolders()
        model.refreshAssetList()
    }
    function setMode(mode) {
        model.searchMode = mode
        if (mode !== 3)
            field.clear()
        model.refreshAssetList()
    }
    function closePopups() {
        suggestions.close()
        datePicker.close()
    }
    function clearPressed() {
        if (model.searching) {
            model.stopSearch()
        } else {
            field.clear()
            model.refreshAssetList()
        }
    }
    function showHistory() {
        field.input.forceActiveFocus()
        model.showSearchHistory()
    }
    // Up and Down pass over header rows.
    function moveCursor(step) {
        var row = cursorRow
        do {
            row += step
        } while (row >= 0 && row < rowCount && !historyShown && rowAt(row).isHighlighted)
        if (row >= 0 && row < rowCount)
            cursorRow = row
    }
    function rowText(item) {
        return historyShown ? item.uniqueId : item.title + ":" + item.desc
    }
    function chooseRow(row) {
        const item = rowAt(row)
        if (!item || (!historyShown && item.isHighlighted))
            return
        if (historyShown)
            field.clear()
        field.changeActiveInputText(rowText(item))
        // A picked row is a chosen criterion: the search runs at once, as after Return.
        search.accept()
    }
    // The pin of the row at that position (the tests' control socket passes the row as text).
    function pinRowAt(row) {
        const item = rowAt(Number(row))
        if (item)
            pinRow(item)
    }
    function pinRow(item) {
        item.isHighlighted = !item.isHighlighted
        model.updateSearchSavestate(item.uniqueId, item.isHighlighted)
    }

    Connections {
        target: search.model
        function onSearchSuggestionsChanged(sugestions, isHistory) {
            if (!sugestions || sugestions.items.count === 0) {
                search.closePopups()
                return
            }
            if (!search.live && !isHistory)
                return
            datePicker.close()
            search.popupList = sugestions
            search.historyShown = isHistory
            search.cursorRow = -1
            suggestions.open()
        }
        function onShowDatePicker(keyword, value) {
            if (!search.live)
                return
            suggestions.close()
            search.dateKeyword = keyword
            calendar.resetTo(value)
            datePicker.open()
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 6

        ToolButton {
            objectName: "searchModeButton"
            text: "\u2315"
            font.pixelSize: 18
            onClicked: modeMenu.open()
            Menu {
                id: modeMenu
                objectName: "searchModeMenu"
                width: 200
                MenuItem {
                    text: "All Emails"
                    checkable: true
                    checked: search.model && search.model.searchMode === 0
                    onTriggered: search.setMode(0)
                }
                MenuItem {
                    text: "All Contacts"
                    checkable: true
                    checked: search.model && search.model.searchMode === 1
                    onTriggered: search.setMode(1)
                }
                MenuItem {
                    text: "All Calendars"
                    checkable: true
                    checked: search.model && search.model.searchMode === 2
                    onTriggered: search.setMode(2)
                }
                MenuSeparator {}
                MenuItem {
                    text: "Selected Folders"
                    checkable: true
                    checked: search.model && search.model.searchMode === 3
                    onTriggered: search.setMode(3)
                }
            }
        }
        DVTokenField {
            id: field
            objectName: "searchTokenField"
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            tokenModel: search.model ? search.model.queryTokens : null
            onAccepted: search.accept()
            onLiveInput: function(text) {
                search.cursorRow = -1
                if (text !== "") {
                    search.live = true
                    search.model.handleLiveInput(text)
                }
            }
            onLiveInputEnded: function(suggestion) {
                const item = search.rowAt(search.cursorRow)
                if (suggestion && item && (search.historyShown || !item.isHighlighted)) {
                    suggestion.replace = true
                    suggestion.text = search.rowText(item)
                }
                search.cursorRow = -1
                search.live = false
                search.closePopups()
            }
            onTokenRightClicked: function(mouse, token) {
                relatedMenu.token = token
                relatedMenu.entries = search.model.getRelatedKeywords(token.label)
                relatedMenu.popup()
            }
            Keys.onPressed: function(event) {
                if (event.key === Qt.Key_Down && suggestions.opened) {
                    search.moveCursor(1)
                    event.accepted = true
                } else if (event.key === Qt.Key_Up && suggestions.opened) {
                    search.moveCursor(-1)
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    search.live = false
                    search.closePopups()
                    field.clear()
                    search.model.refreshAssetList()
                    event.accepted = true
                }
            }
        }
        ToolButton {
            objectName: "searchClearButton"
            text: "\u2715"
            onClicked: search.clearPressed()
        }
        ToolButton {
            objectName: "searchHistoryButton"
            text: "\u25f7"
            font.pixelSize: 18
            onClicked: search.showHistory()
        }
    }

    Popup {
        id: suggestions
        objectName: "suggestionPopup"
        y: search.height
        width: search.width
        height: Math.min(510, search.rowCount * 30) + 2
        padding: 1
        focus: false
        closePolicy: Popup.CloseOnPressOutsideParent
        onClosed: search.historyShown = false
        background: Rectangle { color: VMRColorTheme.contentBackground; border.color: VMRColorTheme.border }
        ListView {
            id: suggestionList
            objectName: "suggestionList"
            anchors.fill: parent
            clip: true
            model: search.popupList ? search.popupList.items : null
            currentIndex: search.cursorRow
            ScrollBar.vertical: ScrollBar { policy: suggestionList.contentHeight > suggestionList.height
                                                    ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
            delegate: Rectangle {
                id: suggestionRow
                required property var item
                required property int index
                readonly property bool header: !search.historyShown && item.isHighlighted
                objectName: "suggestion_" + index
                width: suggestionList.width
                height: 30
                color: search.cursorRow === index ? VMRColorTheme.listSelectBase
                     : rowMouse.containsMouse && !header ? VMRColorTheme.tableHoverRow : "transparent"
                Image {
                    id: pin
                    visible: search.historyShown
                    x: 7
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: suggestionRow.item.isHighlighted ? "qrc:/Common/Resources/thumbtack_64.png"
                                                             : "qrc:/Common/Resources/thumbtack_unsel_64.png"
                    // Opaque when pointed at or pinned, not both.
                    opacity: (pinMouse.containsMouse !== suggestionRow.item.isHighlighted) ? 1.0 : 0.7
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: suggestionRow.header ? 10 : 30
                    width: parent.width - x - 8
                    elide: Text.ElideRight
                    color: VMRColorTheme.windowText
                    font.bold: suggestionRow.header
                    // History texts are built escaped; suggestion values are shown as they are.
                    textFormat: search.historyShown ? Text.StyledText : Text.PlainText
                    text: search.historyShown || suggestionRow.header ? suggestionRow.item.desc
                          : suggestionRow.item.title + ": " + suggestionRow.item.desc
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: !suggestionRow.header
                    onClicked: search.chooseRow(suggestionRow.index)
                }
                MouseArea {
                    id: pinMouse
                    width: 30
                    height: parent.height
                    hoverEnabled: true
                    enabled: search.historyShown
                    visible: enabled
                    onClicked: search.pinRow(suggestionRow.item)
                }
            }
        }
    }

    Popup {
        id: datePicker
        objectName: "datePickerPopup"
        y: search.height
        x: 40
        padding: 0
        focus: false
        closePolicy: Popup.CloseOnPressOutsideParent
        DVCalendar {
            id: calendar
            objectName: "searchDatePicker"
            onClicked: function(date) {
                if (!search.live)
                    return
                const day = typeof vmrApp !== "undefined" && vmrApp && vmrApp.getShortFormatDate
                          ? vmrApp.getShortFormatDate(date) : Qt.formatDate(date, Locale.ShortFormat)
                field.changeActiveInputText(search.dateKeyword + ":" + day)
                search.accept()
            }
        }
    }

    Menu {
        id: relatedMenu
        objectName: "relatedKeywordMenu"
        property var token: null
        property var entries: null
        width: Math.max(150, implicitWidth)
        Instantiator {
            model: relatedMenu.entries
            delegate: MenuItem {
                required property var item
                text: item.desc + ": " + (relatedMenu.token ? relatedMenu.token.value : "")
                onTriggered: {
                    relatedMenu.token.label = item.desc
                    search.accept()
                }
            }
            onObjectAdded: function(index, object) { relatedMenu.insertItem(index, object) }
            onObjectRemoved: function(index, object) { relatedMenu.removeItem(object) }
        }
    }
}
