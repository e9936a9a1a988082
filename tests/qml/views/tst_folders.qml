import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml"

Item {
    id: root
    width: 800
    height: 600

    Component { id: destinationView; DestFolderSelectView { anchors.fill: parent } }
    Component { id: pickerView; DVFolderSelectView { } }

    TestCase {
        name: "DestFolderSelectView"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_pickAndContinue() {
            var tree = factory.folderTree()
            var model = factory.destinationModel(tree, "Elsewhere")
            var view = createTemporaryObject(destinationView, root, { viewModel: model })
            var destination = findChild(view, "destination")
            var proceed = findChild(view, "continueButton")
            compare(destination.text, "Please choose the destination folder:")
            verify(!proceed.enabled)
            mouseClick(proceed)
            compare(factory.counter("done"), 0)

            tree.loadChildren()
            tryCompare(tree, "childrenLoading", false)
            compare(tree.subFolders.count, 3)
            compare(tree.subFolders.getObjectAtIndex(0).name, "A")
            model.destFolder = tree.getSubFolder("b")
            verify(proceed.enabled)
            compare(destination.text, tree.getSubFolder("b").pathDesc)
            mouseClick(proceed)
            compare(factory.counter("done"), 1)
            compare(factory.text("done"), "b")
        }

        function test_pickerSelectsAFolder() {
            var tree = factory.folderTree()
            var model = factory.destinationModel(tree, "")
            var view = createTemporaryObject(destinationView, root, { viewModel: model })
            compare(model.destFolder, tree)
            var picker = findChild(view, "folderPicker")
            verify(picker !== null)
            picker.initialPath = tree.pathDesc
            picker.open()
            tryCompare(picker, "opened", true)
            tryVerify(function() { return tree.subFolders !== null && !tree.childrenLoading })
            compare(picker.highlightedFolder, tree)
            picker.highlightedFolder = tree.getSubFolder("c")
            var select = findChild(picker.contentItem, "selectButton")
            verify(select !== null)
            mouseClick(select)
            compare(model.destFolder, tree.getSubFolder("c"))
            tryCompare(picker, "opened", false)
        }
    }

    // The owners make the picker first and hand it its root after (a space's folders): the top
    // row follows the root given, expands along the initial path and offers it for "Select".
    TestCase {
        name: "DVFolderSelectView"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_aRootHandedOverLaterIsShownAndExpanded() {
            var picker = createTemporaryObject(pickerView, root)
            var rootRow = findChild(picker.contentItem, "rootRow")
            verify(rootRow !== null)
            tryVerify(function() { return rootRow.item !== null })
            compare(rootRow.item.node, null)
            var tree = factory.folderTree()
            picker.rootFolder = tree
            picker.initialPath = tree.pathDesc
            picker.open()
            tryCompare(picker, "opened", true)
            compare(rootRow.item.node, tree)
            tryVerify(function() { return tree.subFolders !== null && !tree.childrenLoading })
            compare(picker.highlightedFolder, tree)
            verify(findChild(picker.contentItem, "selectButton").enabled)
        }
    }
}
