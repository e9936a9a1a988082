// The settings of one backup profile: name, storage, security, schedule, USB auto-snapshots and
// the automatic clean-up of a server source. Nothing is written before "Save"; the model's pop-up
// shows its messages, progress and sub-views over the page.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: view
    objectName: "profileSettingsView"
    implicitWidth: 760
    implicitHeight: 640

    readonly property var dayNames: ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"]
    readonly property bool archived: view.viewModel.profileFlags ? view.viewModel.profileFlags.checkBit(1) : false
    readonly property bool hasSchedule: view.viewModel.backupSchedule !== -1
    // Locale.firstDayOfWeek counts Sunday as 0, like the day mask's bits.
    property int firstDayOfWeek: Qt.locale().firstDayOfWeek
    readonly property int storageCount: view.viewModel.locationInfoList ? view.viewModel.locationInfoList.count : 0

    ProfileScheduleRules { id: rules }
    function dayBit(position) {
        return rules.dayBit(position, view.firstDayOfWeek)
    }
    function shortDate(moment) {
        if (typeof vmrApp !== "undefined" && vmrApp !== null)
            return vmrApp.getShortFormatDate(moment)
        return Qt.formatDate(moment, Qt.locale(), Locale.ShortFormat)
    }

    function joinedPath(base, sub) {
        if (base === "" || base.charAt(base.length - 1) === "/")
            return base + sub
        return base + "/" + sub
    }

    Connections {
        target: view.viewModel
        function onSelectLocationFolder(spaceuid, rootFolder, initialPath) {
            if (spaceuid === "") {
                locationDialog.open()
                return
            }
            locationPickerLoader.active = true
            var picker = locationPickerLoader.item
            picker.spaceuid = spaceuid
            picker.rootFolder = rootFolder
            picker.initialPath = view.joinedPath(rootFolder ? rootFolder.pathDesc : "", initialPath)
            picker.open()
        }
    }

    Menu {
        id: storageMenu
        objectName: "storageMenu"
        width: 400
        Repeater {
            model: view.viewModel.availableSpaces
            delegate: MenuItem {
                required property int index
                required property var item
                text: item ? item.desc : ""
                icon.source: item ? item.icon : ""
                onTriggered: view.viewModel.handleSpaceAddition(index)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: "Add New Cloud Space"
            icon.source: "qrc:/Common/Resources/add_64.png"
            onTriggered: view.viewModel.handleAddNewSpace()
        }
    }

    DVFileDialog {
        id: locationDialog
        objectName: "locationDialog"
        title: "Please select the desired backup location."
        selectFolder: true
        // Where backups go is rarely where their sources lie: the dialog keeps a folder of its own.
        folderPreference: "global.filedialog.backupdir"
        onAccepted: function(urls) {
            if (urls.length > 0)
                view.viewModel.handleLocalFolderSelection(urls[0])
        }
    }

    Loader {
        id: locationPickerLoader
        active: false
        sourceComponent: Component {
            DVFolderSelectView {
                id: locationPicker
                objectName: "locationPicker"
                parent: view
                property string spaceuid: ""
                onFolderAccepted: function(folder) { view.viewModel.handleCloudFolderSelection(locationPicker.spaceuid, folder) }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 8

                // 1. Name
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    spacing: 10
                    Image {
                        source: view.viewModel.backupSourceIcon
                        sourceSize.width: 32
                        sourceSize.height: 32
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                    }
                    Label { text: "Backup Profile Name :"; font.bold: true }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "serverSettings"
                        visible: view.hasSchedule && view.viewModel.canEditServerSettings
                        flat: true
                        text: "Server Settings"
                        icon.source: "qrc:/Common/Resources/other_email_64.png"
                        onClicked: view.viewModel.handleServerSettings()
                    }
                }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: view.viewModel.profileName
                    enabled: view.viewModel.canEditName
                    onTextEdited: view.viewModel.handleNameChange(text)
                }

                // 2. Storage
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 8
                    Label { text: "Storage Locations:"; font.bold: true }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "addStorage"
                        visible: view.viewModel.canEditStorage
                        flat: true
                        text: view.viewModel.canAddMirror && view.storageCount > 0 ? "Add Mirror" : "Choose a Space"
                        icon.source: "qrc:/Common/Resources/add_64.png"
                        onClicked: storageMenu.popup()
                    }
                }
                Label {
                    objectName: "noStorage"
                    visible: view.storageCount === 0
                    Layout.leftMargin: 28
                    text: "Click 'Choose a Space' to select a storage location for backup archive."
                }
                Repeater {
                    objectName: "storageGroups"
                    model: view.viewModel.locationInfoList
                    delegate: RowLayout {
                        id: storageEntry
                        required property int index
                        required property var item
                        property var group: item
                        Layout.fillWidth: true
                        Layout.leftMargin: 28
                        Layout.rightMargin: 16
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { text: storageEntry.group ? storageEntry.group.desc : ""; font.bold: true }
                            Repeater {
                                model: storageEntry.group
                                delegate: RowLayout {
                                    property var row: model.item
                                    Image {
                                        visible: row && row.icon !== ""
                                        source: row ? row.icon : ""
                                        Layout.preferredWidth: 16
                                        Layout.preferredHeight: 16
                                    }
                                    Label { text: row ? row.desc : ""; textFormat: Text.StyledText }
                                }
                            }
                        }
                        Button {
                            objectName: "storageSettings"
                            display: AbstractButton.IconOnly
                            Layout.preferredWidth: 36
                            visible: view.viewModel.canEditStorage && view.viewModel.canAddMirror
                            flat: true
                            icon.source: "qrc:/Common/Resources/settings_64.png"
                            // With the Alt key held the page opens in relocate mode.
                            onClicked: view.viewModel.handleSpaceSettings(storageEntry.index)
                        }
                        Button {
                            objectName: "storageRemove"
                            display: AbstractButton.IconOnly
                            Layout.preferredWidth: 36
                            visible: view.viewModel.canEditStorage && view.viewModel.canAddMirror && view.storageCount > 1
                            flat: true
                            icon.source: "qrc:/Common/Resources/trash_red_64.png"
                            onClicked: view.viewModel.handleSpaceRemoval(storageEntry.index)
                        }
                    }
                }

                // 4. Security
                RowLayout {
                    Layout.leftMargin: 16
                    Layout.topMargin: 8
                    Image {
                        source: "qrc:/Common/Resources/shield_green_64.png"
                        sourceSize.width: 20
                        sourceSize.height: 20
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                    }
                    Label { text: "Security Settings:"; font.bold: true }
                }
                RowLayout {
                    Layout.leftMargin: 28
                    RadioButton {
                        objectName: "secured"
                        text: "Secured [Encrypted]"
                        enabled: view.viewModel.isNewProfile
                        checked: view.viewModel.securityMode === 1
                        onClicked: view.viewModel.securityMode = 1
                    }
                    RadioButton {
                        objectName: "unsecured"
                        text: "Un-Secured"
                        enabled: view.viewModel.isNewProfile
                        checked: view.viewModel.securityMode === 0
                        onClicked: view.viewModel.securityMode = 0
                    }
                }
                Label {
                    Layout.leftMargin: 28
                    text: view.viewModel.securityMode === 1
                          ? "Your Backup Archive is encrypted, and will only open on this machine without the archive key."
                          : "Your Backup Archive is open, and can be read on any machine with Velmoor."
                }

                // 5. Schedule
                ColumnLayout {
                    objectName: "scheduleSection"
                    visible: view.hasSchedule && !view.archived
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.leftMargin: 16
                        Layout.topMargin: 8
                        Image {
                            source: "qrc:/Common/Resources/clock_orange_64.png"
                            sourceSize.width: 20
                            sourceSize.height: 20
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                        }
                        Label { text: "Backup Schedule:"; font.bold: true }
                    }
                    RowLayout {
                        Layout.leftMargin: 28
                        RadioButton {
                            objectName: "scheduleAutomatic"
                            text: "Automatic [Recommended]"
                            checked: view.viewModel.backupSchedule === 0
                            onClicked: view.viewModel.backupSchedule = 0
                        }
                        RadioButton {
                            objectName: "scheduleManual"
                            text: "Manual"
                            checked: view.viewModel.backupSchedule === 1
                            onClicked: view.viewModel.backupSchedule = 1
                        }
                        RadioButton {
                            objectName: "scheduleRecurring"
                            text: "Recurring"
                            checked: view.viewModel.backupSchedule === 2
                            onClicked: view.viewModel.backupSchedule = 2
                        }
                    }
                    Label {
                        Layout.leftMargin: 28
                        visible: view.viewModel.backupSchedule !== 2
                        text: view.viewModel.backupSchedule === 1
                              ? "Backup is performed only when you click the Backup Now button on the profile."
                              : "Backup is performed automatically whenever there are new items available in the source."
                    }
                    RowLayout {
                        objectName: "recurringRow"
                        Layout.leftMargin: 28
                        visible: view.viewModel.backupSchedule === 2
                        spacing: 6
                        Label { text: "Backup is performed" }
                        ComboBox {
                            objectName: "recurringMode"
                            model: ["on Interval", "Daily", "Weekly"]
                            currentIndex: view.viewModel.recurringMode
                            onActivated: function(index) { view.viewModel.recurringMode = index }
                        }
                        // Interval
                        Label { visible: view.viewModel.recurringMode === 0; text: "of every " }
                        SpinBox {
                            id: intervalHours
                            objectName: "intervalHours"
                            visible: view.viewModel.recurringMode === 0
                            from: 0
                            to: 23
                            editable: true
                            value: Math.floor(view.viewModel.scheduleInterval / 60)
                            onValueModified: view.viewModel.scheduleInterval = intervalHours.value * 60 + intervalMinutes.value
                        }
                        Label { visible: view.viewModel.recurringMode === 0; text: "Hours and " }
                        SpinBox {
                            id: intervalMinutes
                            objectName: "intervalMinutes"
                            visible: view.viewModel.recurringMode === 0
                            from: 0
                            to: 59
                            editable: true
                            value: view.viewModel.scheduleInterval % 60
                            onValueModified: view.viewModel.scheduleInterval = intervalHours.value * 60 + intervalMinutes.value
                        }
                        Label { visible: view.viewModel.recurringMode === 0; text: "Minutes." }
                    }
                    RowLayout {
                        objectName: "timeRow"
                        Layout.leftMargin: 28
                        visible: view.viewModel.backupSchedule === 2 && view.viewModel.recurringMode !== 0
                        spacing: 6
                        // Weekly
                        Label { visible: view.viewModel.recurringMode === 2; text: "on " }
                        Repeater {
                            model: view.viewModel.recurringMode === 2 ? 7 : 0
                            delegate: Button {
                                required property int index
                                readonly property int bit: view.dayBit(index)
                                objectName: "day_" + bit
                                text: view.dayNames[bit]
                                implicitWidth: 36
                                highlighted: (view.viewModel.scheduleDays & (1 << bit)) !== 0
                                onClicked: view.viewModel.scheduleDays = view.viewModel.scheduleDays ^ (1 << bit)
                            }
                        }
                        // Daily and weekly
                        Label { visible: view.viewModel.recurringMode !== 0; text: "at " }
                        TextField {
                            id: timeField
                            objectName: "timeField"
                            visible: view.viewModel.recurringMode !== 0
                            inputMask: "00 : 00"
                            implicitWidth: 80
                            text: rules.timeText(view.viewModel.scheduleTime)
                            onEditingFinished: {
                                var time = rules.completedTime(text, cursorPosition, view.viewModel.scheduleTime)
                                if (time !== view.viewModel.scheduleTime)
                                    view.viewModel.scheduleTime = time
                                else
                                    text = rules.timeText(view.viewModel.scheduleTime)
                            }
                        }
                        Button {
                            objectName: "amButton"
                            visible: view.viewModel.recurringMode !== 0
                            text: "AM"
                            implicitWidth: 44
                            highlighted: !rules.isAfternoon(view.viewModel.scheduleTime)
                            onClicked: view.viewModel.scheduleTime = rules.amTime(view.viewModel.scheduleTime)
                        }
                        Button {
                            objectName: "pmButton"
                            visible: view.viewModel.recurringMode !== 0
                            text: "PM"
                            implicitWidth: 44
                            highlighted: rules.isAfternoon(view.viewModel.scheduleTime)
                            onClicked: view.viewModel.scheduleTime = rules.pmTime(view.viewModel.scheduleTime)
                        }
                    }
                }

                // 6. USB auto-snapshot
                ColumnLayout {
                    objectName: "usbSection"
                    visible: view.hasSchedule
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.leftMargin: 16
                        Layout.topMargin: 8
                        Image {
                            source: "qrc:/Common/Resources/usb_auto_copy_64.png"
                            sourceSize.width: 20
                            sourceSize.height: 20
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                        }
                        Label { text: "USB Auto-Snapshot:"; font.bold: true }
                        Button {
                            objectName: "addUSBDrive"
                            text: "Add USB drive"
                            icon.source: "qrc:/Common/Resources/add_64.png"
                            onClicked: view.viewModel.handleAddUSBDrive()
                        }
                    }
                    Label {
                        Layout.leftMargin: 28
                        visible: view.viewModel.autoUSBConfigList.count === 0
                        text: "Click 'Add USB drive' to configure automatic profile snapshot to external USB drive on insert."
                    }
                    Repeater {
                        model: view.viewModel.autoUSBConfigList
                        delegate: RowLayout {
                            property var row: model.item
                            Layout.leftMargin: 28
                            Label { text: row ? row.usbLabel : ""; Layout.preferredWidth: 200; elide: Text.ElideRight }
                            CheckBox {
                                text: "Start auto copy"
                                checked: row ? row.autoStartCopy : false
                                onToggled: if (row) row.autoStartCopy = checked
                            }
                            Button {
                                icon.source: "qrc:/Common/Resources/trash_red_64.png"
                                flat: true
                                onClicked: view.viewModel.handleAutoUSBConfigRemoval(row)
                            }
                        }
                    }
                }

                // 7. Source clean-up
                ColumnLayout {
                    objectName: "cleanupSection"
                    visible: view.viewModel.autoSourceCleanupMode !== -1
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.leftMargin: 16
                        Layout.topMargin: 8
                        Image {
                            source: "qrc:/Common/Resources/trash_green_64.png"
                            sourceSize.width: 20
                            sourceSize.height: 20
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                        }
                        Label { text: "Automatic Source Cleanup:"; font.bold: true }
                    }
                    RowLayout {
                        Layout.leftMargin: 28
                        RadioButton {
                            objectName: "cleanupNone"
                            text: "None [Recommended]"
                            checked: view.viewModel.autoSourceCleanupMode === 0
                            onClicked: view.viewModel.autoSourceCleanupMode = 0
                        }
                        RadioButton {
                            objectName: "cleanupDays"
                            text: "Older than (By day)"
                            checked: view.viewModel.autoSourceCleanupMode === 1
                            onClicked: view.viewModel.autoSourceCleanupMode = 1
                        }
                        RadioButton {
                            objectName: "cleanupDate"
                            text: "Older than (absolute date)"
                            checked: view.viewModel.autoSourceCleanupMode === 2
                            onClicked: view.viewModel.autoSourceCleanupMode = 2
                        }
                    }
                    RowLayout {
                        Layout.leftMargin: 28
                        visible: view.viewModel.autoSourceCleanupMode === 1
                        Label { text: "Items will be deleted from source if older than given days from today:" }
                        TextField {
                            objectName: "cleanupDayField"
                            implicitWidth: 80
                            validator: IntValidator { bottom: 0; top: 99999 }
                            text: "" + view.viewModel.sourceCleanupDay
                            onEditingFinished: if (text !== "") view.viewModel.sourceCleanupDay = parseInt(text, 10)
                        }
                    }
                    RowLayout {
                        Layout.leftMargin: 28
                        visible: view.viewModel.autoSourceCleanupMode === 2
                        Label { text: "Items will be deleted from source if older than given date:" }
                        TextField {
                            objectName: "cleanupDateField"
                            implicitWidth: 120
                            readOnly: true
                            text: view.shortDate(view.viewModel.sourceCleanupDate)
                        }
                        Button {
                            objectName: "calendarButton"
                            icon.source: "qrc:/Common/Resources/calendar_64.png"
                            flat: true
                            onClicked: {
                                calendar.resetTo(view.viewModel.sourceCleanupDate)
                                calendarPopup.open()
                            }
                            Popup {
                                id: calendarPopup
                                y: parent.height
                                padding: 0
                                DVCalendar {
                                    id: calendar
                                    onClicked: function(date) {
                                        view.viewModel.sourceCleanupDate = date
                                        calendarPopup.close()
                                    }
                                }
                            }
                        }
                    }
                    Label {
                        Layout.leftMargin: 28
                        visible: view.viewModel.autoSourceCleanupMode === 0
                        text: "No source cleanup is performed. You should manually delete desired item from backup source."
                    }
                }
                Item { Layout.preferredHeight: 8 }
            }
        }

        // 8. Buttons
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Button {
                objectName: "folderSelection"
                visible: view.viewModel.showFolderSelection
                flat: true
                text: "Modify Folder Selection"
                // With the Alt key held the backup is reset instead.
                MouseArea {
                    anchors.fill: parent
                    onClicked: function(mouse) {
                        if (mouse.modifiers & Qt.AltModifier)
                            view.viewModel.handleResetBackup()
                        else
                            view.viewModel.handleFolderSelection()
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "saveButton"
                text: "Save"
                highlighted: true
                onClicked: view.viewModel.handleDone()
            }
        }
    }

    // 9. The model's pop-up over the page.
    DVPopupWrapper {
        objectName: "popupWrapper"
        anchors.fill: parent
        viewModel: view.viewModel.popupModel
    }
}
