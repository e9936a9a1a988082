// The platform's file and folder dialogs behind one component: starts in the folder last used
// and remembers every folder change under folderPreference ("global.filedialog.dir" unless the
// user of the dialog keeps a folder of its own).
import QtQuick
import QtQuick.Dialogs
import Qt.labs.platform as Platform

Item {
    id: dialogs
    property string title: ""
    property var nameFilters: []
    property bool selectFolder: false
    property bool selectMultiple: false
    property bool isSaveDialog: false
    property url proposedFile: ""
    property string folderPreference: "global.filedialog.dir"
    property alias fileDialog: fileDialog
    property alias folderDialog: folderDialog
    signal accepted(var urls)
    signal rejected()

    function startFolder() {
        var documents = Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
        if (typeof vmrApp === "undefined" || vmrApp === null)
            return documents
        return vmrApp.getPref(folderPreference, "" + documents)
    }
    function rememberFolder(folder) {
        if (typeof vmrApp !== "undefined" && vmrApp !== null && ("" + folder) !== "")
            vmrApp.setPref(folderPreference, "" + folder)
    }
    function open() {
        if (selectFolder) {
            folderDialog.currentFolder = startFolder()
            folderDialog.open()
            return
        }
        fileDialog.currentFolder = startFolder()
        if (("" + proposedFile) !== "")
            fileDialog.selectedFile = proposedFile
        fileDialog.open()
    }

    function close() {
        if (fileDialog.visible)
            fileDialog.close()
        if (folderDialog.visible)
            folderDialog.close()
    }

    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        title: dialogs.title
        nameFilters: dialogs.nameFilters
        fileMode: dialogs.isSaveDialog ? FileDialog.SaveFile
                                       : (dialogs.selectMultiple ? FileDialog.OpenFiles : FileDialog.OpenFile)
        onCurrentFolderChanged: dialogs.rememberFolder(currentFolder)
        onAccepted: dialogs.accepted(dialogs.selectMultiple ? selectedFiles : [selectedFile])
        onRejected: dialogs.rejected()
    }
    FolderDialog {
        id: folderDialog
        objectName: "fileDialog"
        title: dialogs.title
        onCurrentFolderChanged: dialogs.rememberFolder(currentFolder)
        onAccepted: dialogs.accepted([selectedFolder])
        onRejected: dialogs.rejected()
    }
}
