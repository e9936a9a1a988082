// The sign-in form of an FTP or SFTP server. The password (or key file) row is masked and
// writes the model only: it never shows a stored value.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: view
    implicitWidth: 600
    implicitHeight: 360

    readonly property bool keyFile: view.viewModel.protocol === 1 && view.viewModel.authType === 1
    readonly property int labelWidth: 90

    function proceed() {
        if (view.viewModel.loading)
            return
        if (view.viewModel.user === "") {
            view.viewModel.errorText = "Email address cannot be empty"
            return
        }
        if (view.viewModel.password === "") {
            view.viewModel.errorText = "Password cannot be empty"
            return
        }
        view.viewModel.errorText = " "
        view.viewModel.handleLoginClicked()
    }

    Component.onCompleted: hostField.forceActiveFocus()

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
                text: "Host :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            RowLayout {
                TextField {
                    id: hostField
                    objectName: "hostField"
                    text: view.viewModel.host
                    selectByMouse: true
                    Layout.preferredWidth: 200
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
                text: "Protocol :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            RowLayout {
                ComboBox {
                    objectName: "protocolChoice"
                    model: ["FTP", "SFTP"]
                    currentIndex: view.viewModel.protocol === 1 ? 1 : 0
                    enabled: false
                    Layout.preferredWidth: 100
                }
                Label { text: "Auth :" }
                ComboBox {
                    objectName: "authChoice"
                    model: view.viewModel.protocol === 1 ? ["Password", "Key file"] : ["SSL/TLS", "Plain Text"]
                    currentIndex: view.viewModel.authType === 1 ? 1 : 0
                    Layout.preferredWidth: 130
                    onActivated: function(index) { view.viewModel.authType = index }
                }
            }

            Item { visible: authNote.visible; Layout.preferredWidth: view.labelWidth }
            Label {
                id: authNote
                objectName: "authNote"
                visible: view.viewModel.protocol !== 1 && view.viewModel.authType === 1
                text: "Plain Text uses TLS when the server offers it. To a server that offers no TLS, "
                      + "the user name and password are sent unencrypted."
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                Layout.preferredWidth: 300
            }

            Rectangle {
                height: 1
                color: "#c8c8c8"
                Layout.columnSpan: 2
                Layout.fillWidth: true
            }

            Label {
                text: "Username :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            TextField {
                objectName: "userField"
                text: view.viewModel.user
                selectByMouse: true
                Layout.preferredWidth: 300
                onTextEdited: view.viewModel.user = text
            }

            Label {
                objectName: "passwordLabel"
                text: view.keyFile ? "Key file :" : "Password :"
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: view.labelWidth
            }
            RowLayout {
                TextField {
                    objectName: "passwordField"
                    echoMode: TextInput.Password
                    Layout.preferredWidth: view.keyFile ? 260 : 300
                    onTextEdited: view.viewModel.password = text
                    Keys.onReturnPressed: view.proceed()
                    Keys.onEnterPressed: view.proceed()
                }
                Button {
                    objectName: "keyButton"
                    visible: view.keyFile
                    icon.source: visible ? "qrc:/Common/Resources/key_64.png" : ""
                    icon.color: "transparent"
                    Layout.preferredWidth: 32
                }
            }
        }

        ProgressBar {
            objectName: "busyBar"
            indeterminate: true
            visible: view.viewModel.loading
            Layout.preferredWidth: 400
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "errorText"
            text: view.viewModel.errorText
            visible: text !== ""
            color: VMRColorTheme.errorText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: 520
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "loginButton"
            text: "Login"
            highlighted: true
            enabled: !view.viewModel.loading
            Layout.preferredWidth: 100
            Layout.topMargin: 10
            Layout.alignment: Qt.AlignHCenter
            onClicked: view.proceed()
        }
    }
}
