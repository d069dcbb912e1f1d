// SPDX-License-Identifier: MIT
// velmora_e2e_site as the browser test runs it: started on a notes folder, followed line by
// line, given orders on its standard input and closed by ending that input.
import { spawn } from 'node:child_process';
import readline from 'node:readline';

const startLimitMs = 20_000;
// How long the server may take to log a line an order asked for; generous, for a busy machine.
const lineLimitMs = 30_000;

// Starts the site server. `started` resolves with the address it serves once it logged both the
// start and the address it asked the browser opener to show; `stopped` with its exit status
// and every line it logged.
export function startSiteServer(siteServer, notesFolder, workFolder) {
  const child = spawn(siteServer, [notesFolder, workFolder], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const watchers = new Set();
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    for (const watcher of watchers) watcher(line);
  });

  // Resolves with the match of the first line from now on that matches `pattern`.
  const nextLine = (pattern, what, limitMs = lineLimitMs) => new Promise((resolve, reject) => {
    const done = () => {
      clearTimeout(timer);
      watchers.delete(watcher);
      child.off('exit', onExit);
    };
    const watcher = (line) => {
      const match = line.match(pattern);
      if (!match) return;
      done();
      resolve(match);
    };
    const onExit = (code) => {
      done();
      reject(new Error(`velmora_e2e_site exited with ${code} before ${what}:\n${lines.join('\n')}`));
    };
    const timer = setTimeout(() => {
      done();
      reject(new Error(`no ${what} within ${limitMs} ms:\n${lines.join('\n')}`));
    }, limitMs);
    watchers.add(watcher);
    child.on('exit', onExit);
  });

  const started = (async () => {
    const opened = nextLine(/^Opener asked for: (.*)$/, '"Opener asked for" line', startLimitMs);
    opened.catch(() => {}); // a failed start is told once, by the line awaited first
    const [, url] = await nextLine(/^Web server started at (http:\/\/localhost:\d+)$/,
      '"Web server started" line', startLimitMs);
    return { url, opened: (await opened)[1] };
  })();
  const stopped = new Promise((resolve) => child.on('exit', (code) => resolve({ code, lines })));
  const order = (text) => child.stdin.write(`${text}\n`);

  // The notes are followed once the first live update, which looks at every note, has ended.
  const followNotes = async () => {
    const firstUpdate = nextLine(/^Live update wrote:/, 'first live update');
    order('live');
    await firstUpdate;
  };
  return { child, started, stopped, order, followNotes, close: () => child.stdin.end() };
}
