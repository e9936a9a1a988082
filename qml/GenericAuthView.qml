// The password sign-in page: the user name (read-only when the account is fixed) and the
// password. The password stays in its field: it reaches the model only as handleContinue's
// argument, and a repeated prompt opens with the field empty.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: view
    implicitWidth: 600
    implicitHeight: 320

    function proceed() {
        if (view.viewModel.allowUserEdit && userField.text === "") {
            view.viewModel.error = "Username cannot be empty"
            userField.forceActiveFocus()
            return
        }
        if (passwordField.text === "") {
            view.viewModel.error = "Password cannot be empty"
            passwordField.forceActiveFocus()
            return
        }
        view.viewModel.error = " "
        view.viewModel.user = userField.text
        if (!view.viewModel.handleContinue(userField.text, passwordField.text))
            view.viewModel.error = "Incorrect password, please retry."
    }

    Component.onCompleted: {
        if (view.viewModel.allowUserEdit && view.viewModel.user === "")
            userField.forceActiveFocus()
        else
            passwordField.forceActiveFocus()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 14

        Label {
            objectName: "heading"
            text: "Please provide the following authentication details :"
            font.pixelSize: VMRUIDefaults.subSectionFontSize
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Label {
                text: "Username :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 80
            }
            TextField {
                id: userField
                objectName: "userField"
                text: view.viewModel.user
                readOnly: !view.viewModel.allowUserEdit
                selectByMouse: true
                Layout.preferredWidth: 250
                Keys.onReturnPressed: passwordField.forceActiveFocus()
                Keys.onEnterPressed: passwordField.forceActiveFocus()
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Label {
                text: "Password :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 80
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                echoMode: TextInput.Password
                Layout.preferredWidth: 250
                Keys.onReturnPressed: view.proceed()
                Keys.onEnterPressed: view.proceed()
            }
        }
        Label {
            id: errorLabel
            objectName: "errorText"
            text: view.viewModel.error
            visible: text !== ""
            color: VMRColorTheme.errorText
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "continueButton"
            text: "Continue"
            highlighted: true
            Layout.preferredWidth: 100
            Layout.margins: 20
            Layout.alignment: Qt.AlignHCenter
            onClicked: view.proceed()
            Keys.onReturnPressed: view.proceed()
            Keys.onEnterPressed: view.proceed()
        }
    }
}
