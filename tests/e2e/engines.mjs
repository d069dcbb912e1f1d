// SPDX-License-Identifier: MIT
// The three browser engines the site is checked in, each from Debian's packages and driven
// the way it is best driven there: Chromium by playwright-core, Firefox ESR by puppeteer-core
// over WebDriver BiDi, WebKitGTK's MiniBrowser by WebKitWebDriver through selenium-webdriver.
// Every engine offers the same small surface, so one road runs in all three:
//   const browser = await engine.launch(options);   // options: see launchChromium
//   const tab = await browser.openTab(url);       // a new tab showing url
//   await tab.evaluate(fn, arg);                  // fn(arg) in the page, its result back
//   await tab.waitFor(fn, arg, what);             // until fn(arg) is true in the page
//   await browser.close();
import { spawn } from 'node:child_process';
import { accessSync, constants, existsSync, readdirSync } from 'node:fs';
import path from 'node:path';

export const stylesheetUrl = 'https://cdn.simplecss.org/simple.min.css';
export const viewport = { width: 1000, height: 760 };
const launchLimitMs = 60_000;
// How long a tab may take to show a change; generous, for a busy machine: speed is measured
// by the benchmark, not here.
export const changeLimitMs = 15_000;
const pollMs = 50;
const chromiumProgram = '/usr/bin/chromium';
const firefoxProgram = '/usr/bin/firefox-esr';
const webkitDriverProgram = '/usr/bin/WebKitWebDriver';
const xvfbProgram = '/usr/bin/Xvfb';

// A page's script fails while its document is being replaced by a reload; the condition is
// then asked again of the new document, until it holds or the time is up.
async function waitFor(evaluate, fn, arg, what, limitMs = changeLimitMs) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    let failure = null;
    try {
      if (await evaluate(fn, arg)) return;
    } catch (error) {
      failure = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`${what}: not within ${limitMs} ms` + (failure ? ` (${failure.message})` : ''));
    }
    await new Promise((resolve) => setTimeout(resolve, pollMs));
  }
}

function tabOf(evaluate) {
  return { evaluate, waitFor: (fn, arg, what, limitMs) => waitFor(evaluate, fn, arg, what, limitMs) };
}

// The first MiniBrowser of WebKitGTK's library folders (/usr/lib/<multiarch>/webkit2gtk-4.1).
function miniBrowser() {
  for (const folder of readdirSync('/usr/lib')) {
    const candidate = path.join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser');
    if (existsSync(candidate)) return candidate;
  }
  return '/usr/lib/<multiarch>/webkit2gtk-4.1/MiniBrowser';
}

// With `unrouted`, the stylesheet (and any address but localhost) fails in Chromium's own
// resolver instead of through a route: a benchmark that times reloads cannot have a request
// wait on a round trip through this process. The other engines route nothing.
async function launchChromium({ unrouted = false } = {}) {
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({
    executablePath: chromiumProgram,
    timeout: launchLimitMs,
    args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
      ...(unrouted ? ['--disable-quic', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost']
        : [])],
  });
  const context = await browser.newContext({ viewport });
  // CI has no network: the stylesheet fails the same way on every machine.
  if (!unrouted) await context.route(stylesheetUrl, (route) => route.abort('internetdisconnected'));
  return {
    playwright: browser,
    openTab: async (url) => {
      const page = await context.newPage();
      await page.goto(url);
      return tabOf((fn, arg) => page.evaluate(fn, arg));
    },
    close: () => browser.close(),
  };
}

async function launchFirefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxProgram,
    headless: true,
    defaultViewport: viewport,
    timeout: launchLimitMs,
  });
  return {
    openTab: async (url) => {
      const page = await browser.newPage();
      await page.goto(url);
      return tabOf((fn, arg) => page.evaluate(fn, arg));
    },
    close: () => browser.close(),
  };
}

// An X server of its own on a free display, which it names once it accepts clients.
function startXvfb() {
  const xvfb = spawn(xvfbProgram, ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
    { stdio: ['ignore', 'ignore', 'inherit', 'pipe'] });
  const display = new Promise((resolve, reject) => {
    xvfb.stdio[3].once('data', (data) => resolve(`:${String(data).trim()}`));
    xvfb.once('error', reject);
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code} before naming its display`)));
  });
  return { display, stop: () => xvfb.kill() };
}

// WebKitWebDriver is started here, on a free loopback port, and the client is told where it
// listens: nothing is looked for or downloaded. Each tab is a window of the one session.
async function launchWebKit() {
  const [{ Builder }, { default: remote }] = await Promise.all(
    [import('selenium-webdriver'), import('selenium-webdriver/remote/index.js')]);
  const xvfb = startXvfb();
  const stops = [xvfb.stop];
  const close = async () => {
    for (const stop of stops.reverse()) await stop();
  };
  try {
    const display = await xvfb.display;
    const service = new remote.DriverService.Builder(webkitDriverProgram)
      .setLoopback(true)
      .setEnvironment({ ...process.env, DISPLAY: display })
      .build();
    const address = await service.start(launchLimitMs);
    stops.push(() => service.kill());
    // MiniBrowser accepts an automation session only when started for one.
    const driver = await new Builder().usingServer(address).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] },
    }).build();
    stops.push(() => driver.quit());
    await driver.manage().window().setRect(viewport);
    let firstWindowFree = true;
    return {
      openTab: async (url) => {
        if (!firstWindowFree) await driver.switchTo().newWindow('tab');
        firstWindowFree = false;
        const handle = await driver.getWindowHandle();
        await driver.get(url);
        return tabOf(async (fn, arg) => {
          await driver.switchTo().window(handle);
          return driver.executeScript(fn, arg);
        });
      },
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}

// Each engine with the programs it needs and the Debian package that brings them.
export const engines = {
  chromium: {
    programs: () => [{ path: chromiumProgram, from: 'chromium' }],
    launch: launchChromium,
  },
  firefox: {
    programs: () => [{ path: firefoxProgram, from: 'firefox-esr' }],
    launch: launchFirefox,
  },
  webkit: {
    // MiniBrowser opens an automation tab behind the first one: only the first tab is visible,
    // and a hidden tab gets no animation frames.
    tabsOpenBehind: true,
    programs: () => [
      { path: webkitDriverProgram, from: 'webkit2gtk-driver' },
      { path: miniBrowser(), from: 'libwebkit2gtk-4.1-0' },
      { path: xvfbProgram, from: 'xvfb' },
    ],
    launch: launchWebKit,
  },
};

// The programs of `engine` that are not there to run, each with the package that brings it.
export function missingPrograms(engine) {
  return engine.programs().filter(({ path: program }) => {
    try {
      accessSync(program, constants.X_OK);
      return false;
    } catch {
      return true;
    }
  });
}
