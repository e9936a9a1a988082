// The page "Storage Spaces": one card per FTP or cloud space with its state, "Authenticate" for a
// space whose sign-in failed and "Delete" for a space no profile uses; with none, an invitation to
// add one.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: page
    objectName: "storageSpaces"
    implicitWidth: 900
    implicitHeight: 702

    readonly property var spaces: viewModel ? viewModel.spaceList : null
    readonly property bool empty: !spaces || spaces.count === 0

    Rectangle {
        anchors.fill: parent
        color: VMRColorTheme.contentBackground
    }

    // A server that stops or comes back shows in its space's status while the page is looked at.
    Timer {
        objectName: "spaceCheckTimer"
        interval: 15000
        repeat: true
        triggeredOnStart: true
        running: page.visible && !!page.viewModel
        onTriggered: page.viewModel.checkSpaces()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 10
        spacing: 10

        RowLayout {
            Layout.leftMargin: 15
            Layout.rightMargin: 15
            Text {
                text: "Storage Spaces"
                font.bold: true
                font.pixelSize: VMRUIDefaults.sectionFontSize
                color: VMRColorTheme.dashText
            }
            Item { Layout.fillWidth: true }
            Image {
                source: "qrc:/AppCommon/Resources/NameArt.svg"
                sourceSize.width: 128
                fillMode: Image.PreserveAspectFit
            }
        }

        Ribbon {
            Layout.fillWidth: true
            Layout.leftMargin: 15
            Layout.rightMargin: 15
            RibbonButton {
                objectName: "spacesBackButton"
                image: "qrc:/Common/Resources/back_64.png"
                toolTip: "Back"
                onClicked: page.viewModel.handleBackClicked()
            }
            RibbonButton {
                objectName: "addSpaceButton"
                image: "qrc:/Common/Resources/space_64.png"
                label: "Add New Space"
                onClicked: page.viewModel.handleNewSpaceClick()
            }
        }

        ColumnLayout {
            objectName: "noSpaces"
            visible: page.empty
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            spacing: 12
            Image {
                source: "qrc:/Common/Resources/add_agent_512.png"
                sourceSize.width: 256
                sourceSize.height: 256
                Layout.preferredWidth: 256
                Layout.preferredHeight: 256
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                text: "No cloud space found"
                font.bold: true
                font.capitalization: Font.AllUppercase
                color: VMRColorTheme.dashText
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                text: "Click add new space to create a new cloud space for backup storage."
                color: VMRColorTheme.dashLightText
                Layout.alignment: Qt.AlignHCenter
            }
        }

        ListView {
            id: cards
            objectName: "spaceCards"
            visible: !page.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 15
            Layout.rightMargin: 15
            spacing: 10
            clip: true
            model: page.spaces
            ScrollBar.vertical: ScrollBar { policy: cards.contentHeight > cards.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: Rectangle {
                id: card
                property var entry: model.item
                width: cards.width - 14
                height: cardRow.implicitHeight + 20
                radius: VMRUIDefaults.cardRadius
                color: VMRColorTheme.dashContentBackground
                border.color: VMRColorTheme.shadowBorder

                RowLayout {
                    id: cardRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    Image {
                        source: card.entry ? card.entry.icon : ""
                        sourceSize.width: 32
                        sourceSize.height: 32
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            objectName: "spaceName"
                            Layout.fillWidth: true
                            text: card.entry ? card.entry.desc : ""
                            textFormat: Text.PlainText
                            font.bold: true
                            elide: Text.ElideRight
                            color: VMRColorTheme.dashText
                        }
                        Repeater {
                            objectName: "statusRows"
                            model: card.entry ? card.entry.infoList : null
                            delegate: RowLayout {
                                spacing: 6
                                Image {
                                    source: model.item ? model.item.icon : ""
                                    sourceSize.width: 16
                                    sourceSize.height: 16
                                    Layout.preferredWidth: 16
                                    Layout.preferredHeight: 16
                                }
                                Text {
                                    text: model.item ? model.item.desc : ""
                                    textFormat: Text.PlainText
                                    color: VMRColorTheme.dashLightText
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "authenticateButton"
                        visible: card.entry ? card.entry.needsReauth : false
                        text: "Authenticate"
                        icon.source: "qrc:/Common/Resources/info_orange_64.png"
                        onClicked: page.viewModel.handleSpaceReauth(card.entry.spaceuid)
                    }
                    Button {
                        objectName: "deleteButton"
                        visible: card.entry ? card.entry.allowDelete : false
                        text: "Delete"
                        icon.source: "qrc:/Common/Resources/trash_red_64.png"
                        onClicked: page.viewModel.handleSpaceDelete(card.entry.spaceuid)
                    }
                }
            }
        }
    }
}
