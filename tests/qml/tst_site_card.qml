// SPDX-License-Identifier: MIT
import QtQuick
import QtTest
import Velmora
import Velmora.TestSupport

// The site card's button against a real preview server.
TestCase {
    id: testCase
    name: "SiteCard"
    width: 1000
    height: 760
    visible: true
    when: windowShown

    Component {
        id: fixtureComponent
        ProviderFixture {}
    }

    Component {
        id: takenPortFixtureComponent
        ProviderFixture { portTaken: true }
    }

    Component {
        id: pageComponent
        MyHomePage {
            width: testCase.width
            height: testCase.height
        }
    }

    // A home screen whose provider has generated a site of one note.
    function generatedPage(fixtureKind) {
        const fixture = createTemporaryObject(fixtureKind, testCase)
        const page = createTemporaryObject(pageComponent, testCase, { provider: fixture.provider })
        fixture.provider.updateFolderData(fixture.makeFolder("Notes", ["a.md"]))
        mouseClick(findChild(page, "generateButton"))
        tryVerify(() => findChild(page, "siteCardLoader").item, 5000, "the card shows")
        const card = findChild(page, "siteCardLoader").item
        waitForRendering(card)
        return { fixture: fixture, page: page, button: findChild(card, "serverButton") }
    }

    function test_previewStartsAndStopsTheServer() {
        const view = generatedPage(fixtureComponent)
        compare(view.button.text, "Preview")

        mouseClick(view.button)
        compare(view.button.text, "Stop Server")
        compare(view.fixture.openedUrls.length, 1)
        verify(view.fixture.openedUrls[0].startsWith("http://localhost:"))

        mouseClick(view.button)
        compare(view.button.text, "Preview")
        compare(view.fixture.provider.isServerRunning, false)
    }

    function test_takenPortKeepsPreviewAndShowsTheError() {
        const view = generatedPage(takenPortFixtureComponent)
        const bar = findChild(view.page, "messageBar")
        compare(bar.text, "Generated 1 URLs")
        mouseClick(view.button)

        compare(view.button.text, "Preview")
        compare(view.fixture.provider.isServerRunning, false)
        compare(view.fixture.openedUrls.length, 0)
        verify(bar.text !== "Generated 1 URLs" && bar.text !== "",
               "the error replaces the earlier message at once")
    }

    function test_generatingAnotherFolderRenamesTheCard() {
        const view = generatedPage(fixtureComponent)
        mouseClick(view.button)
        view.fixture.provider.updateFolderData(view.fixture.makeFolder("Journal", ["b.md"]))
        mouseClick(findChild(view.page, "generateButton"))

        const card = findChild(view.page, "siteCardLoader").item
        tryCompare(findChild(card, "siteName"), "text", "Journal")
        compare(view.button.text, "Stop Server")
    }
}
