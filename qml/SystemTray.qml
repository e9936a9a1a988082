// The tray icon with its menu and the mini dashboard that opens beside it.
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.platform as Platform
import DVUINotificationItem 1.0

Item {
    id: tray

    // The keyboard focus frames are drawn in the dashboard's highlight colour, #1d8bca, written out:
    // the tray is loaded at once, before the first window, and were it to make the colour theme, the
    // theme's text colours would be set before the controls' style and lost on every window.

    // An icon button of the mini dashboard's header; its text is its tool tip.
    component TrayHeaderButton: AbstractButton {
        id: button
        width: 36
        height: 36
        padding: 0
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        display: AbstractButton.IconOnly
        Accessible.name: text
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: visualFocus ? 0 : 700
        ToolTip.text: text
        contentItem: Image {
            source: button.icon.source
            fillMode: Image.PreserveAspectFit
        }
        background: Rectangle {
            color: "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: "#1d8bca"
            radius: 3
        }
    }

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
            // Holds the keys until Tab moves to a control; Escape closes the window as a click
            // elsewhere does.
            focus: true
            Keys.onEscapePressed: miniDashboard.hide()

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
                    // Buttons the keyboard reaches: Tab moves between them with a frame on the
                    // focused one, Return, Enter and Space press it.
                    TrayHeaderButton {
                        objectName: "dashboardButton"
                        visible: vmrApp ? vmrApp.dashEnabled : false
                        icon.source: "qrc:/Common/Resources/dashboard_64.png"
                        text: "Open Dashboard"
                        onClicked: vmrApp.openDashboard()
                    }
                    TrayHeaderButton {
                        objectName: "quitButton"
                        icon.source: "qrc:/Common/Resources/quit_64.png"
                        text: "Quit"
                        onClicked: vmrApp.exitApplication()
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

                // A line with an action is a button, as on the dashboard: in the Tab order with a
                // focus frame, run by Return, Enter or Space.
                delegate: AbstractButton {
                    id: line
                    objectName: "row"
                    property var entry: model.item
                    readonly property bool actionable: entry ? entry.actionIcon !== "" : false
                    width: itemList.width
                    height: 56
                    focusPolicy: actionable ? Qt.StrongFocus : Qt.NoFocus
                    hoverEnabled: true
                    Accessible.name: entry ? entry.title : ""
                    Component.onCompleted: if (entry) entry.retainFor(line)
                    onClicked: if (actionable) entry.handleActionInvoked()
                    Keys.onReturnPressed: line.clicked()
                    Keys.onEnterPressed: line.clicked()

                    background: Rectangle {
                        color: line.hovered ? "white" : "#f5f5f5"
                        border.width: line.visualFocus ? 2 : 0
                        border.color: "#1d8bca"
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
                            ToolTip.visible: truncated && line.hovered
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
                    // The stop button of a line that follows running work, next in the Tab order.
                    AbstractButton {
                        id: action
                        objectName: "auxButton"
                        readonly property bool acting: line.entry ? line.entry.hasAuxAction : false
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        visible: line.actionable
                        enabled: acting
                        focusPolicy: acting ? Qt.StrongFocus : Qt.NoFocus
                        hoverEnabled: true
                        onClicked: line.entry.handleAuxActionInvoked()
                        Keys.onReturnPressed: action.clicked()
                        Keys.onEnterPressed: action.clicked()
                        ToolTip.visible: acting && (hovered || visualFocus)
                        ToolTip.delay: visualFocus ? 0 : 700
                        ToolTip.text: "Stop"
                        contentItem: Image {
                            source: line.entry ? line.entry.actionIcon : ""
                        }
                        background: Rectangle {
                            color: "transparent"
                            border.width: action.visualFocus ? 2 : 0
                            border.color: "#1d8bca"
                            radius: 2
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
