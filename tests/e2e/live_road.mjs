// SPDX-License-Identifier: MIT
// The live road, the same in every engine: the site server follows its notes with the real
// watcher and live site, the test saves notes as an editor would, and the open tabs show what
// was saved. A tab of the saved note reloads and keeps its scroll position, a tab of another
// note stays as it is, and the index gains a new note's entry.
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

export async function checkLiveRoad(browser, home, server, notesFolder) {
  await server.followNotes();
  const myDay = await browser.openTab(`${home}/pages/my-day.html`);
  const welcome = await browser.openTab(`${home}/pages/welcome.html`);
  const index = await browser.openTab(`${home}/`);
  await headingIs(myDay, 'My Day');
  await headingIs(welcome, 'Welcome');
  await markUntouched(welcome);

  saveInPlace(notesFolder, 'My Day.md', noteText('My Day, saved in place', 100));
  await headingIs(myDay, 'My Day, saved in place');

  // The browser's own restoring is turned off for this history entry, so the page keeps its
  // place by itself.
  const scrolled = await myDay.evaluate(() => {
    history.scrollRestoration = 'manual';
    scrollTo(0, 1200);
    return scrollY;
  });
  assert.equal(scrolled, 1200, 'the saved note\'s page scrolls');
  saveByRename(notesFolder, 'My Day.md', noteText('My Day, saved by rename', 100));
  await headingIs(myDay, 'My Day, saved by rename');
  await myDay.waitFor(() => scrollY === 1200, null, 'the reloaded tab back at its scroll position');

  // Two saves of another note have each reached their own tab since the mark was made, so a
  // reload this tab was wrongly told to make would have replaced its document by now.
  assert.ok(await isUntouched(welcome), 'the tab of a note that was not saved stayed as it was');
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
