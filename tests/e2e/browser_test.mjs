// SPDX-License-Identifier: MIT
// Velmora's generated site in a real browser: the site that the real generator wrote and the
// real preview server serves, read in one of three engines from Debian's packages (engines.mjs).
//   node browser_test.mjs ENGINE SITE-SERVER NOTES-FOLDER WORK-FOLDER
// ENGINE is chromium, firefox or webkit; SITE-SERVER is velmora_e2e_site. Every engine takes the
// live road (live_road.mjs); Chromium, through playwright-core, also reads every page, checks
// what plain clients get and how the channels behave, and saves screenshots in
// WORK-FOLDER/screenshots. A missing browser skips the test (status 77), or fails it in CI.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { changeLimitMs, engines, missingPrograms, stylesheetUrl, viewport } from './engines.mjs';
import { checkLiveRoad, showsHeading } from './live_road.mjs';
import { startSiteServer } from './site_process.mjs';

const [engineName, siteServer, notesFolder, workFolder] = process.argv.slice(2);
const engine = engines[engineName];
if (!engine || !workFolder) {
  console.error('usage: node browser_test.mjs chromium|firefox|webkit SITE-SERVER NOTES-FOLDER WORK-FOLDER');
  process.exit(2);
}
const siteTitle = path.basename(notesFolder);
const screenshots = path.join(workFolder, 'screenshots');
const notesCopy = path.join(workFolder, siteTitle);
const siteFolder = path.join(notesCopy, `${siteTitle} site`);

// Every note of the fixture folder: its index heading and excerpt as the browser shows them,
// its page, and what the page must hold.
const notes = [
  {
    heading: 'Welcome',
    excerpt: 'Welcome These notes become a small website.',
    slug: 'welcome.html',
    check: async (page) => assert.equal(await page.locator('em').textContent(), 'small'),
  },
  {
    heading: 'My Day',
    excerpt: 'My Day Lisbon in May Porto in June',
    slug: 'my-day.html',
    check: async (page) =>
      assert.deepEqual(await page.locator('li').allTextContents(), ['Lisbon in May', 'Porto in June']),
  },
  {
    // Entities of the rendered note stay entities in the excerpt, so the browser shows the
    // characters themselves.
    heading: 'Q&A',
    excerpt: 'Q&A Why R&D? Because 2 < 3.',
    slug: 'qa.html',
    check: async (page) => assert.equal(await page.locator('strong').textContent(), 'R&D'),
  },
  {
    heading: 'Café Ideas',
    excerpt: 'Café Ideas A flat white, then a pastel de nata.',
    slug: 'caf-ideas.html',
    check: async (page) =>
      assert.equal(await page.locator('h1').textContent(), 'Café Ideas'),
  },
  {
    // The index shows the note's text with its tags removed; its page carries the HTML as
    // written, so the script runs there.
    heading: 'Raw HTML',
    excerpt:
      'Raw HTML The script did not run. ' +
      'document.getElementById("raw-result").textContent = "The script ran.";',
    slug: 'raw-html.html',
    check: async (page) =>
      assert.equal(await page.locator('#raw-result').textContent(), 'The script ran.'),
  },
  {
    // A draft that opens a comment and never closes it. Its page is written as the note is,
    // so the comment hides the rest of that page, its lower Home link included; in the index
    // the "<" shows as text and every entry keeps its heading, excerpt and link.
    heading: 'Draft',
    excerpt: 'Draft <!-- this is a draft',
    slug: 'draft.html',
    homeLinks: 1,
    check: async (page) => assert.equal(await page.getByText('this is a draft').count(), 0),
  },
];

// Documents the browser loaded; each one asks for the stylesheet once.
let documentsLoaded = 0;

// Follows a link and returns the response of the document it leads to.
async function follow(page, link, expectedUrl) {
  ++documentsLoaded;
  const response = page.waitForResponse((r) => r.url() === expectedUrl);
  await link.click();
  await page.waitForURL(expectedUrl);
  return response;
}

async function checkIndex(page, home) {
  assert.equal(await page.title(), siteTitle);
  assert.equal(await page.locator('h1').textContent(), siteTitle);
  assert.equal(await page.locator('link[rel="stylesheet"]').getAttribute('href'), stylesheetUrl);
  const headings = await page.locator('h2').allTextContents();
  assert.deepEqual([...headings].sort(), notes.map((n) => n.heading).sort(),
    `index of ${home} lists one heading per note`);
  for (const note of notes) {
    const entry = `xpath=//h2[normalize-space()="${note.heading}"]`;
    assert.equal(await page.locator(`${entry}/following-sibling::p[1]`).textContent(), note.excerpt,
      `excerpt of ${note.heading}`);
  }
  // Tags of the raw-HTML note are removed from its excerpt, so nothing of it runs here.
  assert.equal(await page.locator('#raw-result').count(), 0);
}

