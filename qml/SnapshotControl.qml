// Chooses which state of a backup the folder trees show: the default (live) view, the latest
// snapshot, or an older snapshot picked with date and time.
import QtQuick
import QtQuick.Controls
import VMRCommon 1.0

Button {
    id: control
    // 0 default view, 1 an older snapshot at `moment`, 2 the latest snapshot.
    property int mode: 0
    property date moment: new Date()
    signal snapshotSelected(int mode, date selectedDateTime)

    width: Math.max(180, implicitWidth)
    flat: true
    hoverEnabled: true

    function choose(newMode) {
        mode = newMode
        snapshotSelected(newMode, moment)
    }
    // Also takes a date text (ISO form), as the tests' control socket passes it.
    function chooseOld(picked) {
        moment = typeof picked === "string" ? new Date(picked) : picked
        choose(1)
    }

    contentItem: Row {
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/Common/Resources/snapshot_64.png"
            sourceSize.width: 20
            sourceSize.height: 20
            width: 20
            height: 20
            opacity: control.hovered ? 1 : 0.8
        }
        Label {
            objectName: "snapshotLabel"
            anchors.verticalCenter: parent.verticalCenter
            color: VMRColorTheme.windowText
            text: control.mode === 0 ? "Default view"
                : control.mode === 2 ? "Latest Snapshot"
                : control.moment.toLocaleString(Qt.locale(), Locale.ShortFormat)
        }
    }
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "snapshotMenu"
        y: control.height
        width: 200
        component CheckedItem: MenuItem {
            property int itemMode: 0
            icon.source: control.mode === itemMode ? "qrc:/Common/Resources/checked_64.png" : ""
            icon.width: 16
            icon.height: 16
        }
        CheckedItem { text: "View Latest Snapshot"; itemMode: 2; onTriggered: control.choose(2) }
        CheckedItem {
            text: "View Old Snapshot"
            itemMode: 1
            onTriggered: {
                picker.calendarItem.resetTo(control.moment)
                picker.open()
            }
        }
        MenuSeparator {}
        CheckedItem {
            text: "Default View"
            itemMode: 0
            onTriggered: {
                picker.calendarItem.resetTo(control.moment)
                control.choose(0)
            }
        }
    }

    Popup {
        id: picker
        objectName: "snapshotPicker"
        property alias calendarItem: calendar
        y: control.height
        padding: 0
        DVCalendar {
            id: calendar
            showTime: true
            onClicked: function(picked) {
                picker.close()
                control.chooseOld(picked)
            }
        }
    }
}
