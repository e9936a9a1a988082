// The platform's file and folder dialogs behind one component: starts in the folder last used
// and remembers every folder change under folderPreference ("global.filedialog.dir" unless the
// user of the dialog keeps a folder of its own). A save dialog answers with the file the user
// named, typed or chosen, or says why it cannot be written and stays open for another name; it
// asks before a file that is there is replaced, and keeps the name while the user moves between
// folders. A view whose write then fails says so through saveFailed().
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
    // The save dialog's name field and its Save button, once found (a platform's own dialog has
    // none to find), and the name the field keeps while the user moves between folders: the one
    // proposed, typed, or taken from a file of the list.
    property var nameField: null
    property var saveButton: null
    property var fileList: null
    property string keptName: ""
    // Where the dialog comes back, and with which name, after a question or an error over it.
    property url returnFolder: ""
    property string returnName: ""
    // A dialog of files always says which kind it lists.
    readonly property var shownFilters: nameFilters.length > 0 ? nameFilters : ["All files (*)"]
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
        dialogs.keptName = ""
        // The platform's dialog opens in the folder of the file it is given, and takes a bare
        // name for a file of the program's working folder: the name goes into the start folder.
        if (("" + proposedFile) !== "") {
            fileDialog.selectedFile = (typeof vmrApp !== "undefined" && vmrApp !== null
                                       && typeof vmrApp.proposedFileIn === "function")
                    ? vmrApp.proposedFileIn(proposedFile, folder) : proposedFile
            dialogs.keptName = decodeURIComponent(("" + fileDialog.selectedFile).split("/").pop())
        }
        fileDialog.open()
    }

    // The typed name's file, or the reason shown over the dialog's window; a file that is there
    // is replaced only once the user says so.
    function acceptSave(chosen) {
        if (typeof vmrApp === "undefined" || vmrApp === null || typeof vmrApp.saveTarget !== "function") {
            dialogs.accepted([chosen])
            return
        }
        var folder = fileDialog.currentFolder
        // The name as the user left it: once the typing ends, the platform's dialog shows in
        // "File name" only the last part of what was typed ("missing/recovery.key" becomes
        // "recovery.key"), which would save beside the folder the user named.
        var typed = dialogs.nameField ? dialogs.keptName : ""
        var target = vmrApp.saveTarget(chosen, folder, dialogs.shownFilters, typed)
        // Whatever comes next, the dialog may come back in the folder it showed, with the name.
        dialogs.returnFolder = folder
        dialogs.returnName = typed !== "" ? typed : decodeURIComponent(("" + chosen).split("/").pop())
        if (target.error !== undefined) {
            dialogs.showSaveError(target.error, true)
            return
        }
        if (target.exists) {
            replaceQuestion.url = target.url
            replaceQuestion.open()
            return
        }
        dialogs.acceptTarget(target.url)
    }
    function acceptTarget(url) {
        // A file URL of its own: the dialog's typed answer has none, and the next opening would
        // start in the working folder.
        fileDialog.selectedFile = url
        dialogs.accepted([url])
    }
    function showSaveError(text, reopen) {
        saveError.text = text
        saveError.reopen = reopen
        saveError.open()
    }
    // The dialog again, in the folder the user was in, with the name given.
    function reopenForName() {
        fileDialog.currentFolder = dialogs.returnFolder
        dialogs.keptName = dialogs.returnName
        // A path typed is given back as typed (keepName puts it in "File name"), in the folder the
        // user was in: the platform's dialog is handed only its last part there, as it opens in
        // the folder of the file it is given, and a folder typed may not exist.
        var cut = dialogs.returnName.lastIndexOf("/")
        if (cut < dialogs.returnName.length - 1)
            fileDialog.selectedFile = vmrApp.typedFileIn(dialogs.returnName.substring(cut + 1), dialogs.returnFolder)
        fileDialog.currentFolder = dialogs.returnFolder
        fileDialog.open()
    }
    function saveFailed(url) {
        var path = ("" + url).replace(/^file:\/\//, "")
        showSaveError("Unable to save \"" + decodeURIComponent(path) + "\". Please choose another name or folder.", false)
    }

    // The platform's own save dialog enables "Save" only once a listed file is chosen or Return
    // ends the typing, and Return does not save: a typed name enables it at once, the click that
    // ends the typing hands the name over, and Return saves. It also empties "File name", or puts
    // a folder's name there, whenever the folder shown changes: the name is kept instead.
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
        if (!field)
            return
        var popup = field
        while (popup.parent && popup.parent !== overlay)
            popup = popup.parent
        var accept = findItem(popup, function(item) {
            return item.text === fileDialog.acceptLabel && typeof item.clicked === "function"
        }, 0)
        if (!accept)
            return
        dialogs.nameField = field
        dialogs.saveButton = accept
        dialogs.fileList = findItem(popup, function(item) { return item.objectName === "fileDialogListView" }, 0)
        if (dialogs.hookedFields.indexOf(field) < 0) {
            dialogs.hookedFields.push(field)
            field.textEdited.connect(function() {
                dialogs.keptName = field.text
                accept.enabled = field.text !== ""
            })
            // Return in the name saves as the button does, once the field has handed the name over
            // (it does so when the typing ends, just after this signal).
            field.accepted.connect(function() {
                if (field.text !== "" && accept.enabled)
                    Qt.callLater(function() { accept.clicked() })
            })
            var filters = findItem(popup, function(item) {
                return typeof item.textAt === "function" && item.displayText !== undefined
            }, 0)
            if (filters)
                filters.objectName = "nameFilterBox"
            // Names a test reads the dialog's state by, as the dialog's own parts have none.
            accept.objectName = "fileDialogAcceptButton"
            var pathBar = findItem(popup, function(item) {
                return item.upButton !== undefined && item.textField !== undefined
            }, 0)
            if (pathBar && pathBar.upButton && pathBar.textField) {
                pathBar.upButton.objectName = "folderUpButton"
                pathBar.textField.objectName = "folderPathField"
            }
        }
        // The field shows the name this opening proposes, not the one the last opening left.
        dialogs.keepName()
    }
    // The kept name back in "File name", handed to the dialog as typed, which enables "Save".
    function keepName() {
        var field = dialogs.nameField
        if (!field || !fileDialog.visible)
            return
        if (field.text !== dialogs.keptName)
            field.text = dialogs.keptName
        if (dialogs.keptName === "")
            return
        field.editingFinished()
        if (dialogs.saveButton)
            dialogs.saveButton.enabled = true
    }
    // A file of the list chosen with the mouse or the keys gives its name; a folder does not.
    function takeListedName(file) {
        var list = dialogs.fileList
        if (!dialogs.nameField || !list || !list.model || typeof list.model.indexOf !== "function")
            return
        var row = list.model.indexOf(file)
        if (row < 0 || list.model.get(row, "fileIsDir"))
            return
        dialogs.keptName = list.model.get(row, "fileName")
        if (dialogs.nameField.text !== dialogs.keptName)
            dialogs.nameField.text = dialogs.keptName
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
        nameFilters: dialogs.shownFilters
        fileMode: dialogs.isSaveDialog ? FileDialog.SaveFile
                                       : (dialogs.selectMultiple ? FileDialog.OpenFiles : FileDialog.OpenFile)
        acceptLabel: dialogs.isSaveDialog ? "Save" : "Open"
        // The program asks before a file is replaced, also for a name the platform's dialog never
        // sees (one that takes its extension from the filter): once, in one place.
        options: FileDialog.DontConfirmOverwrite
        onVisibleChanged: if (visible && dialogs.isSaveDialog) Qt.callLater(dialogs.hookNameField)
        onCurrentFolderChanged: {
            dialogs.rememberFolder(currentFolder)
            if (visible && dialogs.isSaveDialog)
                Qt.callLater(dialogs.keepName)
        }
        onSelectedFileChanged: if (visible && dialogs.isSaveDialog) dialogs.takeListedName(selectedFile)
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
        onClosed: if (reopen) dialogs.reopenForName()
    }
    // As the desktop's save dialogs do: a file that is there is replaced only when the user says
    // so; "Cancel" leaves it as it is and goes back to the dialog, with the name.
    Dialog {
        id: replaceQuestion
        objectName: "replaceDialog"
        property url url: ""
        property bool replacing: false
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: dialogs.title !== "" ? dialogs.title : "Save"
        onOpened: { replacing = false; keepButton.forceActiveFocus() }
        Label {
            objectName: "replaceText"
            width: 360
            wrapMode: Text.WordWrap
            text: {
                var path = decodeURIComponent(("" + replaceQuestion.url).replace(/^file:\/\//, ""))
                var cut = path.lastIndexOf("/")
                return "A file named \"" + path.substring(cut + 1) + "\" already exists in \""
                        + (cut > 0 ? path.substring(0, cut) : "/") + "\". Do you want to replace it?"
            }
        }
        footer: DialogButtonBox {
            Button {
                id: keepButton
                objectName: "keepFileButton"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "replaceFileButton"
                text: "Replace"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: replacing = true
        onClosed: {
            if (replacing)
                dialogs.acceptTarget(url)
            else
                dialogs.reopenForName()
        }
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
