// The dashboard page: the product header, the "Daily Report" chart of the last days' backed-up
// items beside the statistics cards, and the three activity lists, "Notifications", "Tasks" and
// "Activities", each kept sorted by its model.
import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import VMRCommon 1.0

DVBaseView {
    id: dashView
    implicitWidth: 1100
    implicitHeight: 702

    // Below 1100 × 702 the bands cut the task titles: the main window may not get smaller than
    // that (within the screen) once it has shown the dashboard, and grows to it now.
    function raiseWindowMinimum() {
        var shown = Window.window
        if (!shown)
            return
        var screenWidth = Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : implicitWidth
        var screenHeight = Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : implicitHeight
        shown.minimumWidth = Math.max(shown.minimumWidth, Math.min(implicitWidth, screenWidth))
        shown.minimumHeight = Math.max(shown.minimumHeight, Math.min(implicitHeight, screenHeight))
        if (shown.width < shown.minimumWidth)
            shown.width = shown.minimumWidth
        if (shown.height < shown.minimumHeight)
            shown.height = shown.minimumHeight
    }
    Window.onWindowChanged: raiseWindowMinimum()
    Component.onCompleted: {
        raiseWindowMinimum()
        rebuildChart()
    }

    // One bar per day of the model's series, labelled with the application's short date.
    function rebuildChart() {
        var model = dashView.viewModel
        var points = []
        var count = model && typeof model.getChartValueCount === "function" ? model.getChartValueCount() : 0
        for (var i = 0; i < count; ++i) {
            var day = model.getTimeAtIndex(i)
            var label = typeof vmrApp !== "undefined" && vmrApp ? vmrApp.getShortFormatDate(day)
                                                                 : Qt.formatDate(day, Locale.ShortFormat)
            points.push({"label": label, "value": Number(model.getBackupCountAtIndex(i))})
        }
        chart.values = points
    }
    Connections {
        target: dashView.viewModel
        ignoreUnknownSignals: true
        function onBackupChartStatsChanged() { dashView.rebuildChart() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        anchors.bottomMargin: 15
        spacing: 10

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            Image {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                height: 42
                fillMode: Image.PreserveAspectFit
                source: "qrc:/AppCommon/Resources/ProductLogo.svg"
            }
            Image {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 128
                fillMode: Image.PreserveAspectFit
                source: "qrc:/AppCommon/Resources/NameArt.svg"
            }
        }

        RowLayout {
            objectName: "middleBand"
            Layout.fillWidth: true
            Layout.minimumHeight: 300
            Layout.maximumHeight: 300
            spacing: 10

            Rectangle {
                objectName: "dailyReport"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 2
                color: VMRColorTheme.dashContentBackground
                border.color: VMRColorTheme.shadowBorder
                radius: VMRUIDefaults.cardRadius
                Row {
                    x: 10
                    y: 10
                    spacing: 6
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        source: "qrc:/Common/Resources/daily_report_64.png"
                    }
                    Text {
                        text: "Daily Report"
                        font.bold: true
                        font.pixelSize: VMRUIDefaults.headingFontSize
                        color: VMRColorTheme.dashText
                    }
                }
                DVBarGraph {
                    id: chart
                    objectName: "chart"
                    anchors.fill: parent
                    anchors.topMargin: 35
                }
            }
            ColumnLayout {
                objectName: "statistics"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                spacing: 5
                Repeater {
                    objectName: "statCards"
                    model: dashView.viewModel ? dashView.viewModel.statsInfoList : null
                    DashStatCard {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        info: model.item
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            DashActivityColumn {
                objectName: "notifications"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Notifications"
                headerColor: VMRColorTheme.infoNotification
                list: dashView.viewModel ? dashView.viewModel.notificationList : null
            }
            DashActivityColumn {
                objectName: "tasks"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Tasks"
                headerColor: VMRColorTheme.taskNotification
                list: dashView.viewModel ? dashView.viewModel.taskList : null
            }
            DashActivityColumn {
                objectName: "activities"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Activities"
                headerColor: VMRColorTheme.activityNotification
                list: dashView.viewModel ? dashView.viewModel.activityList : null
            }
        }
    }
}
