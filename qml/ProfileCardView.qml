// One profile card: icons and name, the backup button with its progress bar, the source, status,
// schedule, clean-up and location rows, and the buttons of what can be done with the profile now.
// The commands go to the page's model with the card's agent and profile uids.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

Rectangle {
    id: card
    // One name per profile, so that a test can reach the buttons of a given card.
    objectName: item ? "profileCard:" + item.profileUid : "profileCard"
    property var item: null
    property var listModel: null

    readonly property var flags: item ? item.profileFlags : null
    readonly property var storeFlags: item ? item.backupStoreFlags : null
    readonly property bool archived: flags ? flags.checkBit(1) : false
    readonly property bool ready: item ? item.isProfileReady : false
    readonly property bool encrypted: storeFlags ? storeFlags.checkBit(0) : false
    readonly property bool showUnlock: item ? encrypted && !item.backupStoreKeyAvailable : false
    readonly property bool showBackup: item ? (item.profileType === 0 && !archived) || (flags && flags.checkBit(0)) : false
    readonly property bool running: item ? item.syncProgress < 1 : false
    readonly property bool showExportKey: item ? !showUnlock && item.backupStoreKeyAvailable : false
    readonly property bool showUSB: item && item.activeUSBs ? item.activeUSBs.count > 0 : false

    function command(name) {
        if (listModel && item)
            listModel[name](item.agentUid, item.profileUid)
    }

    implicitWidth: 640
    implicitHeight: body.implicitHeight + 24
    radius: VMRUIDefaults.cardRadius
    color: VMRColorTheme.dashContentBackground
    border.color: VMRColorTheme.shadowBorder
    Accessible.name: item ? item.profileName : ""
    Component.onCompleted: if (item) item.retainFor(card)

    ColumnLayout {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6
        enabled: card.ready
        opacity: card.archived || !card.ready ? 0.4 : 1.0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Image {
                objectName: "profileIcon"
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                source: card.archived ? "qrc:/Common/Resources/archived_profile_64.png"
                        : item && item.profileType === 0 && card.encrypted ? "qrc:/Common/Resources/active_profile_secured_64.png"
                        : item && item.profileType === 0 ? "qrc:/Common/Resources/active_profile_64.png"
                        : card.encrypted ? "qrc:/Common/Resources/passive_profile_secured_64.png"
                        : "qrc:/Common/Resources/passive_profile_64.png"
            }
            Image {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                visible: card.flags ? card.flags.checkBit(33) : false
                source: "qrc:/Common/Resources/remote_profile_64.png"
            }
            Image {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: item ? item.backupSourceIcon : ""
            }
            Text {
                objectName: "profileName"
                Layout.fillWidth: true
                text: item ? item.profileName : ""
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: VMRUIDefaults.headingFontSize
                color: VMRColorTheme.dashText
                elide: Text.ElideRight
            }
            Text {
                objectName: "profileStatus"
                text: item ? item.profileStatus : ""
                textFormat: Text.PlainText
                color: VMRColorTheme.dashLightText
            }
            Button {
                objectName: "backupButton"
                visible: card.showBackup
                icon.source: card.running ? "qrc:/Common/Resources/stop_progress_64.png" : "qrc:/Common/Resources/backup_now_64.png"
                text: card.running ? "Stop" : "Backup Now"
                onClicked: card.command(card.running ? "handleBackupStop" : "handleBackupNow")
            }
        }

        Rectangle {
            objectName: "progressTrack"
            Layout.fillWidth: true
            height: 5
            color: Qt.lighter(item ? item.backupSourceColor : "Blue", 1.6)
            Rectangle {
                objectName: "progressFill"
                height: parent.height
                width: parent.width * Math.max(0, Math.min(1, item ? item.syncProgress : 1))
                color: item ? item.backupSourceColor : "Blue"
            }
        }
        // What the running backup has done, in the engine's words.
        Text {
            objectName: "progressText"
            Layout.fillWidth: true
            visible: card.running && text !== ""
            text: item ? item.syncProgressText : ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: VMRColorTheme.dashLightText
            font.pixelSize: VMRUIDefaults.smallFontSize
        }

        component IconRow: RowLayout {
            property alias icon: rowIcon.source
            property alias text: rowText.text
            Layout.fillWidth: true
            spacing: 6
            Image {
                id: rowIcon
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignTop
                visible: source != ""
            }
            Text {
                id: rowText
                Layout.fillWidth: true
                // Wrapped text asks for the height of its current width, not of the width it had
                // before the card was laid out.
                Layout.preferredHeight: contentHeight
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: VMRColorTheme.dashText
            }
        }

        Text {
            objectName: "profileDesc"
            Layout.fillWidth: true
            text: item ? item.profileDesc : ""
            // The card's own markup around the escaped source text; nothing in it is fetched.
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            color: VMRColorTheme.dashText
        }
        IconRow {
            objectName: "backupStatus"
            icon: item ? item.backupStatusIcon : ""
            text: item ? item.backupStatusDesc : ""
        }
        IconRow {
            objectName: "schedule"
            visible: !card.archived
            icon: "qrc:/Common/Resources/recurring_64.png"
            text: item ? item.scheduleDescLong : ""
        }
        IconRow {
            objectName: "cleanup"
            visible: item ? item.sourceCleanupDesc !== "" : false
            icon: "qrc:/Common/Resources/trash_green_64.png"
            text: item ? item.sourceCleanupDesc : ""
        }
        Text {
            text: "Backup is saved at following locations:"
            color: VMRColorTheme.dashLightText
        }
        Repeater {
            objectName: "locationGroups"
            model: item ? item.locationInfoList : null
            delegate: ColumnLayout {
                property var group: model.item
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: group ? group.desc : ""
                    textFormat: Text.PlainText
                    font.bold: true
                    color: VMRColorTheme.dashText
                }
                Repeater {
                    model: group
                    delegate: RowLayout {
                        property var row: model.item
                        Layout.fillWidth: true
                        Image {
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                            visible: row && row.icon !== ""
                            source: row ? row.icon : ""
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row ? row.desc : ""
                            textFormat: Text.StyledText
                            elide: Text.ElideMiddle
                            color: VMRColorTheme.dashText
                        }
                    }
                }
            }
        }

        Flow {
            objectName: "buttons"
            Layout.fillWidth: true
            spacing: 6
            Button { objectName: "logButton"; text: "Log"; onClicked: card.command("handleLogClicked") }
            Button { objectName: "settingsButton"; text: "Settings"; onClicked: card.command("handleSettingsClicked") }
            Button { objectName: "deleteButton"; text: "Delete"; onClicked: card.command("handleDelete") }
            Button {
                objectName: "resolveButton"
                text: "Resolve Uncached"
                visible: item ? item.hasUncachedAssets : false
                onClicked: card.command("handleResolveUncached")
            }
            Button {
                id: usbButton
                objectName: "usbButton"
                text: "Copy to USB"
                visible: card.showUSB
                onClicked: {
                    if (item.activeUSBs.count === 1)
                        card.listModel.handleUSBCopy(item.activeUSBs.getObjectAtIndex(0).value)
                    else
                        usbMenu.popup()
                }
                Menu {
                    id: usbMenu
                    Repeater {
                        model: item ? item.activeUSBs : null
                        delegate: MenuItem {
                            text: model.item ? model.item.label : ""
                            onTriggered: card.listModel.handleUSBCopy(model.item.value)
                        }
                    }
                }
            }
            Button {
                objectName: "exportKeyButton"
                text: "Export Key"
                visible: card.showExportKey
                onClicked: keyDialog.open()
            }
            Button {
                objectName: "viewDataButton"
                text: "View Data"
                visible: !card.showUnlock
                onClicked: card.command("handleProfileDoubleClicked")
            }
            Button {
                objectName: "exportDataButton"
                text: "Export Data"
                visible: !card.showUnlock
                onClicked: card.command("handleRetrieve")
            }
            Button {
                objectName: "unlockButton"
                text: "Unlock"
                visible: card.showUnlock
                onClicked: card.command("handleUnlock")
            }
        }
    }

    DVFileDialog {
        id: keyDialog
        title: "Save As"
        nameFilters: ["Velmoor Profile Key (*.key)"]
        isSaveDialog: true
        proposedFile: "Velmoor Profile Key.key"
        onAccepted: function(urls) {
            if (card.listModel && item)
                card.listModel.handleExportKey(item.agentUid, item.profileUid, urls[0])
        }
    }
}
