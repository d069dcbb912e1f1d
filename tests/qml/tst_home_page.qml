// SPDX-License-Identifier: MIT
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
        tryCompare(fixture.provider, "isGenerating", false)
        compare(fixture.provider.isSiteBuilt, false)
        compare(siteCard(), null)
    }

    function test_twoNotesShowTheCardWithTheMessage() {
        const notes = fixture.makeFolder("Notes", ["a.md", "My Day.md"])
        find("pathField").forceActiveFocus()
        typeText(notes)
        compare(fixture.provider.markdownFiles.length, 2)

        mouseClick(find("generateButton"))

        tryCompare(find("messageBar"), "text", "Generated 2 URLs")
        verify(siteCard(), "the card shows together with the message")
        compare(findChild(siteCard(), "siteName").text, "Notes")
        compare(findChild(siteCard(), "serverButton").text, "Preview")
    }

    // A new message replaces the one on screen at once and nothing waits behind it, however
    // many arrive; the last one goes after one showing time.
    function test_aNewMessageReplacesTheShownOne_data() {
        const errors = []
        for (let i = 1; i <= 10; ++i)
            errors.push("Cannot read /notes/loop" + "/loop".repeat(i))
        return [
            { tag: "two in a row", messages: ["first", "second"] },
            { tag: "errors keystroke by keystroke", messages: errors },
        ]
    }

    function test_aNewMessageReplacesTheShownOne(data) {
        const bar = find("messageBar")
        bar.duration = 200
        for (const message of data.messages) {
            page.showMessage(message)
            compare(bar.text, message)
            verify(bar.showing)
        }
        tryCompare(bar, "showing", false)
        compare(bar.text, data.messages[data.messages.length - 1])
    }

    // After a run of stale errors the outcome of "Generate Site" shows as soon as the
    // sequence ends, not some showing times later.
    function test_anOutcomeDoesNotWaitBehindStaleErrors() {
        fixture.provider.updateFolderData(fixture.makeFolder("Empty", []))
        for (let i = 0; i < 10; ++i)
            page.showMessage("stale error " + i)
        mouseClick(find("generateButton"))
        tryCompare(fixture.provider, "isGenerating", false)
        compare(messageText(), "No markdown files to process.")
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
        tryVerify(() => siteCard(), 5000, "the card shows once the site is written")
        compare(messageText(), "Generated 1 URLs")
        verify(generate.activeFocus, "focus comes back to the button that started the sequence")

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

    // The home screen's given measures: the content box (at most this wide, centred, padded
    // on every side), the spaces of its column, the gap beside the folder button, and the
    // site card's corners and padding.
    readonly property real boxMaxWidth: 1000
    readonly property real boxPadding: 40
    readonly property real spaceBelowHeading: 30
    readonly property real spaceBelowSelector: 30
    readonly property real spaceBelowGenerate: 100
    readonly property real folderButtonGap: 24
    readonly property real cardRadius: 32
    readonly property real cardPadding: 36
    // Material 3's heights of the top app bar, the outlined text field and a button.
    readonly property real materialAppBarHeight: 64
    readonly property real materialFieldHeight: 56
    readonly property real materialButtonHeight: 40

    // Whether `item` lies within `container`, both mapped to the page.
    function liesWithin(item, container) {
        const a = item.mapToItem(page, 0, 0)
        const b = container.mapToItem(page, 0, 0)
        return a.x >= b.x && a.y >= b.y && a.x + item.width <= b.x + container.width
               && a.y + item.height <= b.y + container.height
    }

    // A home screen wider than the content box, with its site card.
    function generatedWidePage() {
        page.width = boxMaxWidth + 200
        fixture.provider.updateFolderData(fixture.makeFolder("Notes", ["a.md"]))
        mouseClick(find("generateButton"))
        tryVerify(() => siteCard(), 5000, "the card shows once the site is written")
        waitForRendering(page)
    }

    function at(item) {
        return item.mapToItem(page, 0, 0)
    }

    // Where each part sits relative to the page, in a window wider than the content box.
    function test_layoutFollowsTheMaterialMeasures() {
        generatedWidePage()
        const appBar = find("appBar")
        const heading = find("heading")
        const selector = find("folderSelector")
        const field = find("pathField")
        const folderButton = find("folderButton")
        const generate = find("generateButton")
        const card = siteCard()

        compare(appBar.height, materialAppBarHeight)
        compare(Qt.colorEqual(appBar.background.color, Theme.colors.inversePrimary), true)
        compare(at(heading).x, (page.width - boxMaxWidth) / 2 + boxPadding, "centred and padded")
        compare(at(heading).y, at(appBar).y + appBar.height + boxPadding)
        compare(heading.font.pixelSize, Theme.headlineMedium.pixelSize)
        compare(at(selector).y, at(heading).y + heading.height + spaceBelowHeading)
        compare(field.height, materialFieldHeight)
        compare(selector.width, boxMaxWidth - 2 * boxPadding)
        compare(at(folderButton).x - (at(field).x + field.width), folderButtonGap)
        verify(liesWithin(field, selector) && liesWithin(folderButton, selector),
               "the selector's controls lie within its row")
        compare(at(generate).y, at(selector).y + selector.height + spaceBelowSelector)
        compare(at(generate).x, at(selector).x)
        compare(generate.height, materialButtonHeight)
        compare(at(card).y, at(generate).y + generate.height + spaceBelowGenerate)
        compare(at(card).x, at(selector).x)
        compare(card.width, selector.width)
        verify(liesWithin(card, page), "the card lies within the window")
    }

    function test_theCardFollowsTheMaterialMeasures() {
        generatedWidePage()
        const card = siteCard()
        compare(card.background.radius, cardRadius)
        compare(card.padding, cardPadding)
        compare(Qt.colorEqual(card.background.color, Theme.colors.primaryContainer), true)
        const name = findChild(card, "siteName")
        compare(Qt.colorEqual(name.color, Theme.colors.onPrimaryContainer), true)
        compare(name.font.pixelSize, Theme.headlineSmall.pixelSize)
    }

    // The two buttons that have keys name them in their tooltips, shown on hover.
    function test_tooltipsNameTheKeys_data() {
        return [
            { tag: "folder button", button: "folderButton", text: "Choose Markdown folder (Ctrl+O)" },
            { tag: "Generate Site", button: "generateButton", text: "Generate Site (Ctrl+Return)" },
        ]
    }

    function test_tooltipsNameTheKeys(data) {
        fixture.provider.updateFolderData(fixture.makeFolder("Notes", ["a.md"]))
        const button = find(data.button)
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => {
            const tip = findChild(button, data.button + "Tooltip")
            return tip && tip.opened
        }, 5000, "the tooltip opens")
        compare(findChild(button, data.button + "Tooltip").text, data.text)
    }

    function test_keyboardFocusShowsARing() {
        const button = find("folderButton")
        find("pathField").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(button.visualFocus)
        const ring = findChild(button.background, "focusRing")
        verify(ring && ring.visible)
    }

    // The indicator of one page written of three, as painted: the written third in the
    // primary colour, the rest as track.
    function verifyOneThirdPainted(indicator) {
        waitForRendering(page)
        const image = grabImage(page)
        const done = indicator.mapToItem(page, indicator.width / 6, indicator.height / 2)
        const rest = indicator.mapToItem(page, indicator.width * 2 / 3, indicator.height / 2)
        verify(Qt.colorEqual(image.pixel(done.x, done.y), Theme.colors.primary),
               "the written third is painted")
        verify(Qt.colorEqual(image.pixel(rest.x, rest.y), Theme.colors.secondaryContainer),
               "the rest is painted as track")
    }

    // A sequence that lasts: the window keeps painting and shows how many pages are written
    // of how many, the controls take neither keys nor clicks, and when it ends the card and
    // the count come together and focus is back where it was.
    function test_aLongSequenceShowsProgressAndTakesNoInput() {
        fixture.holdGeneration = true
        const notes = fixture.makeFolder("Notes", ["a.md", "b.md", "c.md"])
        fixture.provider.updateFolderData(notes)
        const generate = find("generateButton")
        generate.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(fixture.provider.isGenerating)

        const progress = find("generateProgress")
        const indicator = find("progressIndicator")
        tryCompare(progress, "visible", true)
        tryCompare(indicator, "value", 1)
        compare(indicator.to, 3)
        compare(find("progressLabel").text, "Writing pages: 1 of 3")
        verifyOneThirdPainted(indicator)

        keyClick("x")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        mouseClick(find("pathField"))
        mouseClick(generate)
        compare(fixture.provider.markdownFolder, notes)
        verify(!find("pathField").activeFocus)
        compare(siteCard(), null)
        compare(find("messageBar").showing, false)

        fixture.releaseGeneration()
        tryCompare(find("messageBar"), "text", "Generated 3 URLs")
        verify(siteCard())
        compare(progress.visible, false)
        verify(generate.activeFocus)
        compare(fixture.logLines.filter(line => line.startsWith("Generated URLs:")).length, 1,
                "the presses while it ran started nothing")
    }

    // A site of one note, generated and waited for, with the message bar quiet again.
    function generateQuietly() {
        const bar = find("messageBar")
        bar.duration = 1
        fixture.provider.updateFolderData(fixture.makeFolder("Notes", ["a.md"]))
        fixture.provider.generateSite()
        tryVerify(() => siteCard(), 5000, "the card shows once the site is written")
        tryCompare(bar, "showing", false)
        bar.duration = 60000
    }

    // Whether `item` shows whole in the body, above the message bar when one shows.
    function shownWhole(item) {
        const body = find("body")
        const top = item.mapToItem(page, 0, 0).y
        const bottom = top + item.height
        const bodyTop = body.mapToItem(page, 0, 0).y
        const visibleBottom = page.height - find("messageBar").coveredHeight
        return top >= bodyTop && bottom <= visibleBottom
    }

    // In a short window, Tab to a control below the fold (or under the message bar)
    // scrolls it into view, and Shift+Tab back scrolls up again.
    function test_focusScrollsTheControlIntoView_data() {
        return [
            { tag: "short window", width: 1000, height: 400, message: "" },
            { tag: "short window with a message", width: 1000, height: 400,
              message: "Selected: /home/someone/Documents/Notes" },
            { tag: "small window with a message", width: 480, height: 300,
              message: "A message long enough to wrap onto a second line in a narrow window" },
        ]
    }

    function test_focusScrollsTheControlIntoView(data) {
        page.width = data.width
        page.height = data.height
        generateQuietly()
        const field = find("pathField")
        field.forceActiveFocus()
        if (data.message !== "")
            page.showMessage(data.message)
        verify(shownWhole(field))

        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        const generate = find("generateButton")
        verify(generate.activeFocus)
        tryVerify(() => shownWhole(generate), 1000, "Generate Site scrolls into view")
        keyClick(Qt.Key_Tab)
        const serverButton = findChild(siteCard(), "serverButton")
        verify(serverButton.activeFocus)
        tryVerify(() => shownWhole(serverButton), 1000, "the card's button scrolls into view")

        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(field.activeFocus)
        tryVerify(() => shownWhole(field), 1000, "the path field scrolls back into view")
    }

    // A message that appears over the focused control moves the body so the control shows.
    function test_aMessageDoesNotCoverTheFocusedControl() {
        page.height = 400
        generateQuietly()
        const serverButton = findChild(siteCard(), "serverButton")
        serverButton.forceActiveFocus()
        tryVerify(() => shownWhole(serverButton))
        page.showMessage("Generated 1 URLs")
        tryVerify(() => shownWhole(serverButton), 1000, "the bar leaves the button in view")
    }

    function test_scrollBarShowsWhenTheContentIsTaller_data() {
        return [
            { tag: "short", height: 400, shown: true },
            { tag: "tall", height: 1200, shown: false },
        ]
    }

    function test_scrollBarShowsWhenTheContentIsTaller(data) {
        page.height = data.height
        generateQuietly()
        const bar = find("bodyScrollBar")
        tryCompare(bar, "visible", data.shown)
        if (data.shown)
            verify(bar.height > 0 && bar.size < 1)
    }
}
