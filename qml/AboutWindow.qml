// The about window: the product, its version and, as far as the build names them, its description,
// privacy policy, support address and legal notice. A text or link the build left empty is left out.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import VMRCommon 1.0

Window {
    id: window
    property string version: ""
    property string description: ""
    property string privacyPolicyUrl: ""
    property string supportEmail: ""
    property string legalNotice: ""

    title: "About"
    width: 450
    height: 200
    minimumWidth: 450
    maximumWidth: 450
    minimumHeight: 200
    maximumHeight: 200
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: VMRColorTheme.window

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 15
            spacing: 15

            Image {
                Layout.alignment: Qt.AlignTop
                source: "qrc:/AppCommon/Resources/ProductLogo.svg"
                sourceSize.width: 64
                sourceSize.height: 64
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Image {
                    source: "qrc:/AppCommon/Resources/NameArt.svg"
                    sourceSize.height: 35
                    Layout.preferredHeight: 35
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                }
                Text {
                    objectName: "version"
                    text: "Version " + window.version
                    color: VMRColorTheme.windowText
                }
                Text {
                    objectName: "description"
                    visible: window.description !== ""
                    text: window.description
                    wrapMode: Text.WordWrap
                    color: VMRColorTheme.windowText
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            color: "#f3f3f3"
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "privacyPolicy"
                        visible: window.privacyPolicyUrl !== ""
                        flat: true
                        text: "Privacy Policy"
                        onClicked: Qt.openUrlExternally(window.privacyPolicyUrl)
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "support"
                        visible: window.supportEmail !== ""
                        flat: true
                        text: window.supportEmail
                        onClicked: Qt.openUrlExternally("mailto:" + window.supportEmail)
                    }
                }
                Text {
                    objectName: "legalNotice"
                    visible: window.legalNotice !== ""
                    text: window.legalNotice
                    font.pixelSize: VMRUIDefaults.smallFontSize - 2
                    color: VMRColorTheme.dashLightText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.bottomMargin: 6
                }
            }
        }
    }
}
