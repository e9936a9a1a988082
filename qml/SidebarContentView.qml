// The main window's page: the sidebar of entries with the product's title, version and about
// button, and the content area that shows the page of the selected entry.
import QtQuick
import QtQuick.Controls
import VMRCommon 1.0

DVBaseView {
    id: sidebarView
    objectName: "sidebar"
    implicitWidth: 1100
    implicitHeight: 702

    readonly property var app: typeof vmrApp !== "undefined" ? vmrApp : null
    // The about window's texts are the build's: the application object names those it has.
    function appText(name) {
        return app && app[name] ? "" + app[name] : ""
    }

    Rectangle {
        id: sidebar
        objectName: "sidebarPanel"
        width: 220
        height: parent.height
        color: VMRColorTheme.sidebarBackground

        ListView {
            id: entries
            objectName: "sidebarEntries"
            anchors.top: parent.top
            anchors.bottom: footer.top
            anchors.bottomMargin: 10
            width: parent.width
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: sidebarView.viewModel ? sidebarView.viewModel.sidebarItems : null
            delegate: SidebarItem {
                width: entries.width
                itemModel: model.item
                selectionDelegate: sidebarView.viewModel
            }
            ScrollBar.vertical: ScrollBar {
                policy: entries.contentHeight > entries.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
        }

        Item {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            height: 36
            Column {
                anchors.left: parent.left
                anchors.right: about.left
                anchors.verticalCenter: parent.verticalCenter
                opacity: 0.7
                Text {
                    objectName: "appTitle"
                    width: parent.width
                    text: sidebarView.appText("title")
                    color: "white"
                    elide: Text.ElideRight
                    font.pixelSize: VMRUIDefaults.smallFontSize
                }
                Text {
                    objectName: "appVersion"
                    width: parent.width
                    text: "Version " + sidebarView.appText("version")
                    color: "white"
                    elide: Text.ElideRight
                    font.pixelSize: VMRUIDefaults.smallFontSize - 2
                }
            }
            AbstractButton {
                id: about
                objectName: "aboutButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                visible: sidebarView.app ? sidebarView.app.dashEnabled === true : false
                hoverEnabled: true
                Accessible.name: "About"
                onClicked: sidebarView.showAbout()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: width / 2
                    color: about.hovered ? "#55d3d3d3" : "transparent"
                    border.width: about.visualFocus ? 2 : 0
                    border.color: VMRColorTheme.sidebarItemHighlight
                }
                contentItem: Image {
                    source: "qrc:/Common/Resources/about_info_40.png"
                    sourceSize: Qt.size(40, 40)
                    fillMode: Image.PreserveAspectFit
                }
            }
        }
    }

    Rectangle {
        anchors.left: sidebar.right
        anchors.right: parent.right
        height: parent.height
        color: VMRColorTheme.window
        // A sidebar model that still hands the dashboard over apart from the content shows it
        // while no entry's page is set.
        Loader {
            objectName: "dashPage"
            anchors.fill: parent
            active: sidebarView.viewModel !== null && sidebarView.viewModel.contentView === ""
                    && sidebarView.viewModel.dashViewModel !== undefined
            sourceComponent: DashView {
                viewModel: sidebarView.viewModel ? sidebarView.viewModel.dashViewModel : null
            }
        }
        Loader {
            id: content
            objectName: "contentPage"
            anchors.fill: parent
            function load() {
                var model = sidebarView.viewModel
                if (model && model.contentView !== "")
                    setSource(model.contentView, {"viewModel": model.contentViewModel})
                else
                    source = ""
            }
            Component.onCompleted: load()
            Connections {
                target: sidebarView.viewModel
                function onContentViewChanged() { content.load() }
            }
        }
    }

    Component {
        id: aboutWindow
        AboutWindow {
            onClosing: destroy()
        }
    }
    function showAbout() {
        var shown = aboutWindow.createObject(sidebarView, {
            "version": appText("version"), "description": appText("aboutDescription"),
            "privacyPolicyUrl": appText("privacyPolicyUrl"), "supportEmail": appText("supportEmail"),
            "legalNotice": appText("legalNotice")
        })
        shown.show()
        return shown
    }
}
