// SPDX-License-Identifier: MIT
import QtQuick
import QtTest
import Velmora
import Velmora.TestSupport

// The selector around the picker: the dialog it holds, and the path field following the
// picker's outcome, given straight to the provider without showing the system's dialog.
TestCase {
    id: testCase
    name: "FolderSelector"
    width: 1000
    height: 200
    visible: true
    when: windowShown

    Component {
        id: fixtureComponent
        ProviderFixture {}
    }

    Component {
        id: selectorComponent
        FolderSelector {
            width: testCase.width
        }
    }

    property ProviderFixture fixture
    property FolderSelector selector
    property var messages: []

    function init() {
        messages = []
        fixture = createTemporaryObject(fixtureComponent, testCase)
        fixture.provider.messageRequested.connect(text => messages.push(text))
        selector = createTemporaryObject(selectorComponent, testCase, { provider: fixture.provider })
    }

    // The selector's picker, never opened.
    function dialog() {
        const picker = findChild(selector, "folderPicker")
        verify(picker)
        return picker
    }

    function test_dialogOffersSelectFolder() {
        compare(dialog().acceptLabel, "Select Folder")
    }

    function test_acceptFillsThePathAndSaysWhich() {
        const notes = fixture.makeFolder("Notes", ["a.md", "b.md"])
        const field = findChild(selector, "pathField")
        field.forceActiveFocus()
        keyClick("x")
        fixture.provider.acceptPickedFolder("file://" + notes)

        compare(findChild(selector, "pathField").text, notes)
        compare(fixture.provider.markdownFiles.length, 2)
        compare(messages, ["Selected: " + notes])
        verify(fixture.logLines.includes("Selected Directory: " + notes))
    }

    function test_cancelChangesNothing() {
        fixture.provider.cancelPickedFolder()

        compare(findChild(selector, "pathField").text, "")
        compare(fixture.provider.markdownFolder, "")
        compare(messages, [])
        compare(fixture.logLines, ["No directory selected."])
    }

    function test_folderButtonIsNamedForEveryone() {
        const button = findChild(selector, "folderButton")
        verify(button.Accessible.name.length > 0)
        compare(button.text, button.Accessible.name)
    }

    // The tooltip names the button and the key that does the same from anywhere.
    function test_folderButtonShowsItsNameOnHover() {
        const button = findChild(selector, "folderButton")
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => {
            const tip = findChild(button, "folderButtonTooltip")
            return tip && tip.opened && tip.text === button.text + " (Ctrl+O)"
        })
    }
}
