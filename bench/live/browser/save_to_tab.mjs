// SPDX-License-Identifier: MIT
// From a note's save to its new text painted in an open tab, in Chromium, Firefox ESR and
// WebKitGTK (started as the browser test starts them, tests/e2e/engines.mjs), with eight tabs of
// the site open: the saved note's, in front, and seven others. Per engine: median and worst of a
// series of saves, in place and by rename, how many the tab took in place and how many by
// reload, and where the time of the in-place ones goes; then the server's CPU time while the
// tabs sit open and idle.
//
//   node save_to_tab.mjs --app VELMORA_LIVE_BENCH --notes FOLDER [--port P] [--saves N]
//                        [--idle-seconds S] [--engines chromium,firefox,webkit]
//     The whole chain: the headless app generates the site of FOLDER, serves it with live
//     preview, and regenerates on each save the script makes to FOLDER/"Bench Note.md". The
//     first save of the first engine comes as soon as its tab shows the note after Preview,
//     reported apart (the live state may still be in the making); the others once it says
//     "ready". One server serves every engine in turn: generating 10,000 notes once is enough.
//   node save_to_tab.mjs --site-server VELMORA_E2E_SITE --notes FOLDER [--saves N] [--engines ..]
//     The server's share alone: the browser test's server copies and generates FOLDER, the
//     script rewrites the note's page itself and tells the server through announceChanges.
//
// Every time is read on the page's own clock and set against the save's moment on the wall
// clock that the page's clock counts from (performance.timeOrigin), so neither the driver's
// polling nor its round trips count. In place, the new text counts as painted at the first frame
// after the change to the document (a requestAnimationFrame, then a task so that frame is
// drawn); the steps come from the page's resource timing of the live script's fetch and the
// server's "updated" line. A reloaded tab keeps no script of this process, so its time is its
// first contentful paint, or where an engine does not report one, the end of its
// DOMContentLoaded. Nothing intercepts the browsers' requests (that would add a round trip
// through this process to every reload): addresses other than localhost, such as the pages'
// stylesheet, fail at once, in Chromium's resolver or, for the others, in the empty network
// namespace run.sh runs them in.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import readline from 'node:readline';
import { engines, missingPrograms } from './engines.mjs';

const noteName = 'Bench Note';
const pagePath = '/pages/bench-note.html';
const startLimitMs = 30 * 60_000; // generating 10,000 notes on a busy machine
const changeLimitMs = 30_000;

function options() {
  const args = process.argv.slice(2);
  const value = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : fallback;
  };
  const chosen = {
    app: value('--app'),
    siteServer: value('--site-server'),
    notes: value('--notes'),
    port: value('--port', '18470'),
    saves: Number(value('--saves', '20')),
    idleSeconds: Number(value('--idle-seconds', '0')),
    engines: value('--engines', 'chromium,firefox,webkit').split(','),
  };
  if (!chosen.notes || !(chosen.app || chosen.siteServer)) {
    console.error('usage: node save_to_tab.mjs (--app BIN | --site-server BIN) --notes FOLDER ' +
      '[--port P] [--saves N] [--idle-seconds S] [--engines chromium,firefox,webkit]');
    process.exit(2);
  }
  return chosen;
}

// The note the saves go to; its text carries `marker`, which its page then shows.
function noteText(marker) {
  return `# ${noteName}\n\nThis save is ${marker}.\n\n` +
    'A paragraph of the note, so that the page is not empty.\n'.repeat(20);
}

function pageText(marker) {
  return `<!DOCTYPE html>\n<html>\n<head><title>bench-note</title></head>\n<body>\n` +
    `<h1>${noteName}</h1>\n<p>This save is ${marker}.</p>\n</body>\n</html>\n`;
}

