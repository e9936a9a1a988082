// The frame of a decorative workflow: a gradient border, a window-coloured card with the title
// and the product's name art, and the content below.
import QtQuick
import VMRCommon 1.0

Rectangle {
    id: decoration
    property string title: ""
    default property alias content: body.data

    gradient: Gradient {
        GradientStop { position: 0.0; color: "#6B8CD9" }
        GradientStop { position: 1.0; color: "#49C4EE" }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 40
        radius: 6
        color: VMRColorTheme.window

        Item {
            id: header
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.topMargin: 5
            anchors.leftMargin: 15
            anchors.rightMargin: 15
            height: 60
            Text {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                // A long title (a sign-in window names its account) shrinks, then elides, short of
                // the name art.
                anchors.right: nameArt.left
                anchors.rightMargin: 12
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                elide: Text.ElideRight
                text: decoration.title
                font.bold: true
                font.pixelSize: VMRUIDefaults.sectionFontSize
                color: VMRColorTheme.windowText
            }
            Image {
                id: nameArt
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                width: 128
                fillMode: Image.PreserveAspectFit
                source: "qrc:/AppCommon/Resources/NameArt.svg"
            }
        }
        Item {
            id: body
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}
