// A month grid for picking a day, optionally with the time of day. `clicked` fires with the
// chosen moment when a day is picked (with time: when "OK" is pressed).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

Rectangle {
    id: calendar
    property date selectedDate: new Date()
    property bool showTime: false
    property int shownYear: selectedDate.getFullYear()
    property int shownMonth: selectedDate.getMonth()
    signal clicked(date date)

    implicitWidth: 240
    implicitHeight: layout.implicitHeight + 16
    color: VMRColorTheme.contentBackground
    border.color: VMRColorTheme.border
    radius: 4

    function resetTo(moment) {
        selectedDate = moment
        shownYear = moment.getFullYear()
        shownMonth = moment.getMonth()
        hours.value = moment.getHours()
        minutes.value = moment.getMinutes()
    }
    function moveMonth(step) {
        var month = shownMonth + step
        shownYear += Math.floor(month / 12)
        shownMonth = ((month % 12) + 12) % 12
    }
    function pick(day) {
        var picked = new Date(shownYear, shownMonth, day, showTime ? hours.value : 0, showTime ? minutes.value : 0)
        selectedDate = picked
        if (!showTime)
            clicked(picked)
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            ToolButton { objectName: "previousMonth"; text: "\u2039"; onClicked: calendar.moveMonth(-1) }
            Label {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                text: Qt.locale().standaloneMonthName(calendar.shownMonth) + " " + calendar.shownYear
            }
            ToolButton { objectName: "nextMonth"; text: "\u203a"; onClicked: calendar.moveMonth(1) }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: Qt.locale()
        }
        MonthGrid {
            id: grid
            objectName: "monthGrid"
            Layout.fillWidth: true
            month: calendar.shownMonth
            year: calendar.shownYear
            locale: Qt.locale()
            delegate: Label {
                required property var model
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: model.month === grid.month ? 1 : 0.4
                text: model.day
                readonly property bool chosen: model.year === calendar.selectedDate.getFullYear()
                                               && model.month === calendar.selectedDate.getMonth()
                                               && model.day === calendar.selectedDate.getDate()
                color: chosen ? "white" : VMRColorTheme.windowText
                background: Rectangle { color: parent.chosen ? VMRColorTheme.sidebarItemHighlight : "transparent"; radius: 3 }
            }
            onClicked: function(date) {
                if (date.getMonth() !== calendar.shownMonth)
                    calendar.moveMonth(date.getFullYear() * 12 + date.getMonth() - calendar.shownYear * 12 - calendar.shownMonth)
                calendar.pick(date.getDate())
            }
        }
        RowLayout {
            visible: calendar.showTime
            Label { text: "Time:" }
            SpinBox { id: hours; objectName: "hours"; from: 0; to: 23; editable: true; value: calendar.selectedDate.getHours() }
            Label { text: ":" }
            SpinBox { id: minutes; objectName: "minutes"; from: 0; to: 59; editable: true; value: calendar.selectedDate.getMinutes() }
            Button {
                objectName: "timeOk"
                text: "OK"
                highlighted: true
                onClicked: {
                    var d = calendar.selectedDate
                    var picked = new Date(d.getFullYear(), d.getMonth(), d.getDate(), hours.value, minutes.value)
                    calendar.selectedDate = picked
                    calendar.clicked(picked)
                }
            }
        }
    }
}
