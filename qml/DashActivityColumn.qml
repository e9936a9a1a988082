// One column of the dashboard's activity lists: a coloured header, the rows of its list and, while
// the list is empty, "No " and the title.
import QtQuick
import QtQuick.Controls
import VMRCommon 1.0
import DVUINotificationItem 1.0

Rectangle {
    id: column
    property string title: ""
    property color headerColor: VMRColorTheme.infoNotification
    property var list: null

    color: VMRColorTheme.dashContentBackground
    border.color: VMRColorTheme.shadowBorder
    radius: VMRUIDefaults.cardRadius
    clip: true

    Rectangle {
        id: header
        width: parent.width
        height: 40
        color: column.headerColor
        radius: VMRUIDefaults.cardRadius
        Text {
            anchors.centerIn: parent
            text: column.title
            color: "white"
            font.bold: true
            font.pixelSize: VMRUIDefaults.headingFontSize
            font.letterSpacing: 1
        }
    }

    Rectangle {
        objectName: "emptyText"
        visible: !column.list || column.list.count === 0
        anchors.centerIn: parent
        width: emptyLabel.implicitWidth + 20
        height: emptyLabel.implicitHeight + 10
        radius: 3
        color: "transparent"
        border.color: column.headerColor
        Text {
            id: emptyLabel
            anchors.centerIn: parent
            text: "No " + column.title
            font.bold: true
            color: column.headerColor
        }
    }

    ListView {
        id: rows
        objectName: "rows"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: column.list

        // A row with an action is a button: Tab reaches it, Return, Enter and Space run the action,
        // and the keyboard focus shows as a frame (the controls' visualFocus).
        delegate: AbstractButton {
            id: row
            objectName: "row"
            property var entry: model.item
            readonly property bool actionable: entry ? entry.actionIcon !== "" : false
            width: rows.width
            height: 62
            focusPolicy: actionable ? Qt.StrongFocus : Qt.NoFocus
            hoverEnabled: true
            Accessible.name: entry ? entry.title : ""
            Component.onCompleted: if (entry) entry.retainFor(row)
            onClicked: if (actionable) entry.handleActionInvoked()
            Keys.onReturnPressed: row.clicked()
            Keys.onEnterPressed: row.clicked()

            background: Rectangle {
                color: row.hovered && row.actionable ? VMRColorTheme.notificationRowHover
                                                     : VMRColorTheme.dashContentBackground
                border.width: row.visualFocus ? 2 : 0
                border.color: VMRColorTheme.sidebarItemHighlight
            }
            Image {
                id: icon
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                source: row.entry ? row.entry.icon : ""
            }
            Column {
                anchors.left: icon.right
                anchors.leftMargin: 10
                anchors.right: actionIcon.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: row.entry ? row.entry.title : ""
                    font.bold: true
                    elide: Text.ElideRight
                    color: VMRColorTheme.dashText
                    ToolTip.visible: truncated && row.hovered
                    ToolTip.delay: 1000
                    ToolTip.text: text
                }
                Text {
                    width: parent.width
                    visible: row.entry ? row.entry.type !== NotificationType.PROGRESS_NOTIFICATION : false
                    text: row.entry ? row.entry.desc : ""
                    font.pixelSize: VMRUIDefaults.smallFontSize
                    maximumLineCount: 2
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    color: VMRColorTheme.dashLightText
                }
                ProgressBar {
                    width: parent.width
                    height: 10
                    visible: row.entry ? row.entry.type === NotificationType.PROGRESS_NOTIFICATION : false
                    value: row.entry ? row.entry.progress : 0
                    indeterminate: row.entry ? row.entry.progress === 0 : false
                }
            }
            // With an auxiliary action (stopping the work the row follows) the icon is a button of
            // its own, next in the Tab order after its row.
            AbstractButton {
                id: actionIcon
                objectName: "auxButton"
                readonly property bool acting: row.entry ? row.entry.hasAuxAction : false
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                visible: row.actionable
                enabled: acting
                focusPolicy: acting ? Qt.StrongFocus : Qt.NoFocus
                hoverEnabled: true
                onClicked: row.entry.handleAuxActionInvoked()
                Keys.onReturnPressed: actionIcon.clicked()
                Keys.onEnterPressed: actionIcon.clicked()
                ToolTip.visible: acting && (hovered || visualFocus)
                ToolTip.delay: visualFocus ? 0 : 700
                ToolTip.text: "Stop"
                contentItem: Image {
                    source: row.entry ? row.entry.actionIcon : ""
                    opacity: 1.0
                }
                background: Rectangle {
                    color: "transparent"
                    border.width: actionIcon.visualFocus ? 2 : 0
                    border.color: VMRColorTheme.sidebarItemHighlight
                    radius: 2
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: VMRColorTheme.lightBorder
            }
        }
    }
}
