import QtQuick
import QtTest
import Velmora
import Velmora.Style
import Velmora.TestSupport

// The application's root as main.cpp loads it: its modules and resources are all there.
TestCase {
    id: testCase
    name: "MainApp"
    when: windowShown

    Component {
        id: fixtureComponent
        ProviderFixture {}
    }

    function test_windowIsVelmoraWithItsHomeScreen() {
        const fixture = createTemporaryObject(fixtureComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Velmora/MainApp.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = createTemporaryObject(component, testCase, { provider: fixture.provider })
        verify(window)
        compare(window.title, "Velmora")
        window.requestActivate()
        tryVerify(() => window.active)
        const page = findChild(window.contentItem, "folderSelector")
        verify(page, "the home screen is in the window")
        tryVerify(() => window.activeFocusItem && window.activeFocusItem.objectName === "pathField",
                  5000, "typing goes to the path field from the start")
    }

    function test_iconFontIsEmbedded() {
        tryCompare(Theme.iconFont, "status", FontLoader.Ready)
        compare(Theme.iconFontFamily, "Material Icons")
    }

    function test_colourRolesComeFromTheVelmoraSeed() {
        compare(Theme.colors.seed, "#673ab7")
        verify(!Qt.colorEqual(Theme.colors.primary, Theme.colors.inversePrimary))
    }
}
