// A message with an optional icon, check box, aux button and a main button that can wait.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    implicitWidth: 600
    implicitHeight: 300

    Timer {
        id: countdown
        objectName: "countdown"
        interval: 1000
        repeat: true
        onTriggered: {
            if (view.viewModel.actionDelay === 0) {
                stop()
                return
            }
            view.viewModel.actionDelay = view.viewModel.actionDelay - 1
        }
    }
    Component.onCompleted: if (viewModel && viewModel.actionDelay > 0) countdown.start()

    // The keyboard: Return and Enter press the main button (once it may be pressed), or the other
    // one while Tab has put the focus there; Escape presses the other one when there is one, else
    // the main one, as closing the message would.
    focus: true
    Keys.onReturnPressed: press(otherButton.activeFocus ? otherButton : mainButton)
    Keys.onEnterPressed: press(otherButton.activeFocus ? otherButton : mainButton)
    Keys.onEscapePressed: function(event) { event.accepted = press(otherButton.visible ? otherButton : mainButton) }
    function press(button) {
        if (!(view.viewModel && view.viewModel.actionTitle !== "") || !button.visible || !button.enabled)
            return false
        button.clicked()
        return true
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width * 0.8
        spacing: 16

        Image {
            objectName: "icon"
            visible: view.viewModel.icon !== ""
            source: view.viewModel.icon
            sourceSize.width: 64
            sourceSize.height: 64
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            objectName: "desc"
            text: view.viewModel.desc
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }
        CheckBox {
            objectName: "rememberMe"
            visible: view.viewModel.rememberMeTitle !== ""
            text: view.viewModel.rememberMeTitle
            checked: view.viewModel.rememberMe
            onClicked: view.viewModel.rememberMe = !view.viewModel.rememberMe
        }
        RowLayout {
            objectName: "buttonRow"
            visible: view.viewModel.actionTitle !== ""
            Layout.alignment: Qt.AlignHCenter
            Button {
                id: otherButton
            objectName: "auxButton"
                visible: view.viewModel.auxButtonTitle !== ""
                text: view.viewModel.auxButtonTitle
                onClicked: view.viewModel.handleAuxClicked()
            }
            Button {
                id: mainButton
            objectName: "actionButton"
                text: view.viewModel.actionDelay === 0 ? view.viewModel.actionTitle
                                                       : "Wait (" + view.viewModel.actionDelay + ")"
                enabled: view.viewModel.actionDelay === 0
                onClicked: view.viewModel.handleActionClicked()
            }
        }
    }
}
