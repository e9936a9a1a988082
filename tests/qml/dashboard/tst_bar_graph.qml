import QtQuick
import QtTest
import "../../../qml"

Item {
    id: root
    width: 1000
    height: 600

    Component { id: graphComponent; DVBarGraph { width: 400; height: 260 } }

    TestCase {
        name: "DVBarGraph"
        when: windowShown
        function init() { failOnWarning(/.?/) }

        function makeGraph(values, properties) {
            var settings = properties || {}
            settings.values = values
            return createTemporaryObject(graphComponent, root, settings)
        }
        function points(counts) {
            return counts.map(function(count, day) { return { label: "day " + day, value: count } })
        }
        function axisLabels(graph) {
            var labels = []
            for (var row = 0; row < 10; ++row)
                labels.push(findChild(graph, "axisLabel_" + row).text)
            return labels
        }

        function test_scale_data() {
            return [{ tag: "8", top: 8, step: 1 },
                    { tag: "10", top: 10, step: 1 },
                    { tag: "11", top: 11, step: 5 },
                    { tag: "40", top: 40, step: 5 },
                    { tag: "50", top: 50, step: 10 },
                    { tag: "51", top: 51, step: 10 },
                    { tag: "60", top: 60, step: 10 },
                    { tag: "200", top: 200, step: 25 },
                    { tag: "400", top: 400, step: 50 },
                    { tag: "2600", top: 2600, step: 500 }]
        }
        function test_scale(data) {
            var graph = makeGraph(points([1, data.top, 0, 3]))
            compare(graph.scaleStep, data.step)
            var expected = []
            for (var row = 0; row < 10; ++row)
                expected.push("" + (10 - row) * data.step)
            compare(axisLabels(graph), expected)
            verify(!findChild(graph, "axisLabel_10").visible, "the bottom row has no label")
        }

        function test_emptyChart() {
            var graph = makeGraph([])
            compare(axisLabels(graph), ["10", "9", "8", "7", "6", "5", "4", "3", "2", "1"])
            compare(findChild(graph, "bar_0"), null)
        }

        // 260 high: a plot of 220 in eleven rows of 20; a bar of the axis top would be 201 high.
        function test_barHeights() {
            var graph = makeGraph(points([0, 25, 40, 11, 30]))
            compare(graph.plotHeight, 220)
            compare(graph.scaleStep, 5)
            var heights = [1, 101, 161, 45, 121]
            for (var i = 0; i < heights.length; ++i) {
                var bar = findChild(graph, "bar_" + i)
                compare(bar.height, heights[i], "bar " + i)
                compare(bar.y + bar.height, graph.plotHeight + 1, "bar " + i + " stands on the zero line")
                compare(bar.width, 40, "narrow slots keep the bars 40 wide")
            }
        }

        function test_barsCentredInWideSlots() {
            var graph = makeGraph(points([3, 7]), { width: 1000 })
            compare(graph.slotWidth, 460)
            var bar = findChild(graph, "bar_1")
            compare(bar.width, 138)
            var centre = bar.mapToItem(graph, bar.width / 2, 0).x
            compare(centre, graph.plotLeft + 1.5 * graph.slotWidth)
        }

        function test_hoverShowsTheCount() {
            var graph = makeGraph(points([4, 1234]))
            var box = findChild(graph, "hoverBox_1")
            verify(!box.visible)
            mouseMove(findChild(graph, "bar_1"))
            tryVerify(function() { return box.visible })
            compare(findChild(graph, "hoverText_1").text, "1234 Items")
            verify(!findChild(graph, "hoverBox_0").visible)
            mouseMove(graph, 2, 2)
            tryVerify(function() { return !box.visible })
        }

        function test_labelsUnderTheirSlots() {
            var graph = makeGraph(points([1, 2, 3]))
            var label = findChild(graph, "slotLabel_2")
            compare(label.text, "day 2")
            compare(label.font.capitalization, Font.Capitalize)
            var centre = label.mapToItem(graph, label.width / 2, 0)
            compare(centre.x, graph.plotLeft + 2.5 * graph.slotWidth)
            verify(centre.y > graph.plotTop + graph.plotHeight)
        }
    }
}
