// The preview of a mail: where it comes from with the mail's menu, its subject and date, the
// header rows, the remote-content bar, the body (scripts off, links handed to the desktop only
// for web and mail addresses), the find bar and the attachments.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import VMRCommon 1.0
import QtWebEngine

Item {
    id: view
    property var viewModel: null
    readonly property var data_: viewModel ? viewModel.assetData : null
    readonly property bool remoteBlocked: viewModel ? viewModel.allowRemoteMedia === 1 : false
    property bool remoteBarClosed: false
    property bool findBarOpen: false
    property bool attachmentsExpanded: false
    property int bodyLoads: 0
    property int findMatches: 0
    property bool finding: false
    // The attachment whose "Save" opened the dialog.
    property var savingAttachment: null

    function hasApp() { return typeof vmrApp !== "undefined" && vmrApp !== null }
    // The body comes through the "cid" handler by URL: a page handed over as text has a size limit.
    function loadBody() {
        if (!view.data_ || !view.viewModel)
            return
        view.bodyLoads += 1
        body.url = "cid:htmlsource?row=" + view.viewModel.rowid + "&load=" + view.bodyLoads
    }
    onData_Changed: loadBody()
    Component.onCompleted: loadBody()
    onViewModelChanged: { remoteBarClosed = false; findBarOpen = false; attachmentsExpanded = false }

    function openFindBar() {
        view.findBarOpen = true
        findField.forceActiveFocus()
    }
    function closeFindBar() {
        view.findBarOpen = false
        body.findText("")
        view.findMatches = 0
    }
    function find(backward) {
        if (findField.text === "")
            return
        view.finding = true
        body.findText(findField.text, backward ? WebEngineView.FindBackward : 0)
    }
    Shortcut {
        sequence: "Ctrl+F"
        onActivated: view.openFindBar()
    }

    DVFileDialog {
        id: saveDialog
        objectName: "saveDialog"
        isSaveDialog: true
        onAccepted: function(urls) {
            var saved = true
            if (view.savingAttachment)
                saved = view.savingAttachment.saveAttachment(urls[0])
            else if (view.data_)
                saved = view.data_.saveSource(urls[0])
            view.savingAttachment = null
            if (!saved)
                saveDialog.saveFailed(urls[0])
        }
        onRejected: view.savingAttachment = null
    }
    // The kind the dialog saves, as its filter shows it: a message is an e-mail file, an
    // attachment the kind its extension names.
    function saveFilters(name, attachment) {
        if (!attachment)
            return ["E-mail (*.eml)"]
        var dot = name.lastIndexOf(".")
        var extension = dot > 0 ? name.substring(dot + 1) : ""
        if (!/^[A-Za-z0-9_-]+$/.test(extension))
            return ["All files (*)"]
        return [extension.toUpperCase() + " file (*." + extension + ")", "All files (*)"]
    }
    function saveAs(name, attachment) {
        view.savingAttachment = attachment
        saveDialog.nameFilters = view.saveFilters(name, attachment)
        saveDialog.proposedFile = (typeof vmrApp !== "undefined" && vmrApp !== null)
                ? vmrApp.proposedSaveFile(name) : "file:" + encodeURIComponent(name)
        saveDialog.open()
    }

    Dialog {
        id: confirmOpen
        objectName: "confirmOpenDialog"
        property var attachment: null
        property string fileName: ""
        anchors.centerIn: parent
        modal: true
        title: "Open attachment"
        standardButtons: Dialog.Open | Dialog.Cancel
        Label {
            width: 360
            wrapMode: Text.WordWrap
            text: "\"" + confirmOpen.fileName + "\" is a file that can start a program. Open it only if you trust its sender. Open it anyway?"
        }
        onAccepted: if (attachment) attachment.openConfirmed(view.viewModel)
    }

    Dialog {
        id: openFailed
        objectName: "openFailedDialog"
        property string fileName: ""
        anchors.centerIn: parent
        modal: true
        title: "Open attachment"
        standardButtons: Dialog.Ok
        Label {
            objectName: "openFailedText"
            width: 360
            wrapMode: Text.WordWrap
            text: "No program on this computer opened \"" + openFailed.fileName
                  + "\". Use \"Save\" to keep the attachment and open it with a program of your choice."
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PreviewHeader {
            Layout.fillWidth: true
            preview: view.viewModel
            ToolButton {
                objectName: "mailMenuButton"
                icon.source: "qrc:/Common/Resources/settings_64.png"
                icon.width: 16
                icon.height: 16
                text: icon.source != "" ? "" : "\u2630"
                onClicked: mailMenu.popup()
                Menu {
                    id: mailMenu
                    objectName: "mailMenu"
                    MenuItem { text: "Find in Mail"; onTriggered: view.openFindBar() }
                    MenuItem { text: "Show Original"; onTriggered: if (view.data_) view.data_.showOriginal() }
                    MenuSeparator {}
                    MenuItem { text: "Open Externally"; onTriggered: if (view.data_) view.data_.openExternal("") }
                    Menu {
                        id: openWithMenu
                        objectName: "openWithMenu"
                        title: "Open With"
                        property bool filled: false
                        onAboutToShow: {
                            if (filled || !view.data_)
                                return
                            filled = true
                            const apps = view.data_.getMailApps()
                            for (let i = 0; i < apps.length; ++i) {
                                const parts = apps[i].split("|")
                                openWithMenu.addItem(appItem.createObject(openWithMenu, {text: parts[0], appId: parts[1]}))
                            }
                        }
                    }
                    MenuSeparator {}
                    MenuItem {
                        text: "Save As"
                        onTriggered: view.saveAs((view.viewModel ? view.viewModel.desc : "") + ".eml", null)
                    }
                }
                Component {
                    id: appItem
                    MenuItem {
                        property string appId: ""
                        onTriggered: if (view.data_) view.data_.openExternal(appId)
                    }
                }
            }
        }

        // Subject and date.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 4
            spacing: 6
            Image {
                objectName: "attachmentFlag"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                sourceSize.width: 16
                sourceSize.height: 16
                readonly property int flags: view.viewModel ? view.viewModel.flags : 0
                source: (flags & 4) ? "qrc:/Common/Resources/missing_attachment_64.png"
                                    : ((flags & 1) ? "qrc:/Common/Resources/attachment_blue_64.png" : "")
                visible: source != ""
            }
            Label {
                objectName: "subject"
                Layout.fillWidth: true
                text: view.viewModel ? view.viewModel.desc : ""
                font.bold: true
                elide: Text.ElideRight
                color: VMRColorTheme.windowText
            }
            Label {
                objectName: "date"
                text: view.viewModel && view.hasApp() ? vmrApp.getShortFormatDateTime(view.viewModel.date)
                                                      : (view.viewModel ? Qt.formatDateTime(view.viewModel.date, "yyyy-MM-dd hh:mm") : "")
                color: VMRColorTheme.dashLightText
            }
        }

        // Header rows.
        Repeater {
            model: view.data_ ? view.data_.recepients : null
            delegate: RowLayout {
                id: recipientRow
                required property var item
                property bool wrapped: false
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                spacing: 6
                Label {
                    Layout.preferredWidth: 80
                    Layout.alignment: Qt.AlignTop
                    horizontalAlignment: Text.AlignRight
                    text: recipientRow.item ? recipientRow.item.type + ": " : ""
                    font.bold: true
                    color: VMRColorTheme.windowText
                }
                Label {
                    id: addressText
                    objectName: "recipientText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: recipientRow.item ? recipientRow.item.desc : ""
                    elide: recipientRow.wrapped ? Text.ElideNone : Text.ElideRight
                    wrapMode: recipientRow.wrapped ? Text.Wrap : Text.NoWrap
                    maximumLineCount: recipientRow.wrapped ? 1000 : 1
                    color: VMRColorTheme.windowText
                }
                Button {
                    objectName: "moreButton"
                    Layout.alignment: Qt.AlignTop
                    flat: true
                    topPadding: 0
                    bottomPadding: 0
                    implicitHeight: addressText.font.pixelSize > 0 ? addressText.font.pixelSize + 6 : 18
                    visible: recipientRow.wrapped || addressText.truncated
                    text: recipientRow.wrapped ? "less" : "more"
                    onClicked: recipientRow.wrapped = !recipientRow.wrapped
                }
            }
        }

        // Remote content bar.
        Rectangle {
            objectName: "remoteBar"
            Layout.fillWidth: true
            Layout.margins: 6
            Layout.preferredHeight: remoteRow.implicitHeight + 8
            visible: view.remoteBlocked && !view.remoteBarClosed
            color: VMRColorTheme.folderRowSelected
            border.color: VMRColorTheme.border
            radius: 3
            RowLayout {
                id: remoteRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 4
                Label {
                    Layout.fillWidth: true
                    text: "Some remote content was blocked to protect your privacy."
                    wrapMode: Text.WordWrap
                    color: VMRColorTheme.windowText
                }
                Button {
                    objectName: "enableRemoteButton"
                    text: "enable"
                    onClicked: {
                        view.viewModel.allowRemoteMedia = 2
                        view.loadBody()
                    }
                }
                ToolButton {
                    objectName: "closeRemoteBar"
                    text: "\u2715"
                    onClicked: view.remoteBarClosed = true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: VMRColorTheme.border
        }

        WebEngineView {
            id: body
            objectName: "mailBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            profile: view.viewModel && view.viewModel.webEngineProfile ? view.viewModel.webEngineProfile : body.profile
            settings.javascriptEnabled: false
            settings.javascriptCanOpenWindows: false
            settings.localStorageEnabled: false
            settings.pluginsEnabled: false
            settings.localContentCanAccessRemoteUrls: false
            onContextMenuRequested: function(request) { request.accepted = true }
            onNavigationRequested: function(request) {
                if (request.navigationType === WebEngineNavigationRequest.TypedNavigation) {
                    request.accept()
                    return
                }
                request.reject()
                if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation && view.data_)
                    view.data_.openLink(request.url)
            }
            onNewWindowRequested: function(request) {
                if (view.data_)
                    view.data_.openLink(request.requestedUrl)
            }
            onFindTextFinished: function(result) {
                view.finding = false
                view.findMatches = result.numberOfMatches
            }
        }

        // Find bar.
        RowLayout {
            objectName: "findBar"
            Layout.fillWidth: true
            Layout.margins: 4
            visible: view.findBarOpen
            spacing: 6
            Label { text: "Find:"; color: VMRColorTheme.windowText }
            TextField {
                id: findField
                objectName: "findField"
                Layout.fillWidth: true
                onAccepted: view.find(false)
                Keys.onEscapePressed: view.closeFindBar()
            }
            Button { objectName: "findPrevious"; text: "Previous"; onClicked: view.find(true) }
            Button { objectName: "findNext"; text: "Next"; onClicked: view.find(false) }
            Label {
                objectName: "findResult"
                text: view.findMatches + " found"
                color: VMRColorTheme.windowText
            }
            BusyIndicator {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                running: view.finding
                visible: view.finding
            }
            ToolButton { objectName: "closeFindBar"; text: "\u2715"; onClicked: view.closeFindBar() }
        }

        // Attachments.
        ColumnLayout {
            objectName: "attachmentArea"
            readonly property int count: view.data_ && view.data_.attachments ? view.data_.attachments.count : 0
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 4
            visible: count > 0
            spacing: 2
            Rectangle { Layout.fillWidth: true; height: 1; color: VMRColorTheme.border }
            RowLayout {
                objectName: "attachmentHeader"
                Layout.fillWidth: true
                visible: parent.count > 1
                Image {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: "qrc:/Common/Resources/attachment_blue_64.png"
                }
                Label {
                    Layout.fillWidth: true
                    text: parent.parent.count + " attachments"
                    color: VMRColorTheme.windowText
                }
                Button {
                    objectName: "expandAttachments"
                    flat: true
                    text: view.attachmentsExpanded ? "Collapse \u2193" : "Expand \u2191"
                    onClicked: view.attachmentsExpanded = !view.attachmentsExpanded
                }
            }
            ListView {
                id: attachmentList
                objectName: "attachmentList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, view.height * 0.15)
                visible: parent.count === 1 || view.attachmentsExpanded
                clip: true
                model: view.data_ ? view.data_.attachments : null
                ScrollBar.vertical: ScrollBar {}
                delegate: RowLayout {
                    id: attachmentRow
                    required property var item
                    width: attachmentList.width
                    spacing: 6
                    Image {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        sourceSize.width: 16
                        sourceSize.height: 16
                        source: attachmentRow.item ? "image://iconforfile/" + attachmentRow.item.filename : ""
                    }
                    Label {
                        text: "[inline]"
                        visible: attachmentRow.item ? attachmentRow.item.isInline : false
                        color: VMRColorTheme.tagText
                    }
                    Label {
                        objectName: "attachmentName"
                        Layout.fillWidth: true
                        text: attachmentRow.item ? attachmentRow.item.name : ""
                        elide: Text.ElideMiddle
                        color: VMRColorTheme.windowText
                    }
                    Button {
                        objectName: "openAttachment"
                        text: "Open"
                        onClicked: attachmentRow.item.openAttachment(view.viewModel)
                    }
                    Button {
                        objectName: "saveAttachment"
                        text: "Save"
                        onClicked: view.saveAs(attachmentRow.item.filename, attachmentRow.item)
                    }
                    Connections {
                        target: attachmentRow.item
                        function onOpenRefused(filename) {
                            confirmOpen.attachment = attachmentRow.item
                            confirmOpen.fileName = filename
                            confirmOpen.open()
                        }
                        function onOpenFailed(filename) {
                            openFailed.fileName = filename
                            openFailed.open()
                        }
                    }
                }
            }
        }
    }
}
