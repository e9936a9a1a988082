import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml"

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: hostedPopup
        Item {
            property alias wrapper: wrapper
            anchors.fill: parent
            DVPopupWrapper { id: wrapper; anchors.fill: parent }
        }
    }
    Component { id: fileWrapper; DVFileDialogWrapper { anchors.fill: parent } }
    Component { id: baseWindow; DVBaseWindow { } }

    TestCase {
        name: "PopupWrapper"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_opensOnlyWhileTheParentIsVisible() {
            var model = factory.popupModel(viewsFolder + "SingleMessageView.qml")
            var host = createTemporaryObject(hostedPopup, root, { visible: false })
            host.wrapper.viewModel = model
            factory.showPopup(model, viewsFolder + "SingleMessageView.qml")
            wait(0)
            verify(!host.wrapper.popup.opened)
            host.visible = true
            tryCompare(host.wrapper.popup, "opened", true)
            factory.showPopup(model, "")
            tryCompare(host.wrapper.popup, "visible", false)
        }
    }

    TestCase {
        name: "FileDialogWrapper"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_acceptAndReject() {
            var model = factory.fileDialogModel(viewsFolder + "SingleMessageView.qml", "/tmp/velmoor views/out.pst")
            var wrapper = createTemporaryObject(fileWrapper, root, { viewModel: model })
            compare("" + wrapper.dialog.proposedFile, "file:///tmp/velmoor views/out.pst")
            factory.openFileDialog(model)
            tryCompare(wrapper.dialog.fileDialog, "visible", true)
            wrapper.dialog.fileDialog.accept()
            compare(factory.counter("accepted"), 1)
            compare(factory.text("accepted"), "/tmp/velmoor views/out.pst")
            factory.openFileDialog(model)
            tryCompare(wrapper.dialog.fileDialog, "visible", true)
            wrapper.dialog.fileDialog.reject()
            compare(factory.counter("rejected"), 1)
            compare(factory.counter("accepted"), 1)
        }
    }

    TestCase {
        name: "BaseWindow"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_swapsViewsAndKeepsItsSize() {
            vmrApp.setPref("testwindow.width", "820")
            vmrApp.setPref("testwindow.height", "610")
            var model = factory.windowModel("testwindow")
            var window = createTemporaryObject(baseWindow, root, { windowModel: model })
            compare(window.title, "Velmoor")
            verify(!window.visible)
            factory.setActiveView(model, viewsFolder + "SingleMessageView.qml", "first")
            tryCompare(window, "visible", true)
            var loader = findChild(window.contentItem, "viewLoader")
            tryVerify(function() { return loader.item && loader.item.viewModel.desc === "first" })
            factory.setActiveView(model, viewsFolder + "SingleMessageView.qml", "second")
            tryVerify(function() { return loader.item && loader.item.viewModel.desc === "second" })
            compare(window.width, Math.min(820, Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 820))
            window.width = 900
            tryCompare(vmrApp, "lastPref", "testwindow.width=900")
            model.windowShouldClose()
            tryCompare(window, "visible", false)
        }
    }
}
