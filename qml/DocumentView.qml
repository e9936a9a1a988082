// A document with up to two buttons under it: rich text in a scroll view, or plain lines in a line
// list that can be selected and copied.
import QtQuick
import QtQuick.Controls

DVBaseView {
    id: view
    implicitWidth: 720
    implicitHeight: 520
    readonly property bool hasButtons: view.viewModel && view.viewModel.actionTitle !== ""

    // The keyboard: Return and Enter press the main button (once it may be pressed), or the other
    // one while Tab has put the focus there; Escape presses the other one when there is one, else
    // the main one, as closing the message would.
    focus: true
    Keys.onReturnPressed: press(otherButton.activeFocus ? otherButton : mainButton)
    Keys.onEnterPressed: press(otherButton.activeFocus ? otherButton : mainButton)
    Keys.onEscapePressed: function(event) { event.accepted = press(otherButton.visible ? otherButton : mainButton) }
    function press(button) {
        if (!(view.hasButtons) || !button.visible || !button.enabled)
            return false
        button.clicked()
        return true
    }

    Rectangle {
        objectName: "documentPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        height: parent.height - 20 - (view.hasButtons ? buttonRow.height + 20 : 0)
        radius: 5
        border.color: "#d0d4dc"
        color: "#ffffff"

        ScrollView {
            id: scroller
            objectName: "richScroller"
            visible: view.viewModel ? view.viewModel.rich : false
            anchors.fill: parent
            anchors.margins: 10
            clip: true
            // A document wraps at the panel's width.
            Label {
                objectName: "documentText"
                text: view.viewModel && view.viewModel.rich ? view.viewModel.docText : ""
                textFormat: Text.RichText
                font.pixelSize: 14
                width: scroller.availableWidth
                wrapMode: Text.WordWrap
            }
        }
        // Plain lines keep their own length, and can be selected and copied.
        TextLineView {
            objectName: "documentLines"
            visible: view.viewModel ? !view.viewModel.rich : false
            anchors.fill: parent
            anchors.margins: 10
            model: view.viewModel && !view.viewModel.rich ? view.viewModel.docLines : null
        }
    }

    Row {
        id: buttonRow
        objectName: "buttonRow"
        visible: view.hasButtons
        spacing: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        Button {
            id: otherButton
            objectName: "auxButton"
            flat: true
            visible: view.viewModel && view.viewModel.auxButtonTitle !== ""
            width: Math.max(80, implicitWidth)
            text: view.viewModel ? view.viewModel.auxButtonTitle : ""
            onClicked: view.viewModel.handleAuxClicked()
        }
        Button {
            id: mainButton
            objectName: "actionButton"
            highlighted: true
            width: Math.max(80, implicitWidth)
            text: view.viewModel ? view.viewModel.actionTitle : ""
            onClicked: view.viewModel.handleActionClicked()
        }
    }
}
