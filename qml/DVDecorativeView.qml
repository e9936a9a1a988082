// A nested workflow framed like a window of its own.
import QtQuick
import VMRCommon 1.0

DVBaseView {
    id: decorativeView
    implicitWidth: framed.implicitWidth + 80
    implicitHeight: framed.implicitHeight + 140

    DVWindowDecoration {
        anchors.fill: parent
        title: decorativeView.viewModel && decorativeView.viewModel.title ? decorativeView.viewModel.title : ""

        DVWorkflowView {
            id: framed
            objectName: "decoratedWorkflow"
            anchors.fill: parent
            ribbonMargin: 0
            focus: true
            viewModel: decorativeView.viewModel
        }
    }
}