// Starts the server program and resolves with its address once it logged "Web server started"
// and, when `readyLine` is given, a line that begins with it.
function startServer(command, args, readyLine = null) {
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  // The headless app's "updated <CLOCK_MONOTONIC ns> <site paths>" lines, which this process's
  // hrtime (the same clock) can be compared with.
  const updates = [];
  // What the headless app says of itself: Generate Site's time and size, and once the live
  // state is made ("ready"), its size then and after each update.
  const said = { generated: null, ready: null, afterUpdate: null };
  let readyNow = null;
  const warm = new Promise((resolve) => { readyNow = resolve; });
  const started = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no start within ${startLimitMs} ms`)),
      startLimitMs);
    let home = null;
    let ready = readyLine === null;
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (lines.length < 50) lines.push(line);
      const update = line.match(/^updated (\d+) (.*)$/);
      if (update) updates.push({ at: BigInt(update[1]), paths: update[2].split(' ') });
      const start = line.match(/^Web server started at (http:\/\/localhost:\d+)$/);
      if (start) home = start[1];
      if (readyLine !== null && line.startsWith(readyLine)) ready = true;
      if (line.startsWith('Generated ')) said.generated = line;
      if (line.startsWith('after update: ')) said.afterUpdate = line.slice('after update: '.length);
      if (line.startsWith('ready')) {
        said.ready = line;
        readyNow();
      }
      if (home && ready) {
        clearTimeout(timer);
        resolve(home);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${command} exited with ${code}:\n${lines.join('\n')}`));
    });
  });
  return { child, started, updates, said, warm };
}

// CPU time the process has used so far, in clock ticks (1/100 s on Linux), its ended threads
// included.
function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]); // utime, stime
}

// CPU time each running thread of the process has used so far, in nanoseconds, as the
// scheduler counts it. Clock ticks charge a whole tick to whatever runs when one falls, so a
// few microseconds of work can read as 10 ms; this count is exact.
function threadCpuNanoseconds(pid) {
  const times = new Map();
  for (const thread of readdirSync(`/proc/${pid}/task`)) {
    try {
      const schedstat = readFileSync(`/proc/${pid}/task/${thread}/schedstat`, 'utf8');
      times.set(thread, BigInt(schedstat.split(' ')[0]));
    } catch {
      // the thread ended meanwhile
    }
  }
  return times;
}

// Milliseconds of CPU used between two counts: a thread started meanwhile counts whole, one
// that ended meanwhile is missing (its last moments show in the clock ticks).
function cpuMsBetween(before, after) {
  let total = 0n;
  for (const [thread, nanoseconds] of after) total += nanoseconds - (before.get(thread) ?? 0n);
  return Number(total) / 1e6;
}

// The last save's own tail (the reloaded tab opening its channel, replaced files let go of)
// ends within moments; the idle span starts after it.
const settleMs = 2000;

// Wall-clock milliseconds with a fraction, comparable between this process and the page.
function wallClock() {
  return performance.timeOrigin + performance.now();
}

// Run in the tab before a save: watches for `marker` to reach the document and notes, on the
// page's clock, when it did and when the frame after it was drawn. Clears resource timing, so
// that the live script's fetch for this save is the only one of the page after it.
const arm = (marker) => {
  performance.clearResourceTimings();
  const record = { marker, armedAt: performance.now(), changedAt: null, paintedAt: null };
  window.velmoraBench = record;
  const observer = new MutationObserver(() => {
    if (record.changedAt !== null || !document.body.textContent.includes(marker)) return;
    record.changedAt = performance.now();
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => { record.paintedAt = performance.now(); }));
  });
  observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  return true;
};

// Run in the tab after the save: null until `marker` is painted, then how it came (in place, or
// by a reload, in a document that knows nothing of `arm`) and its times on the page's clock.
const arrival = (marker) => {
  const record = window.velmoraBench;
  if (record && record.marker === marker) {
    if (record.paintedAt === null) return null;
    const fetched = performance.getEntriesByType('resource').filter((entry) =>
      new URL(entry.name).pathname === location.pathname && entry.startTime >= record.armedAt)
      .at(-1);
    return { way: 'in place', timeOrigin: performance.timeOrigin, changedAt: record.changedAt,
      paintedAt: record.paintedAt, fetchStart: fetched ? fetched.startTime : null,
      fetchEnd: fetched ? fetched.responseEnd : null };
  }
  if (document.readyState === 'loading' || !document.body.textContent.includes(marker)) return null;
  const navigation = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByType('paint')
    .find((entry) => entry.name === 'first-contentful-paint');
  return { way: 'reload', timeOrigin: performance.timeOrigin,
    changedAt: navigation ? navigation.domContentLoadedEventEnd : null,
    paintedAt: paint ? paint.startTime : (navigation ? navigation.domContentLoadedEventEnd : null),
    paintFrom: paint ? 'first-contentful-paint' : 'DOMContentLoaded' };
};

