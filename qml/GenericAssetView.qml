// The preview of a row whose item is still loading, or could not be read.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

Item {
    id: view
    property var viewModel: null
    property bool loading: false
    readonly property var data_: viewModel ? viewModel.assetData : null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        PreviewHeader {
            Layout.fillWidth: true
            preview: view.viewModel
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ProgressBar {
                objectName: "loadingBar"
                anchors.centerIn: parent
                width: parent.width / 2
                indeterminate: true
                visible: view.loading
            }
            Label {
                objectName: "failureText"
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: !view.loading && view.data_ !== null && !view.data_.loaded
                text: "Unable to load data from source, please check if the vlm location is accessible."
                color: VMRColorTheme.windowText
            }
        }
    }
}