async function checkNotePage(page, note, response, home) {
  assert.equal(response.status(), 200, `status of ${response.url()}`);
  assert.match(response.headers()['content-type'] ?? '', /^text\/html/);
  assert.equal(await page.title(), note.slug.replace(/\.html$/, ''));
  assert.equal(await page.locator('h1').first().textContent(), note.heading);
  assert.equal(await page.locator('a', { hasText: 'Home' }).count(), note.homeLinks ?? 2,
    `Home links of ${note.slug}`);
  await note.check(page);
  const back = await follow(page, page.locator('a', { hasText: 'Home' }).first(), `${home}/`);
  assert.equal(back.status(), 200);
  assert.equal(await page.locator('h1').textContent(), siteTitle);
}

// The server listens on 127.0.0.1 only, but `localhost` may name ::1 first: Debian's installer
// writes "::1 localhost" into /etc/hosts, and Node keeps the resolver's order. So a plain
// client tries each address of the name in turn, as browsers do.
const ipv6First = (hostname, options, callback) => {
  const addresses = [{ address: '::1', family: 6 }, { address: '127.0.0.1', family: 4 }];
  if (options.all) callback(null, addresses);
  else callback(null, addresses[0].address, addresses[0].family);
};

// A request from a plain client: no Sec-Fetch-Dest unless given. `lookup` stands in for the
// system's resolver.
function plainRequest(url, method = 'GET', headers = {}, lookup = undefined) {
  return new Promise((resolve, reject) => {
    const options = { method, headers, autoSelectFamily: true, lookup };
    const request = http.request(url, options, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({
        status: response.statusCode,
        length: Number(response.headers['content-length']),
        body: Buffer.concat(chunks).toString('utf8'),
      }));
    });
    request.on('error', reject);
    request.end();
  });
}

// Written beside the file and renamed over it, as the generator writes.
function rewrite(sitePath, html) {
  const file = path.join(siteFolder, sitePath);
  writeFileSync(`${file}.new`, html);
  renameSync(`${file}.new`, file);
}

// A page with `heading` as its one h1, tall enough to scroll when `paragraphs` is large.
// With `image`, an image from that address ends the page, below anything a test scrolls to, so
// that its coming or failing moves nothing above it. With `script`, the page holds a script of
// its own, so a tab showing it reloads rather than taking it in place.
function pageText(heading, paragraphs = 1, image = null, script = false) {
  const filler = '<p>Another line of the note, long enough to take some room.</p>\n'.repeat(paragraphs);
  const picture = image ? `<p><img src="${image}" alt="A picture" width="200" height="100"></p>\n` : '';
  const own = script ? '<script>document.body.dataset.own = "ran";</script>\n' : '';
  return `<!DOCTYPE html>\n<html>\n<head><title>${heading}</title></head>\n<body>\n` +
    `<h1>${heading}</h1>\n${filler}${picture}${own}</body>\n</html>\n`;
}

async function headingIs(page, heading) {
  await page.waitForFunction(showsHeading, heading, { timeout: changeLimitMs });
}

// Opens a tab at `sitePath` that records what each of its live channels received.
async function openTab(context, home, sitePath) {
  const page = await context.newPage();
  const channels = [];
  page.on('websocket', (socket) => {
    const channel = { frames: [] };
    channel.closed = new Promise((resolve) => socket.on('close', resolve));
    socket.on('framereceived', (frame) => channel.frames.push(frame.payload));
    channels.push(channel);
  });
  const response = await page.goto(`${home}${sitePath}`);
  assert.equal(response.status(), 200, `status of ${sitePath}`);
  return { page, channels, response };
}

