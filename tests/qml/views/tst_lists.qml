import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml"

Item {
    id: root
    width: 800
    height: 600

    Component { id: selectionView; ListSelectionView { anchors.fill: parent } }
    Component { id: tokenField; DVTokenField { width: 600; height: 36 } }
    Component { id: highlightSpy; SignalSpy { signalName: "itemHighlightChange" } }

    TestCase {
        name: "ListSelectionView"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_modes_data() {
            return [{ tag: "plain", mode: 0, signals: 1, highlighted: false },
                    { tag: "single", mode: 1, signals: 1, highlighted: false },
                    { tag: "multiple", mode: 2, signals: 2, highlighted: true }]
        }
        function test_modes(data) {
            var model = factory.selectionModel(data.mode, true)
            var view = createTemporaryObject(selectionView, root, { viewModel: model })
            var entry = model.items.getObjectAtIndex(0)
            var spy = createTemporaryObject(highlightSpy, root, { target: entry })
            var row = findChild(view, "entry_pst")
            verify(row !== null)
            mouseClick(row)
            compare(spy.count, data.signals)
            compare(entry.isHighlighted, data.highlighted)
            compare(factory.text("selected"), "pst")
            compare(view.selectedId, "pst")
            mouseClick(row)
            compare(view.selectedId, "")
            compare(factory.counter("selection"), 2)
        }

        // A description longer than its box wraps inside it, and the box grows to hold it.
        function test_long_descriptions_wrap_inside_their_boxes() {
            var view = createTemporaryObject(selectionView, root, { viewModel: factory.selectionModel(0, true) })
            var row = findChild(view, "entry_eml")
            var desc = findChild(row, "desc")
            verify(desc !== null)
            tryVerify(function() { return desc.lineCount > 1 })
            // The layouts settle in their next polish.
            function corner() { return desc.mapToItem(row, desc.paintedWidth, desc.paintedHeight) }
            tryVerify(function() { return corner().x <= row.width && corner().y <= row.height }, 5000,
                      "the text ends at " + corner().x + "," + corner().y + " in a box " + row.width + " by " + row.height)
        }
    }

    TestCase {
        name: "TokenField"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_keyboardRules() {
            var model = factory.tokenModel()
            var field = createTemporaryObject(tokenField, root, { tokenModel: model })
            var accepted = createTemporaryObject(highlightSpy, root, { target: field, signalName: "accepted" })
            field.input.forceActiveFocus()
            typeText("from:ann")
            keyClick(Qt.Key_Return)
            compare(model.tokenList.count, 1)
            compare(accepted.count, 1)
            compare(field.input.text, "")
            typeText("to:bob")
            keyClick(Qt.Key_Tab)
            compare(model.tokenList.count, 2)
            compare(accepted.count, 1, "Tab adds without accepting")
            verify(field.input.activeFocus)

            keyClick(Qt.Key_Backspace)
            compare(model.tokenList.count, 1)
            compare(field.input.text, "to:bob")
            field.input.text = ""

            keyClick(Qt.Key_Left)
            compare(field.highlighted, 0)
            keyClick(Qt.Key_Right)
            compare(field.highlighted, -1)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Delete)
            compare(model.tokenList.count, 0)
            compare(accepted.count, 2)
        }

        function test_copyAll() {
            var model = factory.tokenModel()
            var field = createTemporaryObject(tokenField, root, { tokenModel: model })
            model.addToken("from:ann\tto:bob")
            field.input.text = " rest "
            field.copyAll()
            compare(vmrApp.clipboard(), "from:ann\tto:bob\t rest".trim())
        }

        function test_editInPlace() {
            var model = factory.tokenModel()
            var field = createTemporaryObject(tokenField, root, { tokenModel: model })
            model.addToken("from:ann\tto:bob")
            field.input.forceActiveFocus()
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(field.highlighted, 0)
            keyClick(Qt.Key_Return)
            compare(field.editing, 0)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            typeText("eve")
            keyClick(Qt.Key_Return)
            compare(field.editing, -1)
            compare(model.tokenList.getObjectAtIndex(0).value, "eve")
            compare(model.tokenList.count, 2)
        }
        function test_liveInputAndTheCommittedText() {
            var model = factory.tokenModel()
            var field = createTemporaryObject(tokenField, root, { tokenModel: model })
            var live = createTemporaryObject(highlightSpy, root, { target: field, signalName: "liveInput" })
            var ended = createTemporaryObject(highlightSpy, root, { target: field, signalName: "liveInputEnded" })
            field.input.forceActiveFocus()
            typeText("fr")
            compare(live.count, 2)
            compare(live.signalArguments[1][0], "fr")
            // A handler that offers a suggestion replaces the committed text.
            var replace = function(suggestion) { suggestion.replace = true; suggestion.text = "from:anna" }
            field.liveInputEnded.connect(replace)
            keyClick(Qt.Key_Tab)
            field.liveInputEnded.disconnect(replace)
            compare(ended.count, 1)
            compare(model.tokenList.getObjectAtIndex(0).value, "anna")
            // Backspace takes the token back into the input, which counts as an edit.
            keyClick(Qt.Key_Backspace)
            compare(field.input.text, "from:anna")
            compare(live.signalArguments[live.count - 1][0], "from:anna")
            field.input.text = ""
            // A text put in whole: committed as tokens, the end signalled without a suggestion.
            field.changeActiveInputText("to:bob\tcc:carol")
            compare(model.tokenList.count, 2)
            compare(ended.signalArguments[ended.count - 1][0], null)
            compare(field.input.text, "")
        }

        function test_bubblesShowMarkupAsText() {
            var model = factory.tokenModel()
            var field = createTemporaryObject(tokenField, root, { tokenModel: model })
            model.addToken("from:<img src=http://127.0.0.1:9/x>\tto:a&b<c")
            compare(field.bubbleText(model.tokenList.getObjectAtIndex(0)),
                    "<b>from:</b> &lt;img src=http://127.0.0.1:9/x&gt;")
            compare(field.bubbleText(model.tokenList.getObjectAtIndex(1)), "<b>to:</b> a&amp;b&lt;c")
            var bubble = findChild(field, "token_1")
            verify(bubble !== null)
        }

        function test_rightClickOnAToken() {
            var model = factory.tokenModel()
            var field = createTemporaryObject(tokenField, root, { tokenModel: model })
            var clicked = createTemporaryObject(highlightSpy, root, { target: field, signalName: "tokenRightClicked" })
            model.addToken("from:ann")
            var bubble = findChild(field, "token_0")
            mouseClick(bubble, 5, 5, Qt.RightButton)
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][1].label, "from")
            compare(field.highlighted, -1)
        }
    }
}
