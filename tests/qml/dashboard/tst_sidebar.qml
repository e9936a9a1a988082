import QtQuick
import QtQuick.Controls
import QtTest
import VMRCommon 1.0
import "../../../qml"

Item {
    id: root
    width: 1100
    height: 702

    Component { id: pageComponent; SidebarContentView { anchors.fill: parent } }
    Component { id: shortPage; SidebarContentView { width: 800; height: 200 } }

    TestCase {
        name: "Sidebar"
        when: windowShown
        property var model: null
        property var page: null

        function init() {
            failOnWarning(/.?/)
            var icon = "qrc:/Common/Resources/help_40.png"
            model = standIns.sidebar([
                { title: "General", icon: "" },
                { title: "Dashboard", icon: icon },
                { title: "Storage Spaces", icon: icon },
                { title: "Exclusive Tools", icon: "" },
                { title: "Import", icon: icon,
                  subItems: [{ title: "Import Data", icon: icon }, { title: "Open Backup Archive", icon: icon }] },
                { title: "Help", icon: icon }])
            model.handleSelection("Dashboard")
            page = createTemporaryObject(pageComponent, root, { viewModel: model })
            page.forceActiveFocus()
        }
        function entryItem(title) {
            var found = findChild(page, "sidebarItem_" + title)
            verify(found !== null, title)
            return found
        }
        function part(title, name) {
            var entry = entryItem(title)
            for (var i = 0; i < entry.children.length; ++i)
                if (entry.children[i].objectName === name)
                    return entry.children[i]
            return findChild(entry, name)
        }
        function row(title) { return part(title, "row") }
        function rowTop(title) { return row(title).mapToItem(page, 0, 0).y }
        function selections() { return model.selections().slice(1) }

        function test_tabSkipsHeadersAndClosedGroups() {
            row("Dashboard").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(row("Storage Spaces").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(row("Import").activeFocus, "the header between is passed by")
            keyClick(Qt.Key_Tab)
            verify(row("Help").activeFocus, "a closed group's entries are passed by")
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Tab)
            verify(row("Import Data").activeFocus, "an open group's entries are reached")
            compare(selections(), [])
        }

        function test_focusedTitleIsUnderlinedAndBold() {
            var title = findChild(row("Storage Spaces"), "title")
            verify(!title.font.underline && !title.font.bold)
            row("Storage Spaces").forceActiveFocus()
            verify(title.font.underline && title.font.bold)
        }

        function test_keysActivate_data() {
            return [{ tag: "space", key: Qt.Key_Space },
                    { tag: "return", key: Qt.Key_Return },
                    { tag: "enter", key: Qt.Key_Enter }]
        }
        function test_keysActivate(data) {
            row("Storage Spaces").forceActiveFocus()
            keyClick(data.key)
            compare(selections(), ["Storage Spaces"])
            verify(model.entry("Storage Spaces").selected)
            verify(!model.entry("Dashboard").selected)
            // Chosen again, the selected entry asks for its page once more: another page may have
            // taken its place (the data viewer opened from "My Backup Profiles").
            keyClick(data.key)
            compare(selections(), ["Storage Spaces", "Storage Spaces"], "the selected entry shows its page again")
            verify(model.entry("Storage Spaces").selected)
            verify(!model.entry("Dashboard").selected)
        }

        function test_headerDoesNothing() {
            mouseClick(row("General"))
            keyClick(Qt.Key_Space)
            compare(selections(), [])
            var title = findChild(row("General"), "title")
            compare(title.font.capitalization, Font.AllUppercase)
            compare(title.color, Qt.color(VMRColorTheme.sidebarHeaderForeground))
        }

        function test_groupOpensAndCloses() {
            var subItems = part("Import", "subItems")
            var arrow = findChild(row("Import"), "arrow")
            verify(arrow.visible)
            verify(!subItems.visible)
            compare(arrow.rotation, 270)
            compare(entryItem("Import").height, 40)
            var helpY = rowTop("Help")
            mouseClick(row("Import"))
            verify(subItems.visible)
            compare(arrow.rotation, 0)
            tryCompare(entryItem("Import"), "height", 120)
            tryVerify(function() { return rowTop("Help") === helpY + 80 }, 1000, "the entries below move down")
            mouseClick(row("Open Backup Archive"))
            compare(selections(), ["Open Backup Archive"], "the group itself is never selected")
            verify(!model.entry("Open Backup Archive").selected)
            verify(model.entry("Dashboard").selected)
            mouseClick(row("Import"))
            verify(!subItems.visible)
            compare(arrow.rotation, 270)
            compare(entryItem("Import").height, 40)
        }

        function test_subEntriesAreIndented() {
            mouseClick(row("Import"))
            var icon = findChild(row("Import Data"), "icon")
            compare(icon.x, 15 + 25)
            compare(findChild(row("Storage Spaces"), "icon").x, 25)
        }

        function test_selectedEntryBar() {
            var bar = findChild(row("Dashboard"), "selectionBar")
            verify(bar.visible)
            compare(bar.width, 5)
            compare(bar.height, 40)
            compare(bar.color, Qt.color(VMRColorTheme.sidebarItemHighlight))
            compare(row("Dashboard").color, Qt.color(VMRColorTheme.sidebarItemSelected))
            compare(findChild(row("Dashboard"), "icon").x, 5)
            compare(findChild(row("Dashboard"), "content").opacity, 1)
            verify(findChild(row("Dashboard"), "title").font.bold)
            verify(!findChild(row("Storage Spaces"), "selectionBar").visible)
            compare(findChild(row("Storage Spaces"), "content").opacity, 0.8)
            compare(findChild(row("General"), "content").opacity, 1)

            mouseClick(row("Storage Spaces"))
            verify(findChild(row("Storage Spaces"), "selectionBar").visible)
            verify(!bar.visible)
            compare(findChild(row("Storage Spaces"), "icon").x, 5)
        }

        function test_refusedSelectionStays() {
            model.refuse("Help")
            mouseClick(row("Help"))
            compare(selections(), ["Help"])
            verify(model.entry("Dashboard").selected)
            verify(!model.entry("Help").selected)
            verify(findChild(row("Dashboard"), "selectionBar").visible)
        }

        function test_hiddenEntryLeavesNoGap() {
            var importY = rowTop("Import")
            model.entry("Storage Spaces").visible = false
            verify(!entryItem("Storage Spaces").visible)
            tryVerify(function() { return rowTop("Import") === importY - 40 }, 1000, "the entries below move up")
            row("Dashboard").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(row("Import").activeFocus)
            model.entry("General").visible = false
            verify(!entryItem("General").visible, "a header hides too")
        }

        function test_scrollsOnlyWhenTaller() {
            var entries = findChild(page, "sidebarEntries")
            verify(!entries.interactive)
            compare(entries.ScrollBar.vertical.policy, ScrollBar.AlwaysOff)
            var shortView = createTemporaryObject(shortPage, root, { viewModel: model })
            var shortEntries = findChild(shortView, "sidebarEntries")
            verify(shortEntries.interactive)
            compare(shortEntries.ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
        }

        function test_contentReloadsWithTheModel() {
            var content = findChild(page, "contentPage")
            compare(content.item, null)
            var first = standIns.object()
            var second = standIns.object()
            var view = Qt.resolvedUrl("ContentStandIn.qml")
            model.setContent(view, first)
            verify(content.item !== null)
            compare(content.item.viewModel, first)
            var shown = content.item
            model.setContent(view, second)
            compare(content.item.viewModel, second, "the same view with another model is loaded again")
            verify(content.item !== shown)
            model.setContent("", null)
            compare(content.item, null)
        }
    }

    TestCase {
        name: "SidebarFooter"
        when: windowShown
        function init() { failOnWarning(/.?/) }
        function cleanup() { vmrApp.dashEnabled = false }

        function test_titleVersionAndAbout() {
            var page = createTemporaryObject(pageComponent, root, { viewModel: standIns.sidebar([]) })
            compare(findChild(page, "appTitle").text, "Velmoor")
            compare(findChild(page, "appVersion").text, "Version 2.0 (24295) 64-bit")
            var about = findChild(page, "aboutButton")
            verify(!about.visible, "no about button before the dashboard is enabled")
            vmrApp.dashEnabled = true
            verify(about.visible)
            compare(about.width, 30)
            var aboutWindow = page.showAbout()
            compare(aboutWindow.width, 450)
            compare(aboutWindow.height, 200)
            compare(aboutWindow.minimumHeight, aboutWindow.maximumHeight)
            compare(aboutWindow.modality, Qt.ApplicationModal)
            compare(findChild(aboutWindow.contentItem, "version").text, "Version 2.0 (24295) 64-bit")
            verify(!findChild(aboutWindow.contentItem, "privacyPolicy").visible, "no address, no link")
            verify(!findChild(aboutWindow.contentItem, "support").visible)
            verify(!findChild(aboutWindow.contentItem, "legalNotice").visible)
            aboutWindow.close()
        }
    }
}
