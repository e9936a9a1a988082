// One application task: its state and progress while it runs, its log, the controls to resume,
// stop or clear it, and a window with the questions it puts to the user.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: taskView
    objectName: "taskDetail"
    implicitWidth: 800
    implicitHeight: 600
    readonly property int promptCount: viewModel && viewModel.prompts ? viewModel.prompts.count : 0
    onPromptCountChanged: promptWindow.visible = promptCount > 0
    Component.onCompleted: promptWindow.visible = promptCount > 0

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Ribbon {
            objectName: "taskRibbon"
            Layout.fillWidth: true
            Layout.topMargin: 15
            Layout.leftMargin: 15
            Layout.rightMargin: 15

            RibbonButton {
                objectName: "backButton"
                image: "qrc:/Common/Resources/back_64.png"
                onClicked: taskView.viewModel.handleBackClicked()
            }
            RibbonButton {
                objectName: "resumeButton"
                visible: taskView.viewModel ? taskView.viewModel.canResume : false
                image: "qrc:/Common/Resources/retrieve_data_64.png"
                label: "Resume Task"
                onClicked: {
                    if (taskView.promptCount === 0)
                        taskView.viewModel.handleResumeTask()
                    else
                        promptWindow.visible = true
                }
            }
            RibbonButton {
                objectName: "clearButton"
                visible: taskView.viewModel ? taskView.viewModel.canClearTask : false
                image: "qrc:/Common/Resources/trash_red_64.png"
                label: "Clear Task"
                onClicked: taskView.viewModel.handleClearTask()
            }
        }

        RowLayout {
            objectName: "runningPanel"
            visible: taskView.viewModel ? taskView.viewModel.isRunning : false
            Layout.fillWidth: true
            Layout.leftMargin: 15
            Layout.rightMargin: 15
            spacing: 10
            Image {
                source: taskView.viewModel ? taskView.viewModel.icon : ""
                sourceSize.width: 32
                sourceSize.height: 32
            }
            ColumnLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "status"
                    text: taskView.viewModel ? taskView.viewModel.status : ""
                    color: VMRColorTheme.windowText
                }
                ProgressBar {
                    objectName: "taskProgress"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    indeterminate: !taskView.viewModel || taskView.viewModel.progress === 0
                    value: taskView.viewModel ? taskView.viewModel.progress : 0
                }
            }
            Button {
                objectName: "stopButton"
                visible: taskView.viewModel ? taskView.viewModel.canPause : false
                text: "Stop"
                onClicked: taskView.viewModel.handleStopTask()
            }
        }

        LogView {
            objectName: "taskLog"
            Layout.fillWidth: true
            Layout.fillHeight: true
            viewModel: taskView.viewModel ? taskView.viewModel.logViewModel : null
        }
    }

    // The questions, modal over the page, one at a time.
    Rectangle {
        id: promptWindow
        objectName: "promptWindow"
        visible: false
        anchors.fill: parent
        color: "#80000000"
        readonly property var prompt: taskView.promptCount > 0 ? taskView.viewModel.prompts.getObjectAtIndex(0) : null
        MouseArea { anchors.fill: parent }
        Keys.onEscapePressed: function(event) { event.accepted = true }

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 560)
            height: promptColumn.implicitHeight + 40
            radius: 5
            color: VMRColorTheme.contentBackground
            border.color: VMRColorTheme.lightBorder

            ColumnLayout {
                id: promptColumn
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    RibbonButton {
                        objectName: "promptBackButton"
                        image: "qrc:/Common/Resources/back_64.png"
                        onClicked: promptWindow.visible = false
                    }
                    Text {
                        objectName: "promptHeading"
                        Layout.fillWidth: true
                        text: "This task requires your attention. [1 / " + taskView.promptCount + "]"
                        font.bold: true
                        color: VMRColorTheme.windowText
                        wrapMode: Text.WordWrap
                    }
                }
                Text {
                    objectName: "promptMessage"
                    Layout.fillWidth: true
                    text: promptWindow.prompt ? promptWindow.prompt.message : ""
                    color: VMRColorTheme.windowText
                    wrapMode: Text.WordWrap
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        objectName: "promptOptions"
                        model: promptWindow.prompt ? promptWindow.prompt.options : null
                        delegate: Button {
                            required property var model
                            text: model.item ? model.item.value : ""
                            onClicked: taskView.viewModel.saveResponse(promptWindow.prompt.id,
                                                                       parseInt(model.item.label, 10))
                        }
                    }
                }
            }
        }
    }
}
