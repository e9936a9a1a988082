// The update window: the offer, then the download's progress or its error, with links to the
// release notes and the support address.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import VMRCommon 1.0

ApplicationWindow {
    id: window
    property var windowModel: null
    readonly property var shown: windowModel ? windowModel
                                             : ({ "progress": -1, "actionLabel": "", "actionInfo": "",
                                                  "progressMessage": "", "failed": false,
                                                  "releaseNotesUrl": "", "supportEmail": "" })

    title: "Velmoor"
    width: 450
    height: 170
    minimumWidth: 450
    maximumWidth: 450
    minimumHeight: 170
    maximumHeight: 170
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    visible: true

    onClosing: {
        var model = windowModel
        windowModel = null
        if (model)
            model.handleWindowClosed()
    }

    Connections {
        target: window.windowModel
        function onInstallerLaunched() { window.close() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 10
            spacing: 10

            Image {
                source: "qrc:/AppCommon/Resources/ProductLogo.svg"
                sourceSize.width: 64
                sourceSize.height: 64
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                objectName: "offer"
                visible: window.shown.progress === -1
                Layout.fillWidth: true
                Text {
                    text: "Update is available for Velmoor"
                    font.bold: true
                }
                Text {
                    text: window.shown.actionInfo
                    textFormat: Text.RichText
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                RowLayout {
                    Button {
                        objectName: "updateButton"
                        text: window.shown.actionLabel
                        highlighted: true
                        Layout.preferredWidth: 110
                        onClicked: if (window.windowModel) window.windowModel.handleDoUpgrade()
                    }
                    Button {
                        text: "Close"
                        Layout.preferredWidth: 110
                        onClicked: window.close()
                    }
                }
            }
            ColumnLayout {
                objectName: "progress"
                visible: window.shown.progress !== -1
                Layout.fillWidth: true
                Text {
                    objectName: "progressMessage"
                    text: window.shown.progressMessage
                    font.bold: true
                    color: window.shown.failed ? VMRColorTheme.errorText : VMRColorTheme.windowText
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                ProgressBar {
                    visible: !window.shown.failed
                    from: 0
                    to: 1
                    value: window.shown.progress / 1000
                    Layout.fillWidth: true
                }
                Button {
                    text: "Close"
                    visible: window.shown.failed
                    Layout.preferredWidth: 110
                    onClicked: window.close()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            color: "#f3f3f3"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                Button {
                    flat: true
                    text: "Release Notes"
                    enabled: window.shown.releaseNotesUrl !== ""
                    onClicked: Qt.openUrlExternally(window.shown.releaseNotesUrl)
                }
                Item { Layout.fillWidth: true }
                Button {
                    flat: true
                    text: "<b>Support:</b> " + window.shown.supportEmail
                    enabled: window.shown.supportEmail !== ""
                    onClicked: Qt.openUrlExternally("mailto:" + window.shown.supportEmail)
                }
            }
        }
    }
}
