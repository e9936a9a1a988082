import QtQuick
import QtQuick.Controls
import QtTest
import VMRCommon 1.0
import "../../../qml"

Item {
    id: root
    width: 720
    height: 400

    Component { id: lineView; TextLineView { width: 720; height: 400 } }
    Component { id: lineModel; ListModel {} }

    TestCase {
        name: "TextLineView"
        when: windowShown

        // Rows inside the list's visible part, and whether the last row is one of them.
        function shown(list) {
            var rows = 0
            var last = false
            for (var i = 0; i < list.count; ++i) {
                var row = list.itemAtIndex(i)
                if (row !== null && row.y + row.height > list.contentY && row.y < list.contentY + list.height) {
                    ++rows
                    last = last || i === list.count - 1
                }
            }
            return { rows: rows, last: last }
        }
        function describe(list) {
            var s = shown(list)
            return "count " + list.count + " contentY " + list.contentY + " height " + list.height + " contentHeight "
                   + list.contentHeight + " rows shown " + s.rows + " last shown " + s.last
        }

        // The log follows the file as the log view model does: each pass takes back the last
        // row (it may have grown) and appends what is new; a cleared file removes every row.
        function test_aLongLogShowsItsEnd_data() {
            return [{ tag: "a few passes, then 3,000 lines", passes: [3, 3, 3000], reset: false, first: 5, laidOut: true },
                    { tag: "3,000 lines at once", passes: [3000], reset: false, first: 5, laidOut: true },
                    { tag: "read again from the start", passes: [40, 3000], reset: true, first: 5, laidOut: true },
                    // A page pushed with an empty log gets its size after the lines arrive.
                    { tag: "lines before the page has its size", passes: [3000], reset: false, first: 0, laidOut: false }]
        }
        function test_aLongLogShowsItsEnd(data) {
            var model = createTemporaryObject(lineModel, root)
            for (var i = 0; i < data.first; ++i)
                model.append({ line: "line " + i })
            var view = createTemporaryObject(lineView, root, data.laidOut ? { model: model }
                                                                          : { model: model, height: 0 })
            var list = findChild(view, "lines")
            waitForRendering(view)
            for (var p = 0; p < data.passes.length; ++p) {
                if (data.reset && p === data.passes.length - 1)
                    model.clear()
                else if (model.count > 0)
                    model.remove(model.count - 1)
                for (var j = 0; j < data.passes[p]; ++j)
                    model.append({ line: "pass " + p + " line " + j + (j % 7 === 0 ? " with a longer text" : "") })
                wait(150)
            }
            view.height = 400
            tryVerify(function() { return shown(list).last }, 5000, "the end of the log is shown: " + describe(list))
            waitForRendering(view)
            var s = shown(list)
            verify(s.last && s.rows >= 10, "the end stays shown with its rows: " + describe(list))
        }
    
        // A user who scrolled up to read stays there while the log grows, and is followed again
        // once back at the end.
        function test_aScrolledLogStaysWhereTheUserIs() {
            var model = createTemporaryObject(lineModel, root)
            for (var i = 0; i < 500; ++i)
                model.append({ line: "line " + i })
            var view = createTemporaryObject(lineView, root, { model: model })
            var list = findChild(view, "lines")
            tryVerify(function() { return shown(list).last }, 5000, describe(list))
            mouseWheel(list, 100, 100, 0, 2400)
            tryVerify(function() { return !list.moving && !shown(list).last }, 5000, describe(list))
            var top = list.contentY
            for (var j = 0; j < 50; ++j)
                model.append({ line: "more " + j })
            waitForRendering(view)
            compare(list.contentY, top)
            verify(!shown(list).last, describe(list))
            list.positionViewAtEnd()
            mouseWheel(list, 100, 100, 0, -240)
            tryVerify(function() { return !list.moving && list.atYEnd }, 5000, describe(list))
            for (var k = 0; k < 50; ++k)
                model.append({ line: "again " + k })
            tryVerify(function() { return shown(list).last }, 5000, "followed again: " + describe(list))
        }
    }
}
