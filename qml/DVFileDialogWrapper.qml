// A base view with the platform file or folder dialog over it, opened by the model.
import QtQuick

DVBaseView {
    id: wrapper
    property alias dialog: dialog

    Loader {
        id: baseLoader
        objectName: "baseLoader"
        anchors.fill: parent
        Component.onCompleted: {
            if (wrapper.viewModel && wrapper.viewModel.baseView !== "")
                setSource(wrapper.viewModel.baseView, { "viewModel": wrapper.viewModel.baseViewModel })
        }
    }
    DVFileDialog {
        id: dialog
        title: wrapper.viewModel.title
        nameFilters: wrapper.viewModel.filter !== "" ? [wrapper.viewModel.filter] : []
        selectFolder: wrapper.viewModel.selectFolder
        isSaveDialog: wrapper.viewModel.isSaveDialog
        // A file URL of the host path: "file:///" before an absolute path would give four slashes.
        proposedFile: wrapper.viewModel.filename !== "" ? wrapper.viewModel.proposedFileUrl() : ""
        onAccepted: function(urls) { wrapper.viewModel.handleAccepted(urls[0]) }
        onRejected: wrapper.viewModel.handleRejected()
    }
    Connections {
        target: wrapper.viewModel
        function onOpenDialog() { dialog.open() }
        function onCloseDialog() { dialog.close() }
    }
}
