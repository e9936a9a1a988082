// The store and folder chooser: each store's header and folder tree of check boxes, an optional
// extra option, an optional date filter, the snapshot choice and the two buttons.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: contentView
    objectName: "storeContentView"
    implicitWidth: 800
    implicitHeight: 600
    readonly property var model: viewModel

    Component {
        id: folderNode
        Column {
            id: node
            objectName: entry ? "folder:" + entry.name : ""
            property var entry: null
            property int depth: 0
            property bool open: true
            readonly property int childCount: entry && entry.subFolders ? entry.subFolders.count : 0
            // 0 unticked, 1 partly chosen, 2 ticked: the entry with everything below it.
            readonly property int checkMark: entry ? entry.checkMark : 0
            width: parent ? parent.width : 0
            // A click on the line, for the tests' control socket.
            function toggleSelection(onlyThis) {
                if (entry)
                    entry.toggleSelection(onlyThis === true || onlyThis === "true")
            }

            Item {
                objectName: "folderLine"
                width: node.width
                height: 25
                opacity: node.entry && node.entry.branchSelected ? 1 : 0.7
                MouseArea {
                    anchors.fill: parent
                    onClicked: function(mouse) {
                        if (node.entry)
                            node.entry.toggleSelection((mouse.modifiers & Qt.ShiftModifier) !== 0)
                    }
                }
                Row {
                    x: 15 + 20 * node.depth - 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Item {
                        width: 10
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            anchors.centerIn: parent
                            visible: node.childCount > 0
                            text: "\u25be"
                            rotation: node.open ? 0 : -90
                            color: VMRColorTheme.windowText
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: node.childCount > 0
                            onClicked: node.open = !node.open
                        }
                    }
                    Rectangle {
                        objectName: "folderCheck"
                        width: 12
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 2
                        border.color: VMRColorTheme.windowText
                        color: "white"
                        Text {
                            // A tick: the line and all below it are chosen; a dash: part of it.
                            anchors.centerIn: parent
                            visible: node.checkMark > 0
                            text: node.checkMark === 2 ? "\u2713" : "\u2013"
                            font.pixelSize: 11
                            font.bold: true
                            color: VMRColorTheme.windowText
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
                        anchors.verticalCenterOffset: -3
                        visible: text !== ""
                        text: node.entry ? node.entry.tag : ""
                        color: VMRColorTheme.tagText
                        font.pixelSize: VMRUIDefaults.smallFontSize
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
                // Named by its entry: the delegates sit before the repeater among their siblings.
                objectName: node.entry ? "folders:" + node.entry.name : "folders"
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

    ColumnLayout {
        width: contentView.width * 0.6
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 20
        anchors.bottomMargin: 25
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "heading"
                Layout.fillWidth: true
                text: "Modify source filter criteria according to your needs:"
                font.bold: true
                font.pixelSize: VMRUIDefaults.headingFontSize
                color: VMRColorTheme.windowText
                elide: Text.ElideRight
            }
            SnapshotControl {
                objectName: "snapshotControl"
                visible: contentView.model ? contentView.model.showSnapshot : false
                onSnapshotSelected: function(mode, selectedDateTime) {
                    contentView.model.handleSnapshotChanged(mode, selectedDateTime)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: VMRColorTheme.contentBackground

            ListView {
                id: stores
                objectName: "storeList"
                anchors.fill: parent
                anchors.margins: 10
                clip: true
                spacing: 8
                model: contentView.model ? contentView.model.storeList : null
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    id: storeRow
                    required property var item
                    width: stores.width
                    spacing: 2
                    Row {
                        spacing: 6
                        width: parent.width
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            source: storeRow.item.source.icon
                            sourceSize.width: 20
                            sourceSize.height: 20
                            width: 20
                            height: 20
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 26
                            text: storeRow.item.source.desc
                            font.bold: true
                            elide: Text.ElideRight
                            color: VMRColorTheme.windowText
                        }
                    }
                    Rectangle { width: parent.width; height: 2; color: storeRow.item.storeColor }
                    Loader {
                        width: parent.width
                        active: storeRow.item.rootFolder !== null
                        sourceComponent: folderNode
                        onLoaded: item.entry = storeRow.item.rootFolder
                    }
                }
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: contentView.model ? contentView.model.busyText !== "" : false
                visible: running
            }
            Text {
                objectName: "busyText"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                visible: text !== ""
                text: contentView.model ? contentView.model.busyText : ""
                color: VMRColorTheme.windowText
            }
        }

        // What the source left out of its folders, and why.
        Text {
            objectName: "leftOutText"
            Layout.fillWidth: true
            visible: text !== ""
            text: contentView.model ? contentView.model.leftOutText : ""
            wrapMode: Text.Wrap
            color: VMRColorTheme.windowText
            font.pixelSize: VMRUIDefaults.smallFontSize
        }

        CheckBox {
            objectName: "selectionOption"
            visible: contentView.model ? contentView.model.selOptionLabel !== "" : false
            text: contentView.model ? contentView.model.selOptionLabel : ""
            checked: contentView.model ? contentView.model.selOptionState : false
            indicator.width: 14
            indicator.height: 14
            onClicked: contentView.model.selOptionState = !contentView.model.selOptionState
        }

        // Wraps in a narrow window rather than pushing past the column.
        Flow {
            id: dateFilter
            objectName: "dateFilter"
            Layout.fillWidth: true
            visible: contentView.model ? contentView.model.dateFilterMode !== -2 : false
            readonly property int mode: contentView.model ? contentView.model.dateFilterMode : -2
            readonly property bool on: mode !== -1 && mode !== -2
            spacing: 6
            CheckBox {
                objectName: "dateFilterBox"
                text: "Only backup emails with date "
                checked: dateFilter.on
                onClicked: contentView.model.dateFilterMode = checked ? 0 : -1
            }
            RadioButton { objectName: "dateBefore"; text: "before"; enabled: dateFilter.on; checked: dateFilter.mode === 0
                          onClicked: contentView.model.dateFilterMode = 0 }
            RadioButton { objectName: "dateAfter"; text: "after"; enabled: dateFilter.on; checked: dateFilter.mode === 1
                          onClicked: contentView.model.dateFilterMode = 1 }
            RadioButton { objectName: "dateBetween"; text: "between"; enabled: dateFilter.on; checked: dateFilter.mode === 2
                          onClicked: contentView.model.dateFilterMode = 2 }
            DateField {
                objectName: "dateFirst"
                enabled: dateFilter.on
                value: contentView.model ? contentView.model.dateFilterValueFirst : new Date()
                onPicked: function(day) { contentView.model.dateFilterValueFirst = day }
            }
            Text { visible: dateFilter.mode === 2; height: 30; verticalAlignment: Text.AlignVCenter; text: "-"; color: VMRColorTheme.windowText }
            DateField {
                objectName: "dateSecond"
                visible: dateFilter.mode === 2
                enabled: dateFilter.on
                value: contentView.model ? contentView.model.dateFilterValueSecond : new Date()
                onPicked: function(day) { contentView.model.dateFilterValueSecond = day }
            }
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Button {
                objectName: "auxButton"
                flat: true
                visible: text !== ""
                text: contentView.model ? contentView.model.auxButtonTitle : ""
                width: Math.max(80, implicitWidth)
                onClicked: contentView.model.handleAuxClicked()
            }
            Button {
                objectName: "actionButton"
                highlighted: true
                visible: text !== ""
                enabled: contentView.model ? contentView.model.busyText === "" : false
                text: contentView.model ? contentView.model.actionTitle : ""
                width: Math.max(80, implicitWidth)
                onClicked: contentView.model.handleActionClicked()
            }
        }
    }

    // A read-only date with a calendar button that opens the month grid above it.
    component DateField: Row {
        id: field
        property date value: new Date()
        signal picked(date day)
        spacing: 2
        TextField {
            width: 110
            readOnly: true
            text: typeof vmrApp !== "undefined" && vmrApp ? vmrApp.getShortFormatDate(field.value)
                                                          : field.value.toLocaleDateString(Qt.locale(), Locale.ShortFormat)
        }
        ToolButton {
            anchors.verticalCenter: parent.verticalCenter
            icon.source: "qrc:/Common/Resources/calendar_64.png"
            icon.width: 16
            icon.height: 16
            onClicked: {
                popup.calendarItem.resetTo(field.value)
                popup.open()
            }
        }
        Popup {
            id: popup
            property alias calendarItem: calendar
            y: -height
            padding: 0
            DVCalendar {
                id: calendar
                onClicked: function(day) {
                    popup.close()
                    field.picked(day)
                }
            }
        }
    }
}
