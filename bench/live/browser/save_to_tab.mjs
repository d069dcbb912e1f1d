// SPDX-License-Identifier: MIT
// From a note's save to its new text in an open Chromium tab: median and worst of a series of
// saves, in place and by rename, then the server's CPU time while the tab sits open and idle.
//
//   node save_to_tab.mjs --app VELMORA_LIVE_BENCH --notes FOLDER [--port P] [--saves N]
//                        [--idle-seconds S]
//     The whole chain: the headless app generates the site of FOLDER, serves it with live
//     preview, and regenerates on each save the script makes to FOLDER/"Bench Note.md". The
//     first save comes as soon as the tab shows the note after Preview, reported apart (the
//     live state may still be in the making); the others once it says "ready".
//   node save_to_tab.mjs --site-server VELMORA_E2E_SITE --notes FOLDER [--saves N]
//     The server's share alone: the browser test's server copies and generates FOLDER, the
//     script rewrites the note's page itself and tells the server through announceChanges.
//
// The new text counts as shown at the first frame after it reached the document: after the
// reloaded document was parsed (DOMContentLoaded), or after the tab put it in place (a change to
// the body), timed by the page itself on the wall clock that this process's start time is read
// from too, so the time the report takes to reach this process does not count. Each style says
// how many of its saves the tab took in place. Nothing intercepts the
// browser's requests (that would add a round trip through this process to every reload):
// addresses other than localhost, such as the pages' stylesheet, fail at once in its resolver.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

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
  };
  if (!chosen.notes || !(chosen.app || chosen.siteServer)) {
    console.error('usage: node save_to_tab.mjs (--app BIN | --site-server BIN) --notes FOLDER ' +
      '[--port P] [--saves N] [--idle-seconds S]');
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

// Resolves with the times at which the document of the tab that shows `marker` began to load
// (the reload) and was parsed.
function textWatcher(context) {
  let waiting = null;
  context.exposeBinding('velmoraBenchText', (source, text, parsedAt, loadStartedAt) => {
    if (waiting && text.includes(waiting.marker)) {
      const { resolve } = waiting;
      waiting = null;
      resolve({ parsedAt, loadStartedAt });
    }
  });
  context.addInitScript(() => {
    const report = () => {
      const text = document.body.textContent;
      requestAnimationFrame(() => setTimeout(() => window.velmoraBenchText(
        text, performance.timeOrigin + performance.now(), performance.timeOrigin)));
    };
    document.addEventListener('DOMContentLoaded', () => {
      report();
      new MutationObserver(report).observe(document.body,
        { childList: true, subtree: true, characterData: true });
    });
  });
  return (marker) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${marker} not shown within ${changeLimitMs} ms`)),
      changeLimitMs);
    waiting = { marker, resolve: (at) => { clearTimeout(timer); resolve(at); } };
  });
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

// The styles take turns, save by save: a fresh browser's first reloads are slower than its later
// ones (by up to half, here), and measuring one style after the other would hand all of that to
// the first.
async function measureSaves(chosen, save, shown, updates) {
  const styles = ['in place', 'rename'];
  const taken = Object.fromEntries(styles.map((style) =>
    [style, { samples: [], reloaded: [], regenerated: [], inPlace: 0 }]));
  for (let i = 0; i < chosen.saves; ++i) {
    for (const style of styles) {
      const marker = `save-${style.replace(' ', '-')}-${i}-${process.hrtime.bigint()}`;
      const seen = shown(marker);
      const start = save(marker, style);
      const { parsedAt, loadStartedAt } = await seen;
      const { samples, reloaded, regenerated } = taken[style];
      samples.push(parsedAt - start.wall);
      // A document that began to load before the save is the one the tab changed in place.
      if (loadStartedAt < start.wall) ++taken[style].inPlace;
      else reloaded.push(loadStartedAt - start.wall);
      const delay = updateDelay(updates, start);
      if (delay !== null) regenerated.push(delay);
    }
  }
  // Where the time goes: the site rewritten (when the program says), the tab's reload begun
  // (for the saves it reloaded for), the new text shown.
  const results = {};
  for (const [style, { samples, reloaded, regenerated, inPlace }] of Object.entries(taken)) {
    results[style] = { ...summary(samples), inPlace,
      samples: samples.map((s) => Number(s.toFixed(1))) };
    if (regenerated.length) results[style].siteUpdated = summary(regenerated);
    if (reloaded.length) results[style].reloadStarted = summary(reloaded);
  }
  return results;
}

async function main() {
  const chosen = options();
  chosen.workFolder = path.join(path.dirname(path.resolve(chosen.notes)), 'e2e-work');
  writeFileSync(path.join(chosen.notes, `${noteName}.md`), noteText('the first'));
  const server = chosen.app
    ? startServer(chosen.app, [chosen.notes, chosen.port], 'previewing')
    : startServer(chosen.siteServer, [chosen.notes, chosen.workFolder]);
  let browser = null;
  try {
    const home = await server.started;
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
        '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost'],
    });
    const context = await browser.newContext();
    const shown = textWatcher(context);
    const tab = await context.newPage();
    const opened = await tab.goto(`${home}${pagePath}`);
    assert.equal(opened.status(), 200, `${pagePath} of the generated site`);

    const save = saver(chosen, server);
    // The first save comes right after Preview, as a person who edits at once makes it: the
    // live state may still be in the making. The others wait until it is made.
    let first = null;
    if (chosen.app) {
      const marker = `save-first-${process.hrtime.bigint()}`;
      const seen = shown(marker);
      const duringWarmUp = server.said.ready === null;
      const start = save(marker, 'rename');
      const { parsedAt, loadStartedAt } = await seen;
      first = { ms: Number((parsedAt - start.wall).toFixed(1)),
        reloadStarted: loadStartedAt < start.wall ? null
          : Number((loadStartedAt - start.wall).toFixed(1)), duringWarmUp,
        siteUpdated: updateDelay(server.updates, start) };
      await server.warm;
    }
    const results = await measureSaves(chosen, save, shown, server.updates);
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
    console.log(JSON.stringify({ notes: chosen.notes, chain: chosen.app ? 'app' : 'server',
      saves: chosen.saves, first, results, idle, generated: server.said.generated,
      ready: server.said.ready, afterSaves: server.said.afterUpdate }));
  } finally {
    if (browser) await browser.close();
    server.child.stdin.end();
    server.child.kill('SIGINT');
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
