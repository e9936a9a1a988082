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

        delegate: Rectangle {
            id: row
            property var entry: model.item
            width: rows.width
            height: 62
            color: hover.containsMouse && actionIcon.visible ? VMRColorTheme.notificationRowHover
                                                               : VMRColorTheme.dashContentBackground
            Component.onCompleted: if (entry) entry.retainFor(row)

            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                onClicked: if (row.entry && row.entry.actionIcon !== "") row.entry.handleActionInvoked()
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
                    ToolTip.visible: truncated && hover.containsMouse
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
            Image {
                id: actionIcon
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                visible: row.entry ? row.entry.actionIcon !== "" : false
                source: row.entry ? row.entry.actionIcon : ""
                MouseArea {
                    anchors.fill: parent
                    enabled: row.entry ? row.entry.hasAuxAction : false
                    onClicked: row.entry.handleAuxActionInvoked()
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
