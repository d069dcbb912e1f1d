// SPDX-License-Identifier: MIT
// The live road, the same in every engine: the site server follows its notes with the real
// watcher and live site, the test saves notes as an editor would, and the open tabs show what
// was saved. A tab of the saved note takes the new page in place: its document then equals a
// fresh load's, and the person's scroll position, selection, focus and open <details> stay, on
// the very nodes that did not change. A note that gains a script makes its tab reload instead,
// back at its scroll position. A tab of another note gets nothing, and the index gains a new
// note's entry.
import assert from 'node:assert/strict';
import { renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const filler = 'Another line of the note, long enough to take some room.\n\n';

// A note whose page has `heading` as its first h1, tall enough to scroll with many paragraphs.
function noteText(heading, paragraphs = 1) {
  return `# ${heading}\n\n${filler.repeat(paragraphs)}`;
}

// Written over in place, as an editor that truncates and writes the same file.
function saveInPlace(notesFolder, name, text) {
  writeFileSync(path.join(notesFolder, name), text);
}

// Written beside the note and renamed over it, as an editor that saves atomically.
function saveByRename(notesFolder, name, text) {
  const note = path.join(notesFolder, name);
  writeFileSync(`${note}.saving`, text);
  renameSync(`${note}.saving`, note);
}

// True in a page whose first h1 reads `text` once it has loaded to its end: a reloaded page
// puts its scroll position back at its load event, which a scroll made before would not survive.
export const showsHeading = (text) =>
  document.readyState === 'complete' && document.querySelector('h1')?.textContent === text;

const headingIs = (tab, heading) => tab.waitFor(showsHeading, heading, `a tab showing "${heading}"`);

// The mark lives in the document: a reload of the tab takes it away.
const markUntouched = (tab) => tab.evaluate(() => {
  window.velmoraUntouched = true;
});
const isUntouched = (tab) => tab.evaluate(() => window.velmoraUntouched === true);

// A note tall enough to scroll, with a <details> near its top that the person may open.
function detailedNote(heading, extra = '') {
  return `# ${heading}\n\n<details>\n<summary>More of the day</summary>\n` +
    `<p>Inside the details.</p>\n</details>\n\n${extra}${filler.repeat(100)}`;
}

// The body and head as they are now and as a fresh load of the page's file would make them; the
// live script is left out, and so is the open state of <details>, which is the person's.
const documentAndFreshLoad = async () => {
  const text = await (await fetch(location.pathname, { cache: 'no-store' })).text();
  const fresh = new DOMParser().parseFromString(text, 'text/html');
  const serialised = (doc) => {
    const body = doc.body.cloneNode(true);
    for (const script of body.querySelectorAll('script')) {
      if (script.textContent.includes('/.velmora/live')) script.remove();
    }
    for (const details of body.querySelectorAll('details')) details.removeAttribute('open');
    return { title: doc.title, head: doc.head.outerHTML, body: body.innerHTML };
  };
  return { now: serialised(document), fresh: serialised(fresh) };
};

async function equalsFreshLoad(tab, what) {
  const { now, fresh } = await tab.evaluate(documentAndFreshLoad);
  assert.deepEqual(now, fresh, `${what}: the document a fresh load shows`);
}

const placeKept = () => {
  const details = document.querySelector('details');
  const selection = getSelection();
  const selected = selection.rangeCount === 1 ? selection.getRangeAt(0).startContainer : null;
  return {
    scrollY,
    detailsOpen: details.open,
    detailsKept: details.velmoraKept === true,
    selectionKept: selected?.velmoraKept === true && selection.toString().length > 0,
    focusKept: document.activeElement.velmoraKept === true,
  };
};

// What the person has made of the page: scrolled down, the <details> opened, a paragraph far
// from the top selected and the lower Home link focused. The nodes are marked, so the check
// sees that they are the same nodes, not new ones equal to them.
const personsPlace = () => {
  history.scrollRestoration = 'manual';
  const details = document.querySelector('details');
  details.open = true;
  details.velmoraKept = true;
  // Focused first: WebKit lets go of the selection when a link takes the focus.
  const links = document.querySelectorAll('a');
  links[links.length - 1].velmoraKept = true;
  links[links.length - 1].focus();
  const paragraph = document.querySelectorAll('p')[60];
  paragraph.velmoraKept = true;
  const range = document.createRange();
  range.selectNodeContents(paragraph);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  scrollTo(0, 1200);
};

// Records every change made to the tab's document from now on, and whether it asked for its
// page again.
const watchDocument = (tab) => tab.evaluate(() => {
  window.velmoraChanges = [];
  new MutationObserver((records) => window.velmoraChanges.push(...records.map((r) => r.type)))
    .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
});
const documentActivity = (tab) => tab.evaluate(() => ({
  changes: window.velmoraChanges,
  fetches: performance.getEntriesByType('resource')
    .filter((entry) => new URL(entry.name).pathname === location.pathname).length,
}));

export async function checkLiveRoad(browser, home, server, notesFolder) {
  await server.followNotes();
  const myDay = await browser.openTab(`${home}/pages/my-day.html`);
  const welcome = await browser.openTab(`${home}/pages/welcome.html`);
  const index = await browser.openTab(`${home}/`);
  await headingIs(myDay, 'My Day');
  await headingIs(welcome, 'Welcome');
  await markUntouched(welcome);
  await watchDocument(welcome);
  await markUntouched(myDay);

  saveInPlace(notesFolder, 'My Day.md', detailedNote('My Day, saved in place'));
  await headingIs(myDay, 'My Day, saved in place');
  assert.ok(await isUntouched(myDay), 'the saved note\'s tab changed in place');
  await equalsFreshLoad(myDay, 'after a save in place');

  const place = {
    scrollY: 1200, detailsOpen: true, detailsKept: true, selectionKept: true, focusKept: true,
  };
  await myDay.evaluate(personsPlace);
  assert.deepEqual(await myDay.evaluate(placeKept), place, 'the person\'s place is made');
  saveByRename(notesFolder, 'My Day.md', detailedNote('My Day, saved by rename'));
  await headingIs(myDay, 'My Day, saved by rename');
  assert.ok(await isUntouched(myDay), 'the saved note\'s tab changed in place again');
  await equalsFreshLoad(myDay, 'after a save by rename');
  assert.deepEqual(await myDay.evaluate(placeKept), place,
    'what the person made of the page stays');

  // A script would not run in place: the tab reloads, and puts its scroll position back.
  const script = '<script>document.documentElement.dataset.ran = "yes";</script>\n\n';
  saveByRename(notesFolder, 'My Day.md', detailedNote('My Day, with a script', script));
  await myDay.waitFor(() => document.documentElement.dataset.ran === 'yes' &&
    document.readyState === 'complete', null, 'the tab reloaded to run the note\'s script');
  assert.ok(!(await isUntouched(myDay)), 'the tab of a note with a script reloaded');
  await headingIs(myDay, 'My Day, with a script');
  await myDay.waitFor(() => scrollY === 1200, null, 'the reloaded tab back at its scroll position');

  // Three saves of another note have each reached their own tab since the watch began, so
  // anything this tab was wrongly told would have shown by now.
  assert.ok(await isUntouched(welcome), 'the tab of a note that was not saved stayed as it was');
  assert.deepEqual(await documentActivity(welcome), { changes: [], fetches: 0 },
    'the tab of a note that was not saved got nothing');
  await headingIs(welcome, 'Welcome');

  saveInPlace(notesFolder, 'Evening.md', '# Evening\n\nA walk by the river.\n');
  await index.waitFor(
    () => [...document.querySelectorAll('h2')].some((h) => h.textContent === 'Evening'), null,
    'the index listing the new note');
  const entry = await index.evaluate(() => {
    const heading = [...document.querySelectorAll('h2')].find((h) => h.textContent === 'Evening');
    const excerpt = heading.nextElementSibling;
    return { excerpt: excerpt.textContent, link: excerpt.nextElementSibling.getAttribute('href') };
  });
  assert.deepEqual(entry, { excerpt: 'Evening A walk by the river.', link: '/pages/evening.html' },
    'the new note\'s index entry');
}
