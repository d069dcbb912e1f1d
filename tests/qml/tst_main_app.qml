// SPDX-License-Identifier: MIT
import QtQuick
import QtTest
import Velmora
import Velmora.App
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

    // The colour the whole scheme is generated from.
    readonly property color velmoraSeed: "#673ab7"

    function test_colourRolesComeFromTheVelmoraSeed() {
        verify(Qt.colorEqual(Theme.colors.seed, velmoraSeed), String(Theme.colors.seed))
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

    Component {
        id: appearanceComponent
        DesktopAppearance {}
    }

    // Schemes of their own, light and dark, to hold the window's colours to. Made once and kept:
    // Qt 6.4 cannot give a property map an initial property (the dark one is set dark when the
    // case starts), and Qt 6.8.2 crashes when looking up destroy() on one, which the clean-up of
    // temporary objects does.
    ColorScheme {
        id: lightScheme
    }
    ColorScheme {
        id: darkScheme
    }

    function initTestCase() {
        darkScheme.dark = true
    }

    function opaque(colour) {
        return Qt.rgba(colour.r, colour.g, colour.b, 1).toString()
    }

    function schemeOf(dark) {
        return dark ? darkScheme : lightScheme
    }

    // The colours of every role of the scheme, as opaque "#rrggbb" keys.
    function rolesOf(dark) {
        const scheme = schemeOf(dark)
        const roles = {}
        for (const name of scheme.keys())
            roles[opaque(scheme[name])] = name
        return roles
    }

    // Every colour an item of the tree paints with (fills, borders, text, selections), with
    // where it is; fully transparent ones paint nothing.
    function paintedColours(item, where, found) {
        const here = where + "/" + (item.objectName || String(item).split("(")[0])
        for (const name of ["color", "selectionColor", "selectedTextColor"]) {
            const value = item[name]
            if (value !== undefined && value !== null && value.a !== undefined && value.a > 0)
                found.push({ where: here + "." + name, colour: value })
        }
        if (item.border && item.border.width > 0)
            found.push({ where: here + ".border", colour: item.border.color })
        for (let i = 0; i < item.children.length; ++i)
            paintedColours(item.children[i], here, found)
        return found
    }

    // A window with a site card and a message showing, then the desktop switches: every
    // colour it paints, the window's own included, is a role of the new scheme.
    function test_switchingAppearanceLeavesNoRoleOfTheOtherScheme_data() {
        return [
            { tag: "light to dark", from: DesktopAppearance.PreferLight,
              to: DesktopAppearance.PreferDark, dark: true },
            { tag: "dark to light", from: DesktopAppearance.PreferDark,
              to: DesktopAppearance.PreferLight, dark: false },
            { tag: "dark to no preference", from: DesktopAppearance.PreferDark,
              to: DesktopAppearance.NoPreference, dark: false },
        ]
    }

    function test_switchingAppearanceLeavesNoRoleOfTheOtherScheme(data) {
        const fixture = createTemporaryObject(fixtureComponent, testCase)
        const appearance = createTemporaryObject(appearanceComponent, testCase,
                                                 { preference: data.from })
        const component = Qt.createComponent("qrc:/qt/qml/Velmora/MainApp.qml")
        const window = createTemporaryObject(component, testCase,
                                             { provider: fixture.provider, appearance: appearance })
        verify(window)
        compare(Theme.colors.dark, !data.dark)
        const bar = findChild(window.contentItem, "messageBar")
        bar.duration = 60000
        fixture.provider.updateFolderData(fixture.makeFolder("Notes", ["a.md"]))
        fixture.provider.generateSite()
        tryVerify(() => findChild(window.contentItem, "siteCardLoader").item, 5000, "the card")
        tryCompare(bar, "showing", true)

        appearance.preference = data.to
        compare(Theme.colors.dark, data.dark)
        const current = rolesOf(data.dark)
        const other = rolesOf(!data.dark)
        const painted = paintedColours(window.contentItem, "window", [])
        painted.push({ where: "window.color", colour: window.color })
        verify(painted.length > 20, "only " + painted.length + " colours found")
        for (const { where, colour } of painted) {
            const key = opaque(colour)
            verify(current[key] !== undefined,
                   where + " paints " + key + (other[key] !== undefined
                       ? ", the other scheme's " + other[key] : ", which is no role"))
        }
        const card = findChild(window.contentItem, "siteCardLoader").item
        verify(Qt.colorEqual(card.background.color, Theme.colors.primaryContainer))
        compare(opaque(window.color), opaque(Theme.colors.surface))
    }

    // Without an appearance to follow, or one that says nothing, the window is light.
    function test_theWindowIsLightUnlessTheDesktopPrefersDark() {
        const fixture = createTemporaryObject(fixtureComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Velmora/MainApp.qml")
        const window = createTemporaryObject(component, testCase, { provider: fixture.provider })
        verify(window)
        compare(Theme.colors.dark, false)
        compare(opaque(window.color), opaque(schemeOf(false).surface))
    }
}