// Plain clients and a page's own fetch get the file as it is on disk; a browser's navigation
// gets the script, with HEAD announcing the same length.
async function checkExactBytes(tab, home) {
  const sitePath = '/pages/welcome.html';
  const onDisk = readFileSync(path.join(siteFolder, sitePath), 'utf8');
  assert.ok(!onDisk.includes('.velmora/live'), 'the file on disk holds no script');
  const plain = await plainRequest(`${home}${sitePath}`);
  assert.equal(plain.body, onDisk, 'a plain client gets the exact bytes');
  const viaIpv6First = await plainRequest(`${home}${sitePath}`, 'GET', {}, ipv6First);
  assert.equal(viaIpv6First.body, onDisk, 'a client whose resolver gives ::1 first still connects');
  const plainHead = await plainRequest(`${home}${sitePath}`, 'HEAD');
  assert.equal(plainHead.length, Buffer.byteLength(onDisk));
  const fetched = await tab.page.evaluate((url) => fetch(url).then((r) => r.text()), sitePath);
  assert.equal(fetched, onDisk, 'a script\'s fetch gets the exact bytes');

  const navigation = { 'Sec-Fetch-Dest': 'document' };
  const navigated = await plainRequest(`${home}${sitePath}`, 'GET', navigation);
  assert.ok(navigated.body.includes('/.velmora/live'), 'a navigation gets the script');
  assert.equal(navigated.body.replace(/<script>\(\(\)=>\{const page=[^]*?<\/script>\n/, ''), onDisk);
  const navigatedHead = await plainRequest(`${home}${sitePath}`, 'HEAD', navigation);
  assert.equal(navigatedHead.length, Buffer.byteLength(navigated.body));
  assert.ok((await tab.response.text()).includes('/.velmora/live'), 'the browser got the script');
}

// A tab reloads when its own page changes outside its body, and takes a change of its body in
// place, keeping its scroll position either way; an image that did not change is neither
// fetched again nor made anew. A tab of another page hears nothing, until it catches up, after
// a restart, on a change made while its channel was gone.
async function checkReloads(context, home, server) {
  const myDay = await openTab(context, home, '/pages/my-day.html');
  const welcome = await openTab(context, home, '/pages/welcome.html');
  await checkExactBytes(welcome, home);
  writeFileSync(path.join(siteFolder, 'picture.svg'),
    '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"></svg>\n');
  const pictureUrl = `${home}/picture.svg`;
  let pictureFetches = 0;
  myDay.page.on('request', (request) => {
    if (request.url() === pictureUrl) ++pictureFetches;
  });

  rewrite('/pages/my-day.html', pageText('My Day, edited once', 100, '/picture.svg'));
  server.order('announce /pages/my-day.html /index.html');
  await headingIs(myDay.page, 'My Day, edited once');
  await myDay.page.waitForFunction(() => document.querySelector('img').complete, null,
    { timeout: changeLimitMs });

  // The browser's own restoring is turned off for this history entry, so the page keeps its
  // place by itself.
  await myDay.page.evaluate(() => {
    history.scrollRestoration = 'manual';
    scrollTo(0, 1200);
    document.querySelector('img').velmoraKept = true;
  });
  rewrite('/pages/my-day.html', pageText('My Day, edited twice', 100, '/picture.svg'));
  server.order('announce /pages/./my-day.html');
  await headingIs(myDay.page, 'My Day, edited twice');
  await myDay.page.waitForFunction(() => scrollY === 1200, null, { timeout: changeLimitMs });
  assert.ok(await myDay.page.evaluate(() => document.querySelector('img').velmoraKept === true),
    'the unchanged image is the same element');
  assert.equal(pictureFetches, 1, 'the unchanged image was fetched once');
  await checkScrollGivesWay(myDay.page, server);

  // The channel's end comes after anything sent on it before, so its frames are complete.
  rewrite('/pages/welcome.html', pageText('Welcome, edited while stopped'));
  server.order('restart');
  await welcome.channels[0].closed;
  assert.deepEqual(welcome.channels[0].frames, [], 'the other tab heard of no change');
  await headingIs(welcome.page, 'Welcome, edited while stopped');
}

// The reloaded page is readable while a slow image still holds its load; a person who scrolls
// it then keeps the place they scrolled to, instead of being taken back when the image comes.
// The page holds a script, so the tab reloads.
async function checkScrollGivesWay(page, server) {
  const slowImage = 'https://images.example.org/slow-picture.png';
  let releaseImage;
  const imageHeld = new Promise((resolve) => { releaseImage = resolve; });
  await page.route(slowImage, async (route) => {
    await imageHeld;
    await route.abort('internetdisconnected');
  });
  rewrite('/pages/my-day.html', pageText('My Day, edited thrice', 100, slowImage, true));
  server.order('announce /pages/my-day.html');
  await page.waitForFunction(
    (text) => document.readyState === 'interactive' && document.querySelector('h1')?.textContent === text,
    'My Day, edited thrice', { timeout: changeLimitMs });

  await page.mouse.move(200, 200);
  await page.mouse.wheel(0, 400);
  await page.waitForFunction(() => scrollY === 400, null, { timeout: changeLimitMs });
  releaseImage();
  // Resolves after every load listener, the page's own included, has run.
  const settled = await page.evaluate(() => new Promise((resolve) => {
    const after = () => setTimeout(() => resolve(scrollY), 0);
    if (document.readyState === 'complete') after();
    else addEventListener('load', after, { once: true });
  }));
  assert.equal(settled, 400, 'the scroll the person made stays');
}

// Twenty tabs hold twenty channels, none of them from the browser's six connections per host:
// every tab reloads and a new page still loads.
async function checkManyTabs(context, home, server) {
  const tabs = [];
  for (let i = 0; i < 20; ++i) tabs.push(await openTab(context, home, '/'));
  rewrite('/index.html', pageText('Index, edited'));
  server.order('announce /index.html');
  await Promise.all(tabs.map((tab) => headingIs(tab.page, 'Index, edited')));
  const another = await openTab(context, home, '/pages/qa.html');
  assert.equal(await another.page.locator('h1').first().textContent(), 'Q&A');
}

async function checkLivePreview(browser, home, server) {
  const context = await browser.newContext({ viewport });
  await context.route(stylesheetUrl, (route) => route.abort('internetdisconnected'));
  try {
    await checkReloads(context, home, server);
    await checkManyTabs(context, home, server);
  } finally {
    await context.close();
  }
}

// The programs an engine needs; without one the test is skipped, except in CI.
function checkPrograms() {
  const missing = missingPrograms(engine);
  if (missing.length === 0) return;
  const list = missing.map((p) => `${p.path} (Debian package ${p.from})`).join(', ');
  if (process.env.CI === 'true') {
    console.error(`The browser test in ${engineName} needs ${list}: tools/install-deps.sh installs it`);
    process.exit(1);
  }
  console.log(`Skipped: the browser test in ${engineName} needs ${list}. tools/install-deps.sh ` +
    'installs it; the README says how to leave this test out.');
  process.exit(77);
}

// Every page of the site read in Chromium, then what plain clients and the live channels get.
async function checkSiteInChromium(browser, home, server) {
  const page = await browser.newPage({ viewport });
  const consoleErrors = [];
  const pageErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push({ text: message.text(), url: message.location().url });
  });
  page.on('pageerror', (error) => pageErrors.push(error.message));
  // CI has no network: the stylesheet fails the same way on every machine.
  await page.route(stylesheetUrl, (route) => route.abort('internetdisconnected'));

  ++documentsLoaded;
  const first = await page.goto(`${home}/`);
  assert.equal(first.status(), 200);
  await checkIndex(page, home);
  await page.screenshot({ path: path.join(screenshots, 'index.png'), fullPage: true });

  for (const note of notes) {
    const entry = `xpath=//h2[normalize-space()="${note.heading}"]/following-sibling::a[1]`;
    const link = page.locator(entry);
    assert.equal(await link.textContent(), 'Read more');
    const response = await follow(page, link, `${home}/pages/${note.slug}`);
    if (note.slug === 'my-day.html') {
      await page.screenshot({ path: path.join(screenshots, 'page.png'), fullPage: true });
    }
    await checkNotePage(page, note, response, home);
  }

  assert.deepEqual(pageErrors, [], 'scripts of the site threw');
  const foreign = consoleErrors.filter((e) => e.url !== stylesheetUrl);
  assert.deepEqual(foreign, [], 'console errors other than the stylesheet\'s');
  assert.equal(consoleErrors.length, documentsLoaded, 'every document reports its stylesheet');
  await page.close();

  await checkLivePreview(browser, home, server);
}

async function main() {
  checkPrograms();
  mkdirSync(screenshots, { recursive: true });
  const server = startSiteServer(siteServer, notesFolder, workFolder);
  let browser = null;
  try {
    const { url: home, opened } = await server.started;
    assert.equal(opened, home, 'the opener is asked for the address the server logged');
    browser = await engine.launch();
    if (browser.playwright) await checkSiteInChromium(browser.playwright, home, server);
    await checkLiveRoad(browser, home, server, notesCopy);
  } finally {
    if (browser) await browser.close();
    server.close();
  }
  const { code, lines } = await server.stopped;
  assert.equal(code, 0, 'velmora_e2e_site ends cleanly once its input closes');
  assert.equal(lines.at(-1), 'Web server stopped.');
  console.log(`browser test in ${engineName} passed` +
    (browser.playwright ? `; screenshots in ${screenshots}` : ''));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
