// A text input that turns typed criteria into label:value bubbles held by a token field model.
import QtQuick
import QtQuick.Controls

FocusScope {
    id: field
    property var tokenModel: null
    // -1: the input has the highlight; otherwise the highlighted token's row.
    property int highlighted: -1
    property int editing: -1
    property alias input: input
    readonly property int tokenCount: tokenModel ? tokenModel.tokenList.count : 0
    signal accepted()
    // Every edit of the typed text.
    signal liveInput(string text)
    // A typed piece is being committed: the handler may set suggestion.replace and
    // suggestion.text to commit another text (a chosen suggestion). Null when the text was put
    // there by changeActiveInputText.
    signal liveInputEnded(var suggestion)
    signal tokenRightClicked(var mouse, var token)

    implicitHeight: 36
    implicitWidth: 500

    // Labels and values may come from backed-up mail: shown as text, never as markup.
    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;")
    }
    function bubbleText(token) {
        return "<b>" + escaped(token.label) + ":</b> " + escaped(token.value)
    }
    function tokenText(row) {
        var token = tokenModel.tokenList.getObjectAtIndex(row)
        return token.label + ":" + token.value
    }
    function commitInput(signalAccepted) {
        var suggestion = { replace: false, text: input.text }
        field.liveInputEnded(suggestion)
        var text = suggestion.replace ? String(suggestion.text) : input.text
        if (text !== "")
            tokenModel.addToken(text)
        input.text = ""
        if (signalAccepted)
            field.accepted()
    }
    function takeBackLast() {
        var last = tokenCount - 1
        var remaining = input.text
        input.text = tokenText(last) + remaining
        input.cursorPosition = input.text.length - remaining.length
        tokenModel.removeToken(last)
        input.forceActiveFocus()
        field.liveInput(input.text)
    }
    function startEdit(row) {
        editing = row
        highlighted = row
    }
    function finishEdit(row, text) {
        editing = -1
        highlighted = -1
        tokenModel.updateToken(row, text)
        input.forceActiveFocus()
    }
    // Puts a whole text into the active input and commits it as tokens.
    function changeActiveInputText(text) {
        input.text = text
        field.liveInputEnded(null)
        if (input.text !== "")
            tokenModel.addToken(input.text)
        input.text = ""
        input.forceActiveFocus()
    }
    function clear() {
        input.text = ""
        tokenModel.clearTokens()
    }
    function copyAll() {
        var text = ""
        for (var row = 0; row < tokenCount; ++row)
            text += tokenText(row) + "\t"
        text += input.text
        if (typeof vmrApp !== "undefined" && vmrApp !== null)
            vmrApp.copyToClipboard(text.trim())
    }

    Rectangle {
        anchors.fill: parent
        border.color: "#c0c0c0"
        radius: 4
    }
    Flickable {
        anchors.fill: parent
        anchors.margins: 4
        contentWidth: row.width
        clip: true
        Row {
            id: row
            spacing: 4
            height: parent.height
            Repeater {
                model: field.tokenCount
                delegate: Rectangle {
                    id: bubble
                    required property int index
                    readonly property var token: field.tokenModel.tokenList.getObjectAtIndex(index)
                    objectName: "token_" + index
                    height: row.height
                    width: Math.min(200, (field.editing === index ? editor.implicitWidth : label.implicitWidth) + 12)
                    radius: height / 2
                    color: field.highlighted === index ? "#2a7ae2" : "#e4efff"
                    Text {
                        id: label
                        visible: field.editing !== bubble.index
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, 188)
                        elide: Text.ElideRight
                        textFormat: Text.StyledText
                        text: field.bubbleText(bubble.token)
                    }
                    TextInput {
                        id: editor
                        visible: field.editing === bubble.index
                        anchors.centerIn: parent
                        text: field.editing === bubble.index ? field.tokenText(bubble.index) : ""
                        onVisibleChanged: if (visible) forceActiveFocus()
                        Keys.onReturnPressed: field.finishEdit(bubble.index, text)
                        Keys.onEnterPressed: field.finishEdit(bubble.index, text)
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: field.editing !== bubble.index
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: function(mouse) {
                            if (mouse.button === Qt.RightButton) {
                                field.tokenRightClicked(mouse, bubble.token)
                                return
                            }
                            field.highlighted = bubble.index
                            field.forceActiveFocus()
                        }
                        onDoubleClicked: {
                            if (bubble.index === field.tokenCount - 1 && input.text === "")
                                field.takeBackLast()
                            else
                                field.startEdit(bubble.index)
                        }
                    }
                }
            }
            TextInput {
                id: input
                objectName: "tokenInput"
                width: Math.max(120, field.width - row.x - 8)
                height: row.height
                verticalAlignment: TextInput.AlignVCenter
                focus: true
                onTextEdited: field.liveInput(text)
                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    color: "#909090"
                    visible: field.tokenCount === 0 && input.text === ""
                    text: field.tokenModel ? field.tokenModel.placeholderText : ""
                }
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        if (field.highlighted >= 0) {
                            field.startEdit(field.highlighted)
                        } else {
                            field.commitInput(true)
                        }
                        event.accepted = true
                    } else if (event.key === Qt.Key_Tab) {
                        if (input.text !== "") {
                            field.commitInput(false)
                            event.accepted = true
                        }
                    } else if (event.key === Qt.Key_Backspace && input.text === "" && field.highlighted < 0
                               && field.tokenCount > 0) {
                        field.takeBackLast()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Delete && field.highlighted >= 0) {
                        var gone = field.highlighted
                        field.highlighted = -1
                        field.tokenModel.removeToken(gone)
                        field.accepted()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Left) {
                        if (field.highlighted > 0) {
                            field.highlighted -= 1
                            event.accepted = true
                        } else if (field.highlighted < 0 && input.cursorPosition === 0 && field.tokenCount > 0) {
                            field.highlighted = field.tokenCount - 1
                            event.accepted = true
                        }
                    } else if (event.key === Qt.Key_Right && field.highlighted >= 0) {
                        field.highlighted = field.highlighted + 1 < field.tokenCount ? field.highlighted + 1 : -1
                        event.accepted = true
                    }
                }
            }
        }
    }
}
