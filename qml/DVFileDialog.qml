// The platform's file and folder dialogs behind one component: starts in the folder last used
// and remembers every folder change under folderPreference ("global.filedialog.dir" unless the
// user of the dialog keeps a folder of its own). A save dialog answers with the file the user
// named, typed or chosen, or says why it cannot be written and stays open for another name; a
// view whose write then fails says so through saveFailed().
import QtQuick
import QtQuick.Controls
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
    property var hookedFields: []
    property alias fileDialog: fileDialog
    property alias folderDialog: folderDialog
    // The folder the open dialog shows.
    readonly property url shownFolder: selectFolder ? folderDialog.currentFolder : fileDialog.currentFolder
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
        var folder = startFolder()
        fileDialog.currentFolder = folder
        // The platform's dialog opens in the folder of the file it is given, and takes a bare
        // name for a file of the program's working folder: the name goes into the start folder.
        if (("" + proposedFile) !== "")
            fileDialog.selectedFile = (typeof vmrApp !== "undefined" && vmrApp !== null
                                       && typeof vmrApp.proposedFileIn === "function")
                    ? vmrApp.proposedFileIn(proposedFile, folder) : proposedFile
        fileDialog.open()
    }

    // The typed name's file, or the reason shown over the dialog's window.
    function acceptSave(chosen) {
        if (typeof vmrApp === "undefined" || vmrApp === null || typeof vmrApp.saveTarget !== "function") {
            dialogs.accepted([chosen])
            return
        }
        var folder = fileDialog.currentFolder
        var target = vmrApp.saveTarget(chosen, folder, dialogs.nameFilters)
        if (target.error !== undefined) {
            // The dialog comes back in the folder it showed, with the name typed.
            saveError.folder = folder
            saveError.name = ("" + chosen).split("/").pop()
            dialogs.showSaveError(target.error, true)
            return
        }
        // A file URL of its own: the dialog's typed answer has none, and the next opening would
        // start in the working folder.
        fileDialog.selectedFile = target.url
        dialogs.accepted([target.url])
    }
    function showSaveError(text, reopen) {
        saveError.text = text
        saveError.reopen = reopen
        saveError.open()
    }
    function reopenAfterError() {
        fileDialog.currentFolder = saveError.folder
        if (saveError.name !== "")
            fileDialog.selectedFile = saveError.folder + "/" + encodeURIComponent(saveError.name)
        fileDialog.open()
    }
    function saveFailed(url) {
        var path = ("" + url).replace(/^file:\/\//, "")
        showSaveError("Unable to save \"" + decodeURIComponent(path) + "\". Please choose another name or folder.", false)
    }

    // The platform's own save dialog enables "Save" only once a listed file is chosen or Return
    // ends the typing, and Return does not save: a typed name enables it at once, the click that
    // ends the typing hands the name over, and Return saves.
    function findItem(item, test, depth) {
        if (!item || depth > 40)
            return null
        if (test(item))
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findItem(item.children[i], test, depth + 1)
            if (found)
                return found
        }
        return null
    }
    function hookNameField() {
        var overlay = dialogs.Overlay.overlay
        var field = findItem(overlay, function(item) {
            return item.objectName === "fileNameTextField" && item.visible
        }, 0)
        if (!field || dialogs.hookedFields.indexOf(field) >= 0)
            return
        var popup = field
        while (popup.parent && popup.parent !== overlay)
            popup = popup.parent
        var accept = findItem(popup, function(item) {
            return item.text === fileDialog.acceptLabel && typeof item.clicked === "function"
        }, 0)
        if (!accept)
            return
        dialogs.hookedFields.push(field)
        field.textEdited.connect(function() { accept.enabled = field.text !== "" })
        // Return in the name saves as the button does, once the field has handed the name over
        // (it does so when the typing ends, just after this signal).
        field.accepted.connect(function() {
            if (field.text !== "" && accept.enabled)
                Qt.callLater(function() { accept.clicked() })
        })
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
        acceptLabel: dialogs.isSaveDialog ? "Save" : "Open"
        onVisibleChanged: if (visible && dialogs.isSaveDialog) Qt.callLater(dialogs.hookNameField)
        onCurrentFolderChanged: dialogs.rememberFolder(currentFolder)
        onAccepted: {
            if (dialogs.isSaveDialog)
                dialogs.acceptSave(selectedFile)
            else
                dialogs.accepted(dialogs.selectMultiple ? selectedFiles : [selectedFile])
        }
        onRejected: dialogs.rejected()
    }
    Dialog {
        id: saveError
        objectName: "saveErrorDialog"
        property alias text: saveErrorText.text
        property bool reopen: false
        property url folder: ""
        property string name: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: dialogs.title !== "" ? dialogs.title : "Save"
        standardButtons: Dialog.Ok
        Label {
            id: saveErrorText
            objectName: "saveErrorText"
            width: 360
            wrapMode: Text.WordWrap
        }
        // The dialog comes back in the folder the user was in, for another name.
        onClosed: if (reopen) dialogs.reopenAfterError()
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
