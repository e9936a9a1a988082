// The tray icon with its menu and the mini dashboard that opens beside it.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.platform as Platform
import DVUINotificationItem 1.0

Item {
    id: tray

    function placeDashboard() {
        var icon = trayIcon.geometry
        var screens = Qt.application.screens
        var screen = null
        for (var i = 0; i < screens.length; ++i) {
            var s = screens[i]
            if (icon.x >= s.virtualX && icon.x < s.virtualX + s.width
                    && icon.y >= s.virtualY && icon.y < s.virtualY + s.height) {
                screen = s
                break
            }
        }
        if (!screen && screens.length > 0)
            screen = screens[0]
        if (!screen)
            return
        var x = icon.x + icon.width / 2 - miniDashboard.width / 2
        var below = icon.y < screen.virtualY + screen.height / 2
        var y = below ? icon.y + icon.height : icon.y - miniDashboard.height
        x = Math.max(screen.virtualX + 10, Math.min(x, screen.virtualX + screen.width - miniDashboard.width - 10))
        y = Math.max(screen.virtualY + 10, Math.min(y, screen.virtualY + screen.height - miniDashboard.height - 10))
        miniDashboard.opensBelow = below
        miniDashboard.x = x
        miniDashboard.y = y
    }

    function showDashboard() {
        placeDashboard()
        miniDashboard.show()
        miniDashboard.raise()
        miniDashboard.requestActivate()
        // The list lays its lines out once the window shows: place again with the final height.
        Qt.callLater(tray.placeDashboard)
    }

    Platform.SystemTrayIcon {
        id: trayIcon
        objectName: "trayIcon"
        // Shown when the start holds the instance lock (showTray), which comes after the icon is
        // set, so the tray never gets an empty one.
        visible: false
        icon.source: Qt.platform.os === "osx" ? "qrc:/Common/Resources/tray_white_32.png"
                                              : "qrc:/AppCommon/Resources/ProductLogo.svg"
        icon.mask: Qt.platform.os === "osx"
        tooltip: vmrApp ? vmrApp.title : ""

        menu: Platform.Menu {
            Platform.MenuItem {
                text: "Open Dashboard"
                enabled: vmrApp ? vmrApp.dashEnabled : false
                onTriggered: vmrApp.openDashboard()
            }
            Platform.MenuItem {
                text: "Quit"
                onTriggered: vmrApp.exitApplication()
            }
        }

        onActivated: function(reason) {
            if (reason === Platform.SystemTrayIcon.Context)
                return
            if (reason === Platform.SystemTrayIcon.DoubleClick && vmrApp.dashEnabled)
                vmrApp.openDashboard()
            else
                tray.showDashboard()
        }
        onMessageClicked: {
            if (vmrApp.dashEnabled)
                vmrApp.openDashboard()
            else
                tray.showDashboard()
        }
    }

    Window {
        id: miniDashboard
        objectName: "miniDashboard"
        property bool opensBelow: true
        width: 300
        height: 60 + itemList.height
        visible: false
        flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | (Qt.platform.os === "windows" ? Qt.Popup : 0)
        color: "#e8e8e8"
        opacity: 0.95
        title: "Velmoor"

        onActiveChanged: {
            if (!active && visible)
                hide()
        }
        onHeightChanged: {
            if (visible)
                Qt.callLater(tray.placeDashboard)
        }

        // The header and the first item face the icon: at the top when the window opens below it,
        // at the bottom (the list growing upwards) when it opens above.
        Item {
            anchors.fill: parent

            Item {
                id: header
                width: parent.width
                height: 60
                y: miniDashboard.opensBelow ? 0 : parent.height - height
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Image {
                        objectName: "dashboardButton"
                        width: 36
                        height: 36
                        visible: vmrApp ? vmrApp.dashEnabled : false
                        source: "qrc:/Common/Resources/dashboard_64.png"
                        ToolTip.visible: dashboardHover.containsMouse
                        ToolTip.delay: 700
                        ToolTip.text: "Open Dashboard"
                        MouseArea {
                            id: dashboardHover
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: vmrApp.openDashboard()
                        }
                    }
                    Image {
                        objectName: "quitButton"
                        width: 36
                        height: 36
                        source: "qrc:/Common/Resources/quit_64.png"
                        ToolTip.visible: quitHover.containsMouse
                        ToolTip.delay: 700
                        ToolTip.text: "Quit"
                        MouseArea {
                            id: quitHover
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: vmrApp.exitApplication()
                        }
                    }
                }
                Column {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        anchors.right: parent.right
                        height: 25
                        fillMode: Image.PreserveAspectFit
                        source: "qrc:/AppCommon/Resources/NameArt.svg"
                    }
                    Text {
                        anchors.right: parent.right
                        text: "Version " + (vmrApp ? vmrApp.version : "")
                        font.pixelSize: 11
                    }
                }
            }

            ListView {
                id: itemList
                width: parent.width
                y: miniDashboard.opensBelow ? header.height : 0
                height: Math.min(contentHeight, 400)
                clip: true
                model: vmrApp ? vmrApp.dashNotifications : null
                verticalLayoutDirection: miniDashboard.opensBelow ? ListView.TopToBottom : ListView.BottomToTop
                ScrollBar.vertical: ScrollBar { policy: itemList.contentHeight > itemList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                delegate: Rectangle {
                    id: line
                    property var entry: model.item
                    width: itemList.width
                    height: 56
                    color: hover.containsMouse ? "white" : "#f5f5f5"
                    Component.onCompleted: if (entry) entry.retainFor(line)

                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: if (line.entry && line.entry.actionIcon !== "") line.entry.handleActionInvoked()
                    }
                    Image {
                        id: icon
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        source: line.entry ? line.entry.icon : ""
                    }
                    Column {
                        anchors.left: icon.right
                        anchors.leftMargin: 8
                        anchors.right: action.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            id: titleText
                            width: parent.width
                            text: line.entry ? line.entry.title : ""
                            font.bold: true
                            elide: Text.ElideRight
                            ToolTip.visible: truncated && hover.containsMouse
                            ToolTip.delay: 1000
                            ToolTip.text: text
                        }
                        Text {
                            width: parent.width
                            visible: line.entry ? line.entry.type !== NotificationType.PROGRESS_NOTIFICATION : false
                            text: line.entry ? line.entry.desc : ""
                            elide: Text.ElideRight
                        }
                        ProgressBar {
                            width: parent.width
                            visible: line.entry ? line.entry.type === NotificationType.PROGRESS_NOTIFICATION : false
                            value: line.entry ? line.entry.progress : 0
                            indeterminate: line.entry ? line.entry.progress === 0 : false
                        }
                    }
                    Image {
                        id: action
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        visible: line.entry ? line.entry.actionIcon !== "" : false
                        source: line.entry ? line.entry.actionIcon : ""
                        MouseArea {
                            anchors.fill: parent
                            enabled: line.entry ? line.entry.hasAuxAction : false
                            onClicked: line.entry.handleAuxActionInvoked()
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: vmrApp
        function onShowSystemMessage(title, desc) {
            if (!vmrApp.notifyDesktop(title, desc))
                trayIcon.showMessage(title, desc, Platform.SystemTrayIcon.Information, 3000)
        }
        function onShowTray() {
            trayIcon.visible = true
        }
        function onAppIsTerminating() {
            trayIcon.hide()
            miniDashboard.close()
            itemList.model = null
        }
    }
}
