import QtQuick
import QtTest
import Velmora
import Velmora.Style
import Velmora.TestSupport

// The home screen against a real provider (preview on a free port, browser launches
// recorded): what it shows at start, how the path field drives "Generate Site", and the
// outcomes of generating.
TestCase {
    id: testCase
    name: "HomePage"
    width: 1000
    height: 760
    visible: true
    when: windowShown

    Component {
        id: fixtureComponent
        ProviderFixture {}
    }

    Component {
        id: pageComponent
        MyHomePage {
            width: testCase.width
            height: testCase.height
        }
    }

    property ProviderFixture fixture
    property MyHomePage page

    function init() {
        fixture = createTemporaryObject(fixtureComponent, testCase)
        page = createTemporaryObject(pageComponent, testCase, { provider: fixture.provider })
        verify(page)
        waitForRendering(page)
    }

    function find(name) {
        const item = findChild(page, name)
        verify(item, "no item named " + name)
        return item
    }

    function siteCard() {
        return find("siteCardLoader").item
    }

    function messageText() {
        return find("messageBar").text
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_startState() {
        compare(find("pathField").text, "")
        compare(find("generateButton").enabled, false)
        compare(siteCard(), null)
        compare(find("messageBar").showing, false)
    }

    function test_oneCharacterEnablesGenerate() {
        const field = find("pathField")
        field.forceActiveFocus()
        keyClick("a")
        compare(fixture.provider.markdownFolder, "a")
        compare(find("generateButton").enabled, true)
        keyClick(Qt.Key_Backspace)
        compare(fixture.provider.markdownFolder, "")
        compare(find("generateButton").enabled, false)
    }

    function test_editingToAMissingFolderLogsOnThatKeystroke() {
        find("pathField").forceActiveFocus()
        typeText("/nowhere")
        compare(fixture.provider.markdownFiles.length, 0)
        compare(fixture.logLines[fixture.logLines.length - 1], "Markdown folder does not exist.")
    }

    function test_emptyFolderSaysThereIsNothingToProcess() {
        fixture.provider.updateFolderData(fixture.makeFolder("Empty", []))
        mouseClick(find("generateButton"))
        tryCompare(find("messageBar"), "text", "No markdown files to process.")
        compare(fixture.provider.isSiteBuilt, false)
        compare(siteCard(), null)
    }

    function test_twoNotesShowTheCardWithTheMessage() {
        const notes = fixture.makeFolder("Notes", ["a.md", "My Day.md"])
        find("pathField").forceActiveFocus()
        typeText(notes)
        compare(fixture.provider.markdownFiles.length, 2)

        mouseClick(find("generateButton"))

        compare(messageText(), "Generated 2 URLs")
        verify(siteCard(), "the card shows together with the message")
        compare(findChild(siteCard(), "siteName").text, "Notes")
        compare(findChild(siteCard(), "serverButton").text, "Preview")
    }

    function test_messagesWaitTheirTurn() {
        const bar = find("messageBar")
        bar.duration = 100
        page.showMessage("first")
        page.showMessage("second")
        compare(bar.text, "first")
        compare(bar.waiting, 1)
        tryCompare(bar, "text", "second")
        tryCompare(bar, "showing", false)
    }

    // Tab walks path field, folder button, "Generate Site", the card's button; Space and
    // Enter press the focused button.
    function test_keyboardReachesAndPressesEveryControl() {
        const notes = fixture.makeFolder("Notes", ["a.md"])
        const field = find("pathField")
        field.forceActiveFocus()
        typeText(notes)

        keyClick(Qt.Key_Tab)
        verify(find("folderButton").activeFocus)
        keyClick(Qt.Key_Tab)
        const generate = find("generateButton")
        verify(generate.activeFocus)
        keyClick(Qt.Key_Space)
        verify(siteCard())
        compare(messageText(), "Generated 1 URLs")

        keyClick(Qt.Key_Tab)
        const serverButton = findChild(siteCard(), "serverButton")
        verify(serverButton.activeFocus)
        keyClick(Qt.Key_Return)
        compare(serverButton.text, "Stop Server")
        keyClick(Qt.Key_Enter)
        compare(serverButton.text, "Preview")

        keyClick(Qt.Key_Tab)
        verify(field.activeFocus, "focus wraps round to the path field")
    }

    // Where each part sits relative to the page, in a window wider than the content box.
    function test_layoutFollowsTheMaterialMeasures() {
        page.width = 1200
        fixture.provider.updateFolderData(fixture.makeFolder("Notes", ["a.md"]))
        mouseClick(find("generateButton"))
        waitForRendering(page)

        const appBar = find("appBar")
        const heading = find("heading")
        const selector = find("folderSelector")
        const field = find("pathField")
        const folderButton = find("folderButton")
        const generate = find("generateButton")
        const card = siteCard()
        const at = item => item.mapToItem(page, 0, 0)

        compare(appBar.height, 64)
        compare(Qt.colorEqual(appBar.background.color, Theme.colors.inversePrimary), true)
        compare(at(heading).x, (1200 - 1000) / 2 + 40)
        compare(at(heading).y, appBar.height + 40)
        compare(heading.font.pixelSize, Theme.headlineMedium.pixelSize)
        compare(at(selector).y, at(heading).y + heading.height + 30)
        compare(field.height, 56)
        compare(selector.width, 1000 - 2 * 40)
        compare(at(folderButton).x - (at(field).x + field.width), 24)
        compare(at(generate).y, at(selector).y + selector.height + 30)
        compare(generate.height, 40)
        compare(at(card).y, at(generate).y + generate.height + 100)
        compare(card.width, selector.width)
        compare(card.background.radius, 32)
        compare(card.padding, 36)
        compare(Qt.colorEqual(card.background.color, Theme.colors.primaryContainer), true)
        const name = findChild(card, "siteName")
        compare(Qt.colorEqual(name.color, Theme.colors.onPrimaryContainer), true)
        compare(name.font.pixelSize, Theme.headlineSmall.pixelSize)
    }

    function test_keyboardFocusShowsARing() {
        const button = find("folderButton")
        find("pathField").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(button.visualFocus)
        const ring = findChild(button.background, "focusRing")
        verify(ring && ring.visible)
    }
}
