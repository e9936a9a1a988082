import QtQuick
import QtTest
import "../../../qml"

Item {
    id: root
    width: 1100
    height: 702

    Component { id: dashComponent; DashView { anchors.fill: parent } }

    TestCase {
        name: "DashViewMiddleBand"
        when: windowShown
        // The offscreen platform cannot pass the window's raised minimum size on.
        function init() { failOnWarning(/^(?!This plugin does not support propagateSizeHints)/) }

        function bars(chart) {
            var heights = []
            for (var i = 0; findChild(chart, "bar_" + i) !== null; ++i)
                heights.push(findChild(chart, "slotLabel_" + i).text + "=" + chart.values[i].value)
            return heights
        }

        function test_chartFollowsTheSeries() {
            var model = standIns.dash()
            model.setChartCounts(new Date(2026, 2, 26), [0, 12, 40])
            var page = createTemporaryObject(dashComponent, root, { viewModel: model })
            var chart = findChild(page, "chart")
            compare(bars(chart), ["Thu 26=0", "Fri 27=12", "Sat 28=40"], "read when the page is made")
            compare(chart.scaleStep, 5)
            model.setChartCounts(new Date(2026, 9, 23), [1, 2, 3, 4, 5, 6, 400])
            compare(bars(chart).length, 7, "read again on every change")
            compare(bars(chart)[6], "Thu 29=400", "the days follow their local midnights across the clock change")
            compare(chart.scaleStep, 50)
            model.setChartCounts(new Date(2026, 9, 23), [])
            compare(bars(chart), [])
            compare(findChild(chart, "axisLabel_0").text, "10")
        }

        function test_statisticsCards() {
            var model = standIns.dash()
            model.addStatLines("qrc:/Common/Resources/local_profiles_64.png", ["1234567", "Backed Up", "Total Items"])
            model.addStatLines("qrc:/Common/Resources/usb_auto_copy_64.png", ["0", "Active", "USB Auto Copy"])
            var page = createTemporaryObject(dashComponent, root, { viewModel: model })
            var band = findChild(page, "middleBand")
            compare(band.height, 300)
            var report = findChild(page, "dailyReport")
            var statistics = findChild(page, "statistics")
            verify(Math.abs(report.width - 2 * statistics.width) <= 1, "two thirds and one third")
            var cards = []
            for (var i = 0; i < statistics.children.length; ++i)
                if (statistics.children[i].info)
                    cards.push(statistics.children[i])
            compare(cards.length, 2)
            compare(findChild(cards[0], "statValue").text, "1234567")
            compare(findChild(cards[1], "statValue").text, "0")
            verify(cards[1].y >= cards[0].y + cards[0].height + 5)
            verify(Math.abs(cards[0].height - cards[1].height) <= 1, "the cards share the height")
        }
    }
}