// Asks the tab until `marker` is painted. A tab being reloaded fails the question; it is asked
// again of the new document.
async function painted(tab, marker) {
  const deadline = Date.now() + changeLimitMs;
  for (;;) {
    try {
      const found = await tab.evaluate(arrival, marker);
      if (found) return found;
    } catch {
      // the document is being replaced
    }
    if (Date.now() > deadline) throw new Error(`${marker} not shown within ${changeLimitMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// One save of the note, as editors make them, or of the page itself with an announcement.
function saver(chosen, server) {
  if (chosen.siteServer) {
    const site = path.join(chosen.workFolder, path.basename(chosen.notes),
      `${path.basename(chosen.notes)} site`);
    const page = path.join(site, pagePath);
    return (marker, style) => {
      if (style === 'rename') writeFileSync(`${page}.new`, pageText(marker));
      const start = { wall: wallClock(), monotonic: process.hrtime.bigint() };
      if (style === 'rename') renameSync(`${page}.new`, page);
      else writeFileSync(page, pageText(marker));
      server.child.stdin.write(`announce ${pagePath}\n`);
      return start;
    };
  }
  const note = path.join(chosen.notes, `${noteName}.md`);
  const temporary = path.join(chosen.notes, `.${noteName}.md.new`);
  return (marker, style) => {
    if (style === 'rename') writeFileSync(temporary, noteText(marker));
    const start = { wall: wallClock(), monotonic: process.hrtime.bigint() };
    if (style === 'rename') renameSync(temporary, note);
    else writeFileSync(note, noteText(marker));
    return start;
  };
}

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median: median.toFixed(1), worst: sorted.at(-1).toFixed(1) };
}

// Milliseconds from the save to the first update that rewrote the note's page after it, when
// the program reports its updates.
function updateDelay(updates, start) {
  const update = updates.find((u) => u.at >= start.monotonic && u.paths.includes(pagePath));
  return update ? Number(update.at - start.monotonic) / 1e6 : null;
}

// One save and its arrival in the tab, every time in milliseconds after the save.
async function oneSave(tab, save, marker, style, updates) {
  await tab.evaluate(arm, marker);
  const start = save(marker, style);
  const found = await painted(tab, marker);
  const since = (pageTime) => (pageTime === null || pageTime === undefined ? null
    : found.timeOrigin + pageTime - start.wall);
  return { way: found.way, paintFrom: found.paintFrom, ms: since(found.paintedAt),
    updated: updateDelay(updates, start), fetchStart: since(found.fetchStart),
    fetchEnd: since(found.fetchEnd), changed: since(found.changedAt) };
}

// The share of each step of an in-place save: the server's update after the write, the channel's
// message and the script's turn to it (until its fetch begins), the fetch, the parse and patch
// (until the change is seen), the frame.
function steps(taken) {
  const whole = taken.filter((t) => t.way === 'in place' && t.fetchStart !== null);
  if (!whole.length) return null;
  const part = (f) => summary(whole.map(f)).median;
  const result = {};
  if (whole.every((t) => t.updated !== null)) {
    result.update = part((t) => t.updated);
    result.channel = part((t) => t.fetchStart - t.updated);
  } else {
    result.untilFetch = part((t) => t.fetchStart);
  }
  result.fetch = part((t) => t.fetchEnd - t.fetchStart);
  result.patch = part((t) => t.changed - t.fetchEnd);
  result.paint = part((t) => t.ms - t.changed);
  return result;
}

// The styles take turns, save by save: a fresh browser's first reloads are slower than its later
// ones (by up to half, here), and measuring one style after the other would hand all of that to
// the first.
async function measureSaves(chosen, tab, save, updates) {
  const styles = ['in place', 'rename'];
  const taken = Object.fromEntries(styles.map((style) => [style, []]));
  for (let i = 0; i < chosen.saves; ++i) {
    for (const style of styles) {
      const marker = `save-${style.replace(' ', '-')}-${i}-${process.hrtime.bigint()}`;
      taken[style].push(await oneSave(tab, save, marker, style, updates));
    }
  }
  const results = {};
  for (const [style, all] of Object.entries(taken)) {
    const reloads = all.filter((t) => t.way === 'reload');
    results[style] = { ...summary(all.map((t) => t.ms)),
      inPlace: all.length - reloads.length, reloaded: reloads.length,
      steps: steps(all), samples: all.map((t) => Number(t.ms.toFixed(1))) };
    if (reloads.length) results[style].reloadPaintFrom = [...new Set(reloads.map((t) => t.paintFrom))];
    const updated = all.filter((t) => t.updated !== null);
    if (updated.length) results[style].siteUpdated = summary(updated.map((t) => t.updated));
  }
  return results;
}

// Seven pages of the site besides the note's, from its index's links, the index itself first.
async function otherPages(home) {
  const index = await (await fetch(`${home}/index.html`)).text();
  const links = [...index.matchAll(/href="\/?(pages\/[^"#?]+\.html)"/g)].map((m) => `/${m[1]}`)
    .filter((link) => link !== pagePath);
  return ['/index.html', ...new Set(links)].slice(0, 7);
}

// The engine's eight tabs, the note's the one in front (a hidden tab gets no animation frames),
// then its saves; the first save of the run (see the head of this file) when `first` is asked
// for.
async function measureEngine(chosen, name, home, server, save, first) {
  const engine = engines[name];
  const browser = await engine.launch({ unrouted: true });
  try {
    const others = await otherPages(home);
    let tab = null;
    if (engine.tabsOpenBehind) tab = await browser.openTab(`${home}${pagePath}`);
    for (const other of others) await browser.openTab(`${home}${other}`);
    if (!engine.tabsOpenBehind) tab = await browser.openTab(`${home}${pagePath}`);
    assert.equal(await tab.evaluate(() => document.visibilityState), 'visible',
      `the tab of ${pagePath} in front`);
    assert.ok(await tab.evaluate(() => document.body.textContent.includes('This save is')),
      `${pagePath} of the generated site`);
    let firstSave = null;
    if (first) {
      const marker = `save-first-${process.hrtime.bigint()}`;
      const duringWarmUp = server.said.ready === null;
      firstSave = { ...await oneSave(tab, save, marker, 'rename', server.updates), duringWarmUp };
      await server.warm;
    }
    const results = await measureSaves(chosen, tab, save, server.updates);
    let idle = null;
    if (chosen.idleSeconds > 0) {
      const pid = server.child.pid;
      await new Promise((resolve) => setTimeout(resolve, settleMs));
      const before = { ticks: cpuTicks(pid), threads: threadCpuNanoseconds(pid) };
      await new Promise((resolve) => setTimeout(resolve, chosen.idleSeconds * 1000));
      idle = {
        seconds: chosen.idleSeconds,
        serverCpuTicks: cpuTicks(pid) - before.ticks,
        serverCpuMs: cpuMsBetween(before.threads, threadCpuNanoseconds(pid)),
      };
    }
    return { tabs: others.length + 1, first: firstSave, results, idle };
  } finally {
    await browser.close();
  }
}

async function main() {
  const chosen = options();
  chosen.workFolder = path.join(path.dirname(path.resolve(chosen.notes)), 'e2e-work');
  writeFileSync(path.join(chosen.notes, `${noteName}.md`), noteText('the first'));
  const server = chosen.app
    ? startServer(chosen.app, [chosen.notes, chosen.port], 'previewing')
    : startServer(chosen.siteServer, [chosen.notes, chosen.workFolder]);
  try {
    const home = await server.started;
    const save = saver(chosen, server);
    let first = Boolean(chosen.app);
    for (const name of chosen.engines) {
      const missing = missingPrograms(engines[name]);
      if (missing.length) {
        console.log(JSON.stringify({ engine: name, skipped: missing.map((m) => `${m.path} (${m.from})`) }));
        continue;
      }
      const measured = await measureEngine(chosen, name, home, server, save, first);
      first = false;
      // The idle span is the server's cost with tabs open, measured once, with the first engine.
      chosen.idleSeconds = 0;
      console.log(JSON.stringify({ engine: name, notes: chosen.notes,
        chain: chosen.app ? 'app' : 'server', saves: chosen.saves, ...measured,
        generated: server.said.generated, ready: server.said.ready,
        afterSaves: server.said.afterUpdate }));
    }
  } finally {
    server.child.stdin.end();
    server.child.kill('SIGINT');
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
