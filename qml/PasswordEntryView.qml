// The password prompt: checks that a password was entered and confirmed before the owner hears
// of the login click; the OK button can be held for a count-down.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    implicitWidth: 600
    implicitHeight: 360

    function login() {
        if (viewModel.password === "") {
            viewModel.errorMessage = "Password cannot be empty"
            passwordField.forceActiveFocus()
            return
        }
        if (viewModel.enterConfirmPassword && confirmField.text !== viewModel.password) {
            viewModel.errorMessage = "Password and Confirm password do not match"
            confirmField.forceActiveFocus()
            return
        }
        viewModel.errorMessage = ""
        viewModel.handleLogin()
    }

    Timer {
        id: countdown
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
    Connections {
        target: view.viewModel
        function onStartTimer() { countdown.restart() }
    }
    Component.onCompleted: {
        if (viewModel.actionDelay > 0)
            countdown.start()
        if (viewModel.enteruser)
            usernameField.forceActiveFocus()
        else
            passwordField.forceActiveFocus()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width * 0.8
        spacing: 12

        RowLayout {
            Image {
                source: "qrc:/Common/Resources/shield_green_64.png"
                sourceSize.width: 64
                sourceSize.height: 64
            }
            Label {
                objectName: "title"
                visible: view.viewModel.title !== ""
                text: view.viewModel.title
                font.bold: true
            }
        }
        Text {
            text: view.viewModel.message
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        GridLayout {
            columns: 2
            Label { text: "User Name :"; visible: view.viewModel.enteruser }
            TextField {
                id: usernameField
                objectName: "usernameField"
                visible: view.viewModel.enteruser
                text: view.viewModel.username
                onTextEdited: view.viewModel.username = text
                Layout.fillWidth: true
            }
            Label { text: "Password :" }
            TextField {
                id: passwordField
                objectName: "passwordField"
                echoMode: TextInput.Password
                Layout.fillWidth: true
                onTextEdited: {
                    view.viewModel.password = text
                    if (view.viewModel.errorMessage !== "")
                        view.viewModel.errorMessage = ""
                }
                Keys.onReturnPressed: passwordKey()
                Keys.onEnterPressed: passwordKey()
                function passwordKey() {
                    if (view.viewModel.actionDelay !== 0)
                        return
                    if (view.viewModel.enterConfirmPassword && text !== "" && confirmField.text === "") {
                        confirmField.forceActiveFocus()
                        return
                    }
                    view.login()
                }
            }
            Label { text: "Confirm Password :"; visible: view.viewModel.enterConfirmPassword }
            TextField {
                id: confirmField
                objectName: "confirmField"
                visible: view.viewModel.enterConfirmPassword
                echoMode: TextInput.Password
                Layout.fillWidth: true
                onTextEdited: if (view.viewModel.errorMessage !== "") view.viewModel.errorMessage = ""
                Keys.onReturnPressed: view.login()
                Keys.onEnterPressed: view.login()
            }
        }
        CheckBox {
            objectName: "rememberBox"
            visible: view.viewModel.showRememberPassword
            text: "Remember password"
            checked: view.viewModel.rememberPassword
            onToggled: view.viewModel.rememberPassword = checked
        }
        Text {
            objectName: "errorText"
            text: view.viewModel.errorMessage
            color: "#d0312d"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "auxButton"
                visible: view.viewModel.auxButtonTitle !== ""
                text: view.viewModel.auxButtonTitle
                onClicked: view.viewModel.handleAuxClicked()
            }
            Button {
                objectName: "okButton"
                text: view.viewModel.actionDelay === 0 ? "Ok" : "Wait (" + view.viewModel.actionDelay + ")"
                enabled: view.viewModel.actionDelay === 0
                onClicked: view.login()
            }
        }
    }
}
