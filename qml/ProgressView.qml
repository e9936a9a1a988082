// A long step's progress: its detail text above a bar, the amount done of the total (or the per
// cent done, for a step that counts in per cent) below it when the step gives a total, Cancel and an optional extra button below.
// The bar waits without a total and stays just below full when the amount done equals it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: progressView
    objectName: "progressView"
    implicitWidth: 600
    implicitHeight: 300

    Column {
        id: centre
        anchors.centerIn: parent
        spacing: 20

        Text {
            objectName: "message"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, progressView.width * 0.8)
            text: progressView.viewModel ? progressView.viewModel.message : ""
            wrapMode: Text.NoWrap
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignHCenter
            color: VMRColorTheme.windowText
        }
        ProgressBar {
            objectName: "progressBar"
            width: 300
            from: 0
            to: 1
            indeterminate: !progressView.viewModel || progressView.viewModel.total === 0
            value: indeterminate ? 0 : progressView.viewModel.progress / (progressView.viewModel.total + 0.1)
        }
    }
    // How far the step is, where it says: below the bar, so that the bar and its text keep their
    // place whether or not a count is known.
    Text {
        objectName: "progressCount"
        anchors.top: centre.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real done: progressView.viewModel ? progressView.viewModel.progress : 0
        readonly property real total: progressView.viewModel ? progressView.viewModel.total : 0
        readonly property bool percent: progressView.viewModel ? progressView.viewModel.percent : false
        visible: total > 0
        text: !visible ? ""
              : percent ? Math.min(done, total).toLocaleString(Qt.locale(), "f", 0) + "% done"
              : Math.min(done, total).toLocaleString(Qt.locale(), "f", 0) + " of "
                + total.toLocaleString(Qt.locale(), "f", 0) + " done"
        color: VMRColorTheme.dashLightText
        font.pixelSize: VMRUIDefaults.smallFontSize
    }

    Row {
        objectName: "buttonRow"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.margins: 20
        spacing: 10
        visible: progressView.viewModel ? progressView.viewModel.canCancel : false

        Button {
            objectName: "auxButton"
            flat: true
            visible: progressView.viewModel ? progressView.viewModel.auxButtonTitle !== "" : false
            text: progressView.viewModel ? progressView.viewModel.auxButtonTitle : ""
            width: Math.max(80, implicitWidth)
            onClicked: progressView.viewModel.handleAuxClicked()
        }
        Button {
            objectName: "cancelButton"
            text: "Cancel"
            highlighted: true
            width: Math.max(80, implicitWidth)
            enabled: progressView.viewModel ? !progressView.viewModel.cancel : false
            onClicked: progressView.viewModel.handleCancelClicked()
        }
    }
}
