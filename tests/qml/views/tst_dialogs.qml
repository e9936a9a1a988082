import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml"

Item {
    id: root
    width: 800
    height: 600

    Component { id: messageView; SingleMessageView { anchors.fill: parent } }
    Component { id: entryView; SingleEntryView { anchors.fill: parent } }
    Component { id: passwordView; PasswordEntryView { anchors.fill: parent } }


    TestCase {
        name: "MessageView"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_countdownThenAction() {
            var view = createTemporaryObject(messageView, root, { viewModel: factory.messageModel("Delete?", "Delete", "", 3) })
            var button = findChild(view, "actionButton")
            compare(button.text, "Wait (3)")
            verify(!button.enabled)
            tryCompare(button, "text", "Wait (2)", 1600)
            tryCompare(button, "text", "Wait (1)", 1600)
            tryCompare(button, "text", "Delete", 1600)
            verify(button.enabled)
            mouseClick(button)
            compare(factory.counter("action"), 1)
        }

        // A delete confirmation's five seconds counted by a clock the test drives: the button
        // reads "Wait (n)" and cannot be pressed, neither by the mouse nor by Return, until the
        // fifth tick.
        function test_fiveTicksBeforeDelete() {
            var view = createTemporaryObject(messageView, root, { viewModel: factory.messageModel("Delete?", "Delete", "", 5) })
            var clock = findChild(view, "countdown")
            clock.stop()
            var button = findChild(view, "actionButton")
            view.forceActiveFocus()
            for (var left = 5; left > 0; --left) {
                compare(button.text, "Wait (" + left + ")")
                verify(!button.enabled)
                mouseClick(button)
                keyClick(Qt.Key_Return)
                compare(factory.counter("action"), 0)
                clock.triggered()
            }
            compare(button.text, "Delete")
            verify(button.enabled)
            // A tick after the end changes nothing.
            clock.triggered()
            compare(button.text, "Delete")
            keyClick(Qt.Key_Return)
            compare(factory.counter("action"), 1)
        }

        // Return presses the main button once it may be pressed, Escape the other one; with one
        // button Escape presses it, as closing the message would.
        function test_keyboardPressesTheButtons() {
            var view = createTemporaryObject(messageView, root, { viewModel: factory.messageModel("Delete?", "Delete", "Keep", 1) })
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(factory.counter("action"), 0)
            tryCompare(findChild(view, "actionButton"), "enabled", true, 2500)
            keyClick(Qt.Key_Return)
            compare(factory.counter("action"), 1)
            keyClick(Qt.Key_Enter)
            compare(factory.counter("action"), 2)
            keyClick(Qt.Key_Escape)
            compare(factory.counter("aux"), 1)
            compare(factory.counter("action"), 2)
            // Return on the other button, reached with Tab, presses that one.
            findChild(view, "auxButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(factory.counter("aux"), 2)
            compare(factory.counter("action"), 2)

            var single = createTemporaryObject(messageView, root, { viewModel: factory.messageModel("Already running", "Ok", "", 0) })
            single.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(factory.counter("action"), 3)
        }

        function test_noActionTitleShowsNoButtons() {
            var view = createTemporaryObject(messageView, root, { viewModel: factory.messageModel("Note", "", "More", 0) })
            verify(!findChild(view, "buttonRow").visible)
        }
    }

    TestCase {
        name: "EntryView"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_validatorGatesTheButton() {
            var view = createTemporaryObject(entryView, root, { viewModel: factory.entryModel("Port", "[0-9]+", "Ok") })
            var button = findChild(view, "actionButton")
            var field = findChild(view, "entryField")
            verify(!button.enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_A)
            compare(field.text, "")
            verify(!button.enabled)
            keyClick(Qt.Key_9)
            keyClick(Qt.Key_9)
            keyClick(Qt.Key_3)
            verify(button.enabled)
            mouseClick(button)
            compare(factory.text("entry"), "993")
        }
    }

    TestCase {
        name: "PasswordView"
        when: windowShown
        function init() { failOnWarning(/.?/); factory.reset() }

        function test_countdownHoldsOk() {
            var view = createTemporaryObject(passwordView, root, { viewModel: factory.passwordModel(false, false, 3) })
            var ok = findChild(view, "okButton")
            var field = findChild(view, "passwordField")
            compare(ok.text, "Wait (3)")
            verify(!ok.enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Return)
            compare(factory.counter("login"), 0)
            tryCompare(ok, "text", "Wait (2)", 1600)
            tryCompare(ok, "text", "Wait (1)", 1600)
            tryCompare(ok, "text", "Ok", 1600)
            verify(ok.enabled)
            mouseClick(ok)
            compare(factory.counter("login"), 1)
        }

        function test_emptyPasswordAndTypingClearsTheError() {
            var view = createTemporaryObject(passwordView, root, { viewModel: factory.passwordModel(true, false, 0) })
            verify(findChild(view, "rememberBox").visible)
            var ok = findChild(view, "okButton")
            mouseClick(ok)
            compare(findChild(view, "errorText").text, "Password cannot be empty")
            compare(factory.counter("login"), 0)
            findChild(view, "passwordField").forceActiveFocus()
            keyClick(Qt.Key_S)
            compare(findChild(view, "errorText").text, "")
            mouseClick(ok)
            compare(factory.counter("login"), 1)
        }

        function test_confirmationMustMatch() {
            var view = createTemporaryObject(passwordView, root, { viewModel: factory.passwordModel(true, true, 0) })
            verify(!findChild(view, "rememberBox").visible)
            var confirm = findChild(view, "confirmField")
            verify(confirm.visible)
            var password = findChild(view, "passwordField")
            password.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Return)
            verify(confirm.activeFocus)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_Return)
            compare(findChild(view, "errorText").text, "Password and Confirm password do not match")
            compare(factory.counter("login"), 0)
            keyClick(Qt.Key_Backspace)
            compare(findChild(view, "errorText").text, "")
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Return)
            compare(factory.counter("login"), 1)
        }
    }
}
