// A workflow's view stack: the ribbon (back button, title, extra buttons) and the pages that the
// model pushes, replaces and pops, without transitions.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: workflowView
    property int ribbonMargin: 50
    clip: true

    Keys.onEscapePressed: function(event) {
        if (viewModel && viewModel.showRibbon) {
            viewModel.handleBackClicked()
            event.accepted = true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Ribbon {
            id: ribbon
            visible: workflowView.viewModel ? workflowView.viewModel.showRibbon : false
            Layout.fillWidth: true
            Layout.topMargin: workflowView.ribbonMargin
            Layout.leftMargin: 15
            Layout.rightMargin: 15

            RibbonButton {
                objectName: "backButton"
                image: "qrc:/Common/Resources/back_64.png"
                toolTip: "Back"
                focusPolicy: Qt.TabFocus
                onClicked: workflowView.viewModel.handleBackClicked()
            }
            Text {
                width: ribbon.width - 60 - ribbonButtons.width
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: workflowView.viewModel ? workflowView.viewModel.ribbonTitle : ""
                font.bold: true
                font.pixelSize: VMRUIDefaults.subSectionFontSize
                elide: Text.ElideRight
                color: VMRColorTheme.windowText
            }
            Row {
                id: ribbonButtons
                spacing: 10
                Repeater {
                    model: workflowView.viewModel ? workflowView.viewModel.ribbonButtons : null
                    delegate: RibbonButton {
                        // Named by its text, so the desktop tests can press it.
                        objectName: model.item ? model.item.text : ""
                        image: model.item ? model.item.icon : ""
                        label: model.item ? model.item.text : ""
                        onClicked: model.item.handleClicked()
                    }
                }
            }
        }

        StackView {
            id: pages
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            pushEnter: null
            pushExit: null
            popEnter: null
            popExit: null
            replaceEnter: null
            replaceExit: null
        }
    }

    Connections {
        target: workflowView.viewModel
        function onPushSubView(view, model) {
            pages.push(view, {"viewModel": model}, StackView.Immediate)
        }
        function onReplaceSubView(view, model) {
            pages.replace(view, {"viewModel": model}, StackView.Immediate)
        }
        function onPopSubView() {
            pages.pop(StackView.Immediate)
        }
    }

    Component.onCompleted: {
        pages.clear(StackView.Immediate)
        if (viewModel)
            viewModel.handleOnLoaded()
    }
}
