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

    function test_firstSizeFitsTheScreen_data() {
        return [
            { tag: "roomy screen", available: Qt.size(1920, 1160), wanted: Qt.size(1000, 760),
              expected: Qt.size(1000, 760) },
            { tag: "1920x1200 at scale 2", available: Qt.size(960, 600),
              wanted: Qt.size(1000, 760), expected: Qt.size(864, 540) },
            { tag: "small screen, least size", available: Qt.size(400, 300),
              wanted: Qt.size(480, 400), expected: Qt.size(360, 270) },
            { tag: "least size on a roomy screen", available: Qt.size(1920, 1160),
              wanted: Qt.size(480, 400), expected: Qt.size(480, 400) },
        ]
    }

    function test_firstSizeFitsTheScreen(data) {
        const fixture = createTemporaryObject(fixtureComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Velmora/MainApp.qml")
        const window = createTemporaryObject(component, testCase, { provider: fixture.provider })
        verify(window)
        compare(window.fitted(data.wanted, data.available, window.screenShare), data.expected)
    }

    // On the screen the test runs on (offscreen: 800x600, or smaller under QT_SCALE_FACTOR),
    // the window opens no larger than the screen's free area, and may be made smaller still.
    function test_theWindowOpensWithinTheScreen() {
        const fixture = createTemporaryObject(fixtureComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Velmora/MainApp.qml")
        const window = createTemporaryObject(component, testCase, { provider: fixture.provider })
        verify(window)
        tryVerify(() => window.visible && window.width > 0)
        verify(window.width <= window.Screen.desktopAvailableWidth,
               window.width + " > " + window.Screen.desktopAvailableWidth)
        verify(window.height <= window.Screen.desktopAvailableHeight,
               window.height + " > " + window.Screen.desktopAvailableHeight)
        verify(window.minimumWidth <= window.width && window.minimumHeight <= window.height)
    }
}
