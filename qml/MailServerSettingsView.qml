// The sign-in and settings form of an IMAP or Exchange Web Services account. The password row is
// masked and writes the model only: a stored password is never shown, and when editing an existing
// account an empty row keeps it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: view
    implicitWidth: 600
    implicitHeight: 420

    readonly property bool oauth: view.viewModel.authType === 3
    readonly property int labelWidth: 110
    // Editing adds the delete choice and the expunge button beside each other.
    readonly property int fieldWidth: view.viewModel.editExisting ? 420 : 280

    function proceed() {
        if (view.viewModel.loading)
            return
        if (view.viewModel.emailAddress === "") {
            view.viewModel.errorText = "Email address cannot be empty"
            return
        }
        if (!view.oauth && !view.viewModel.editExisting && passwordField.text === "") {
            view.viewModel.errorText = "Password cannot be empty"
            passwordField.forceActiveFocus()
            return
        }
        view.viewModel.errorText = " "
        view.viewModel.handleLoginClicked()
    }

    Component.onCompleted: {
        if (view.viewModel.editExisting || view.viewModel.emailAddress !== "")
            passwordField.forceActiveFocus()
        else
            emailField.forceActiveFocus()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 10

        GridLayout {
            columns: 2
            rowSpacing: 10
            columnSpacing: 10
            enabled: !view.viewModel.loading
            Layout.alignment: Qt.AlignHCenter

            Label {
                text: "Email address :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            TextField {
                id: emailField
                objectName: "emailField"
                text: view.viewModel.emailAddress
                readOnly: view.viewModel.editExisting
                selectByMouse: true
                Layout.preferredWidth: view.fieldWidth
                onTextEdited: view.viewModel.emailAddress = text
                Keys.onReturnPressed: passwordField.forceActiveFocus()
                Keys.onEnterPressed: passwordField.forceActiveFocus()
            }

            Label {
                text: "Password :"
                visible: !view.oauth
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                visible: !view.oauth
                echoMode: TextInput.Password
                Layout.preferredWidth: view.fieldWidth
                onTextEdited: view.viewModel.password = text
                Keys.onReturnPressed: view.proceed()
                Keys.onEnterPressed: view.proceed()
            }

            Rectangle {
                visible: view.viewModel.showAdvanced
                height: 1
                color: "#c8c8c8"
                Layout.columnSpan: 2
                Layout.fillWidth: true
            }

            // IMAP: server, port, authentication and security.
            Label {
                readonly property bool shown: view.viewModel.serverType === 0 && view.viewModel.showAdvanced && !view.oauth
                visible: shown
                text: "Server :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            RowLayout {
                visible: view.viewModel.serverType === 0 && view.viewModel.showAdvanced && !view.oauth
                Layout.preferredWidth: view.fieldWidth
                TextField {
                    objectName: "hostField"
                    text: view.viewModel.host
                    selectByMouse: true
                    Layout.fillWidth: true
                    onTextEdited: view.viewModel.host = text
                }
                Label { text: "Port :" }
                TextField {
                    objectName: "portField"
                    text: view.viewModel.port
                    validator: IntValidator { bottom: 0; top: 65535 }
                    Layout.preferredWidth: 64
                    onTextEdited: view.viewModel.port = text
                }
            }
            Label {
                visible: view.viewModel.serverType === 0 && view.viewModel.showAdvanced && !view.oauth
                text: "Authentication :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            ComboBox {
                objectName: "authChoice"
                visible: view.viewModel.serverType === 0 && view.viewModel.showAdvanced && !view.oauth
                model: ["Password", "CRAM-MD5", "NTLM"]
                currentIndex: Math.max(0, Math.min(2, view.viewModel.authType))
                Layout.preferredWidth: view.fieldWidth
                onActivated: function(index) { view.viewModel.authType = index }
            }
            Label {
                visible: view.viewModel.serverType === 0 && view.viewModel.showAdvanced && !view.oauth
                text: "SSL/TLS :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            ComboBox {
                objectName: "sslChoice"
                visible: view.viewModel.serverType === 0 && view.viewModel.showAdvanced && !view.oauth
                model: ["Plain Text", "SSL/TLS", "Start TLS"]
                currentIndex: Math.max(0, Math.min(2, view.viewModel.sslMode))
                Layout.preferredWidth: view.fieldWidth
                onActivated: function(index) { view.viewModel.sslMode = index }
            }

            // Exchange Web Services: the endpoint URL.
            Label {
                visible: view.viewModel.serverType === 1 && view.viewModel.showAdvanced && !view.oauth
                text: "EWS URL :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            TextField {
                objectName: "ewsUrlField"
                visible: view.viewModel.serverType === 1 && view.viewModel.showAdvanced && !view.oauth
                text: view.viewModel.host
                selectByMouse: true
                Layout.preferredWidth: view.fieldWidth
                onTextEdited: view.viewModel.host = text
            }

            // Editing an existing account.
            Label {
                visible: view.viewModel.editExisting
                text: "Timeout :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            RowLayout {
                visible: view.viewModel.editExisting
                Layout.preferredWidth: view.fieldWidth
                TextField {
                    objectName: "timeoutField"
                    text: view.viewModel.timeout
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                    Layout.preferredWidth: 80
                    onTextEdited: {
                        if (text !== "")
                            view.viewModel.timeout = parseInt(text, 10)
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "oauthSwitch"
                    visible: view.viewModel.showOAuthSwitch
                    text: view.oauth ? "Switch to Password" : "Switch to OAuth"
                    onClicked: view.viewModel.handleOauthSwitch()
                }
            }
            Label {
                visible: view.viewModel.editExisting && view.viewModel.serverType === 0
                text: "On Delete :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            RowLayout {
                visible: view.viewModel.editExisting && view.viewModel.serverType === 0
                Layout.preferredWidth: view.fieldWidth
                ComboBox {
                    objectName: "deleteChoice"
                    model: ["Mark messages as deleted", "Permanently delete messages", "Move messages to Trash"]
                    currentIndex: view.viewModel.deleteOption < 0 ? 0 : view.viewModel.deleteOption
                    enabled: view.viewModel.deleteOption >= 0
                    Layout.fillWidth: true
                    onActivated: function(index) {
                        if (view.viewModel.deleteOption >= 0)
                            view.viewModel.deleteOption = index
                    }
                }
                Button {
                    objectName: "expungeButton"
                    text: "Expunge Mailboxes"
                    icon.source: parent.visible ? "qrc:/Common/Resources/trash_red_64.png" : ""
                    icon.color: "transparent"
                    onClicked: view.viewModel.handleExpungeMailboxes()
                }
            }
        }

        ProgressBar {
            objectName: "busyBar"
            indeterminate: true
            visible: view.viewModel.loading
            Layout.preferredWidth: view.labelWidth + view.fieldWidth
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "errorText"
            text: view.viewModel.errorText
            visible: text !== ""
            color: VMRColorTheme.errorText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: view.labelWidth + view.fieldWidth + 20
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            spacing: 12
            Layout.topMargin: 10
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "cancelButton"
                visible: view.viewModel.editExisting
                text: "Cancel"
                onClicked: view.viewModel.handleCancelClicked()
            }
            Button {
                objectName: "manualButton"
                visible: !view.viewModel.showAdvanced && !view.viewModel.editExisting
                enabled: !view.viewModel.loading
                text: "Manual Configuration"
                onClicked: view.viewModel.showAdvanced = true
            }
            Button {
                objectName: "loginButton"
                text: view.viewModel.editExisting ? "Save" : "Login"
                highlighted: true
                enabled: !view.viewModel.loading
                Layout.preferredWidth: 100
                onClicked: view.proceed()
            }
        }
    }
}
