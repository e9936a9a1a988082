// The data finder: the stores' folder trees on the left, the merged result list in the middle
// with its sort header, and the preview pane on the right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: finderView
    objectName: "finderView"
    implicitWidth: 1100
    implicitHeight: 700
    readonly property var model: viewModel

    // Every folder entry below the entry, the entry first.
    function forEachEntry(entry, visit) {
        if (!entry)
            return
        visit(entry)
        const children = entry.subFolders
        for (let i = 0; children && i < children.count; ++i)
            forEachEntry(children.getObjectAtIndex(i), visit)
    }
    function forEachStoreEntry(visit) {
        const stores = model ? model.storeList : null
        for (let i = 0; stores && i < stores.count; ++i)
            forEachEntry(stores.getObjectAtIndex(i).rootFolder, visit)
    }
    // A click on a folder: plain selects it alone across the stores, Ctrl toggles it; then the list
    // follows (a typed query is kept only when searching the selected folders).
    function folderClicked(entry, toggle) {
        if (toggle) {
            entry.selected = !entry.selected
        } else {
            forEachStoreEntry(function(each) { each.selected = false })
            entry.selected = true
        }
        model.refreshAssetList()
    }
    function setViewMode(store, mode) {
        store.viewMode = mode
        model.refreshAssetList()
    }
    // What the header's controls do, for the tests' control socket.
    function sortByColumn(column) { model.sortBy = Number(column) }
    function sortAscending(up) { model.sortAsc = (up === true || up === "true") }
    function showItems(storeIndex, mode) {
        setViewMode(model.storeList.getObjectAtIndex(Number(storeIndex)), Number(mode))
    }
    // The rows of the list chosen for the context menu's actions, by position.
    function selectRows(positions) {
        const list = []
        const given = typeof positions === "string" ? positions.split(",") : positions
        for (let i = 0; i < given.length; ++i)
            list.push(Number(given[i]))
        model.savedSelection = list
        results.currentIndex = list.length > 0 ? list[0] : -1
    }
    function rowClicked(index, modifiers) {
        const saved = model.savedSelection.slice()
        if (modifiers & Qt.ControlModifier) {
            const at = saved.indexOf(index)
            if (at >= 0)
                saved.splice(at, 1)
            else
                saved.push(index)
            model.savedSelection = saved
        } else if ((modifiers & Qt.ShiftModifier) && saved.length > 0) {
            const list = []
            const from = saved[0]
            for (let i = Math.min(from, index); i <= Math.max(from, index); ++i)
                list.push(i)
            model.savedSelection = list
        } else {
            model.savedSelection = [index]
        }
        results.currentIndex = index
    }
    // The context menu asks the selection which entries it enables each time it opens.
    function openResultMenu() {
        resultMenu.containsDeleted = model.selectionContainsDeleted()
        resultMenu.containsLive = model.selectionContainsLive()
        resultMenu.containsUncached = model.selectionContainsUncached()
        resultMenu.sourceDeletable = model.selectionContainsSourceDeletable()
        resultMenu.popup()
    }
    function deleteSelected() { model.handleDeleteSelection() }
    function undeleteSelected() { model.handleUndeleteSelection() }
    function exportSelected() { model.handleRetrieveSelection() }
    function printSelected() { model.handlePrintSelection() }
    function deleteSelectedFromSource() { model.handleDeleteFromSource() }
    function resolveUncached() { model.handleResolveUncached() }
    function ignoreUncached() { model.handleIgnoreUncached() }
    // The folder pane's export: every row of the list.
    function exportSelectedFolders() {
        const list = []
        for (let i = 0; i < results.count; ++i)
            list.push(i)
        model.savedSelection = list
        model.handleRetrieveSelection()
    }

    Component {
        id: folderNode
        Column {
            id: node
            objectName: entry ? "folder:" + entry.name : ""
            property var entry: null
            property int depth: 0
            property bool open: !(depth === 0 && finderView.model && finderView.model.collapseRootFolders)
            readonly property int childCount: entry && entry.subFolders ? entry.subFolders.count : 0
            readonly property bool selected: entry ? entry.selected : false
            width: parent ? parent.width : 0
            // For the tests' control socket: a plain click and a Ctrl click.
            function select() { if (entry) finderView.folderClicked(entry, false) }
            function toggle() { if (entry) finderView.folderClicked(entry, true) }

            Rectangle {
                objectName: "folderLine"
                width: node.width
                height: 24
                color: node.entry && node.entry.selected ? VMRColorTheme.folderRowSelected : "transparent"
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: function(mouse) {
                        if (mouse.button === Qt.RightButton) {
                            folderMenu.popup()
                            return
                        }
                        if (node.entry)
                            finderView.folderClicked(node.entry, (mouse.modifiers & Qt.ControlModifier) !== 0)
                    }
                }
                Row {
                    x: 4 + 10 * node.depth
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        width: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: node.childCount > 0 ? "\u25be" : ""
                        rotation: node.open ? 0 : -90
                        color: VMRColorTheme.windowText
                        MouseArea {
                            anchors.fill: parent
                            enabled: node.childCount > 0
                            onClicked: node.open = !node.open
                        }
                    }
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        source: node.entry ? node.entry.icon : ""
                        sourceSize.width: 15
                        sourceSize.height: 15
                        width: 15
                        height: 15
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: node.entry ? node.entry.name : ""
                        color: VMRColorTheme.windowText
                        font.pixelSize: VMRUIDefaults.normalFontSize
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text !== ""
                        text: node.entry ? node.entry.assetCount : ""
                        color: VMRColorTheme.dashLightText
                        font.pixelSize: VMRUIDefaults.normalFontSize
                    }
                }
            }
            Repeater {
                model: node.open && node.entry ? node.entry.subFolders : null
                delegate: Loader {
                    id: childLoader
                    required property var model
                    width: node.width
                    sourceComponent: folderNode
                    onLoaded: {
                        item.depth = node.depth + 1
                        item.entry = childLoader.model.item
                    }
                }
            }
        }
    }

    // The finder's pop-up: a print job's progress, or its end when items were skipped.
    readonly property var popupModel: model ? model.popupModel : null
    readonly property bool popupShown: finderPopup.opened
    function refreshPopup() {
        if (popupModel && popupModel.popupView !== "") {
            finderPopupLoader.setSource(popupModel.popupView, { "viewModel": popupModel.popupViewModel })
            finderPopup.open()
        } else {
            finderPopup.close()
            finderPopupLoader.source = ""
        }
    }
    Connections {
        target: finderView.popupModel
        function onPopupContentChanged() { finderView.refreshPopup() }
    }
    Popup {
        id: finderPopup
        objectName: "finderPopup"
        modal: true
        closePolicy: Popup.NoAutoClose
        x: (finderView.width - width) / 2
        y: (finderView.height - height) / 2
        width: Math.min(finderView.width * 0.8, 600)
        height: Math.min(finderView.height * 0.8, 400)
        background: Rectangle { radius: 10; color: "white" }
        contentItem: Loader { id: finderPopupLoader; objectName: "finderPopupLoader" }
    }

    Menu {
        id: folderMenu
        objectName: "folderMenu"
        MenuItem {
            text: "Export Selected Folders"
            enabled: finderView.model && !finderView.model.searching && results.count > 0
            onTriggered: finderView.exportSelectedFolders()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Top bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 10
            Button {
                objectName: "finderBackButton"
                text: "\u2039 Back"
                flat: true
                onClicked: finderView.model.handleBackClicked()
            }
            FinderSearchField {
                Layout.fillWidth: true
                model: finderView.model
            }
            BusyIndicator {
                objectName: "searchBusy"
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                running: finderView.model ? finderView.model.searching : false
                visible: running
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: VMRColorTheme.dashLightText; opacity: 0.4 }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Folder pane.
            ListView {
                id: stores
                objectName: "storeList"
                Layout.preferredWidth: Math.min(Math.max(200, finderView.width * 0.25), finderView.width * 0.4)
                Layout.fillHeight: true
                Layout.margins: 6
                clip: true
                spacing: 8
                model: finderView.model ? finderView.model.storeList : null
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    id: storeRow
                    required property var item
                    required property int index
                    objectName: "store:" + index
                    // For the tests' control socket: the arrow of a collapsed root, pressed.
                    function openRoot() { if (rootNode.item) rootNode.item.open = true }
                    width: stores.width
                    spacing: 2
                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Image {
                            source: storeRow.item.locationIcon
                            sourceSize.width: 16
                            sourceSize.height: 16
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                        }
                        Image {
                            source: storeRow.item.source.icon
                            sourceSize.width: 20
                            sourceSize.height: 20
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                        }
                        Text {
                            Layout.fillWidth: true
                            text: storeRow.item.source.desc
                            font.bold: true
                            elide: Text.ElideRight
                            color: VMRColorTheme.windowText
                        }
                        ToolButton {
                            objectName: "storeOptions"
                            text: "\u22ef"
                            onClicked: storeMenu.open()
                            Menu {
                                id: storeMenu
                                MenuItem {
                                    text: "View All Items (Default)"
                                    checkable: true
                                    checked: storeRow.item.viewMode === 0
                                    onTriggered: finderView.setViewMode(storeRow.item, 0)
                                }
                                MenuItem {
                                    text: "View Deleted Items"
                                    checkable: true
                                    checked: storeRow.item.viewMode === 1
                                    onTriggered: finderView.setViewMode(storeRow.item, 1)
                                }
                                MenuItem {
                                    text: "View Uncached Items"
                                    checkable: true
                                    checked: storeRow.item.viewMode === 2
                                    onTriggered: finderView.setViewMode(storeRow.item, 2)
                                }
                            }
                        }
                    }
                    Rectangle { width: parent.width; height: 2; color: storeRow.item.storeColor }
                    Loader {
                        id: rootNode
                        width: parent.width
                        active: storeRow.item.rootFolder !== null
                        sourceComponent: folderNode
                        onLoaded: item.entry = storeRow.item.rootFolder
                    }
                }
            }
            Rectangle { Layout.fillHeight: true; width: 1; color: VMRColorTheme.dashLightText; opacity: 0.4 }

            // Result list.
            ColumnLayout {
                // The list's own width wish would otherwise take the preview pane's room.
                Layout.fillWidth: false
                Layout.preferredWidth: Math.max(300, finderView.width * 0.3)
                Layout.fillHeight: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 6
                    Text { text: "Sort By :"; color: VMRColorTheme.windowText }
                    ComboBox {
                        objectName: "sortCombo"
                        Layout.fillWidth: true
                        model: ["From", "Subject", "Size", "Date", "Attachment"]
                        currentIndex: finderView.model ? finderView.model.sortBy : 3
                        onActivated: function(index) { finderView.model.sortBy = index }
                    }
                    Button {
                        objectName: "sortOrderButton"
                        text: finderView.model && finderView.model.sortAsc ? "\u2191" : "\u2193"
                        implicitWidth: 36
                        onClicked: finderView.model.sortAsc = !finderView.model.sortAsc
                    }
                }
                // What a search found, once it has ended.
                Text {
                    objectName: "resultCount"
                    Layout.leftMargin: 6
                    visible: finderView.model !== null && finderView.model.queryTokens !== null
                             && finderView.model.queryTokens.tokenList.count > 0 && !finderView.model.searching
                             && finderView.model.searchNotice === ""
                    text: results.count === 1 ? "1 item found" : results.count + " items found"
                    color: VMRColorTheme.dashLightText
                }
                ListView {
                    id: results
                    objectName: "assetList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: finderView.model ? finderView.model.assetList : null
                    currentIndex: -1
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Rectangle {
                        id: resultRow
                        required property var item
                        required property int index
                        width: results.width
                        height: 56
                        readonly property bool chosen: finderView.model
                                                        && finderView.model.savedSelection.indexOf(index) >= 0
                        readonly property int flags: item ? item.flags : 0
                        color: chosen || ListView.isCurrentItem ? VMRColorTheme.listSelectBase : "transparent"
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: function(mouse) {
                                if (mouse.button === Qt.RightButton) {
                                    if (!resultRow.chosen)
                                        finderView.rowClicked(resultRow.index, 0)
                                    finderView.openResultMenu()
                                    return
                                }
                                finderView.rowClicked(resultRow.index, mouse.modifiers)
                            }
                        }
                        ColumnLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            spacing: 1
                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    Layout.fillWidth: true
                                    text: resultRow.item ? resultRow.item.title : ""
                                    font.bold: true
                                    font.strikeout: (resultRow.flags & 2) !== 0
                                    elide: Text.ElideRight
                                    color: VMRColorTheme.windowText
                                }
                                // The item's marks: deleted in the backup, uncached.
                                Text {
                                    objectName: "rowMark"
                                    visible: text !== ""
                                    text: (resultRow.flags & 2) !== 0 ? "Deleted"
                                          : (resultRow.flags & 4) !== 0 ? "Uncached" : ""
                                    color: VMRColorTheme.dashLightText
                                    font.pixelSize: VMRUIDefaults.smallFontSize
                                    font.italic: true
                                }
                                Text {
                                    text: resultRow.item && !isNaN(resultRow.item.date)
                                          ? Qt.formatDateTime(resultRow.item.date, "yyyy-MM-dd hh:mm") : ""
                                    color: VMRColorTheme.dashLightText
                                    font.pixelSize: VMRUIDefaults.smallFontSize
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    Layout.fillWidth: true
                                    text: resultRow.item ? resultRow.item.desc : ""
                                    elide: Text.ElideRight
                                    color: VMRColorTheme.windowText
                                }
                                Text {
                                    text: resultRow.item ? resultRow.item.size : ""
                                    color: VMRColorTheme.dashLightText
                                    font.pixelSize: VMRUIDefaults.smallFontSize
                                }
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: VMRColorTheme.dashLightText
                            opacity: 0.2
                        }
                    }
                    // A new list: the saved selection is shown again.
                    Connections {
                        target: finderView.model ? finderView.model.assetList : null
                        function onListChanged() {
                            const saved = finderView.model.savedSelection
                            results.currentIndex = saved.length > 0 ? saved[0] : -1
                            if (results.currentIndex >= 0)
                                results.positionViewAtIndex(results.currentIndex, ListView.Center)
                        }
                    }
                    Menu {
                        id: resultMenu
                        objectName: "resultMenu"
                        property bool containsDeleted: false
                        property bool containsLive: false
                        property bool containsUncached: false
                        property bool sourceDeletable: false
                        readonly property bool any: finderView.model && finderView.model.savedSelection.length > 0
                        MenuItem {
                            text: "Delete Selected"
                            enabled: resultMenu.any && resultMenu.containsLive
                            onTriggered: finderView.deleteSelected()
                        }
                        MenuItem {
                            text: "Export Selected"
                            enabled: resultMenu.any
                            onTriggered: finderView.exportSelected()
                        }
                        MenuItem {
                            text: "Print Selected"
                            enabled: resultMenu.any
                            onTriggered: finderView.printSelected()
                        }
                        MenuItem {
                            text: "Undelete Selected"
                            enabled: resultMenu.any && resultMenu.containsDeleted
                            onTriggered: finderView.undeleteSelected()
                        }
                        MenuItem {
                            text: "Delete Selected from Source"
                            enabled: resultMenu.any && resultMenu.containsLive && resultMenu.sourceDeletable
                            onTriggered: finderView.deleteSelectedFromSource()
                        }
                        MenuItem {
                            text: "Resolve Uncached Warning"
                            enabled: resultMenu.any && resultMenu.containsUncached
                            onTriggered: finderView.resolveUncached()
                        }
                        MenuItem {
                            text: "Ignore Uncached Warning"
                            enabled: resultMenu.any && resultMenu.containsUncached
                            onTriggered: finderView.ignoreUncached()
                        }
                    }
                    Text {
                        objectName: "emptyText"
                        anchors.centerIn: parent
                        visible: results.count === 0 && !(finderView.model && finderView.model.searching)
                        // Why nothing was searched, when the search could not read what it was given.
                        text: finderView.model && finderView.model.searchNotice !== "" ? finderView.model.searchNotice
                                                                                        : "No items to show"
                        width: Math.min(implicitWidth, parent.width - 24)
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        color: VMRColorTheme.dashLightText
                    }
                }
            }
            Rectangle { Layout.fillHeight: true; width: 1; color: VMRColorTheme.dashLightText; opacity: 0.4 }

            // Preview pane.
            PreviewPane {
                objectName: "previewPane"
                Layout.fillWidth: true
                Layout.fillHeight: true
                current: results.currentItem ? results.currentItem.item : null
            }
        }
    }
}
