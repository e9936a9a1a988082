// What the contact and event previews share: the header row, a picture beside three lines of
// text, and one block per section that has rows (its icon, title, then label and value lines).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

Item {
    id: view
    property var viewModel: null
    property string defaultImage: ""
    property string line1: ""
    property string line2: ""
    property string line3: ""
    readonly property var data_: viewModel ? viewModel.assetData : null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        PreviewHeader {
            Layout.fillWidth: true
            preview: view.viewModel
        }
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ScrollBar.vertical.policy: contentColumn.implicitHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ColumnLayout {
                id: contentColumn
                width: scroller.availableWidth
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 10
                    Image {
                        objectName: "cardImage"
                        Layout.preferredWidth: 64
                        Layout.preferredHeight: 64
                        sourceSize.width: 64
                        sourceSize.height: 64
                        source: view.data_ && view.data_.image !== "" ? view.data_.image : view.defaultImage
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "headerLine1"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: view.line1
                            font.bold: true
                            font.pixelSize: VMRUIDefaults.subSectionFontSize
                            elide: Text.ElideRight
                            color: VMRColorTheme.windowText
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: view.line2
                            elide: Text.ElideRight
                            color: VMRColorTheme.windowText
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: view.line3
                            elide: Text.ElideRight
                            color: VMRColorTheme.windowText
                        }
                    }
                }
                Repeater {
                    model: view.data_ ? view.data_.sections : null
                    delegate: ColumnLayout {
                        id: sectionBlock
                        required property var item
                        readonly property var rows: item ? item.properties : null
                        Layout.fillWidth: true
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        visible: rows !== null && rows.count > 0
                        spacing: 4
                        Rectangle {
                            Layout.fillWidth: true
                            height: 1
                            color: VMRColorTheme.border
                        }
                        RowLayout {
                            spacing: 6
                            Image {
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                sourceSize.width: 24
                                sourceSize.height: 24
                                source: sectionBlock.item ? sectionBlock.item.icon : ""
                            }
                            Label {
                                text: sectionBlock.item ? sectionBlock.item.desc : ""
                                font.bold: true
                                color: VMRColorTheme.windowText
                            }
                        }
                        Repeater {
                            model: sectionBlock.rows
                            delegate: RowLayout {
                                id: propertyRow
                                required property var item
                                Layout.fillWidth: true
                                spacing: 8
                                Label {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.preferredWidth: 56
                                    text: propertyRow.item ? propertyRow.item.type : ""
                                    font.pixelSize: VMRUIDefaults.normalFontSize
                                    enabled: false
                                    visible: text !== ""
                                }
                                TextEdit {
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignTop
                                    text: propertyRow.item ? propertyRow.item.desc : ""
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    color: VMRColorTheme.windowText
                                    font.pixelSize: VMRUIDefaults.normalFontSize
                                }
                            }
                        }
                    }
                }
                Item { Layout.preferredHeight: 10 }
            }
        }
    }
}
