// One labelled text field, accepted only while it matches the model's regular expression.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    objectName: "singleEntryView"
    implicitWidth: 600
    implicitHeight: 240
    readonly property bool inputValid: field.acceptableInput

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        Text {
            text: view.viewModel.desc
            wrapMode: Text.WordWrap
            Layout.maximumWidth: view.width * 0.8
        }
        RowLayout {
            Label { text: view.viewModel.label }
            TextField {
                id: field
                objectName: "entryField"
                Layout.preferredWidth: 400
                text: view.viewModel.input
                focus: true
                validator: RegularExpressionValidator { regularExpression: new RegExp(view.viewModel.validator) }
                onTextEdited: {
                    view.viewModel.input = text
                    view.viewModel.errorMessage = ""
                }
            }
        }
        Label {
            objectName: "entryError"
            visible: view.viewModel.errorMessage !== ""
            text: view.viewModel.errorMessage
            color: "#c0392b"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "auxButton"
                visible: view.viewModel.auxButtonTitle !== ""
                text: view.viewModel.auxButtonTitle
                onClicked: view.viewModel.handleAuxClicked()
            }
            Button {
                objectName: "actionButton"
                text: view.viewModel.actionTitle
                enabled: view.inputValid
                onClicked: view.viewModel.handleActionClicked()
            }
        }
    }
}
