// Start-up figures of the browser build: how soon after navigation the first frame the game
// drew reaches the screen, and how much a first visit downloads.
//
//   node bench/web/measure.mjs BUILD_WEB_DIR [RUNS]     (build/web, or the site build/web/web;
//                                                      RUNS defaults to 5)
//
// prints one JSON object: {"firstCompositedMs": [one figure a run], "bundleGzipBytes": N}.
// firstCompositedMs is the time from navigation to the first animation frame after the
// game's first draw: the draw is done in one animation frame and shown by the compositor
// after it, so the next animation frame is the first that comes after the picture is on
// the screen. Each run is a first visit (an empty browser profile) of headless Chromium
// emulating a phone at scale 1. bundleGzipBytes is the sum of every file the page fetched
// (the page, the program, its data, the manifest, the icon, the service worker), each
// compressed with gzip -9 as a server would send it.
//
// It uses the playwright-core and the Chromium of the browser tests (tests/e2e: npm ci
// there first); tests/e2e/run.mjs holds the build to budgets with the same code.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const require = createRequire(new URL('../../tests/e2e/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export const browserArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                            '--disable-background-networking', '--disable-component-update',
                            '--disable-sync', '--enable-unsafe-swiftshader',
                            '--autoplay-policy=no-user-gesture-required'];

export function chromiumPath() {
  return process.env.CHROMIUM ||
         execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
                '.svg': 'image/svg+xml' };

// A static server of dir on a free port; served.add(name) for every file it sent.
export async function serve(dir, served = new Set()) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    served.add(name);
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-cache' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}`, served };
}

export function gzipBytes(dir, names) {
  let total = 0;
  for (const name of names)
    total += zlib.gzipSync(fs.readFileSync(path.join(dir, name)), { level: 9 }).length;
  return total;
}

// One first visit: milliseconds from navigation to the animation frame after the first draw.
export async function firstComposited(origin) {
  const userData = fs.mkdtempSync(path.join(os.tmpdir(), 'pieces-measure-'));
  try {
    const context = await chromium.launchPersistentContext(userData, {
      executablePath: chromiumPath(), args: browserArgs, headless: true,
      viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 1,
    });
    try {
      const page = context.pages()[0] || await context.newPage();
      await page.goto(`${origin}/index.html`);
      await page.waitForFunction(() => window.piecesFirstCompositedAt !== undefined, null,
                                 { timeout: 20000 });
      // Let the service worker fetch what it caches, so the count of files is whole.
      await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready);
      return await page.evaluate(() => window.piecesFirstCompositedAt);
    } finally {
      await context.close();
    }
  } finally {
    fs.rmSync(userData, { recursive: true, force: true });
  }
}

export async function measure(dir, runs = 5) {
  const { server, origin, served } = await serve(dir);
  try {
    const firstCompositedMs = [];
    for (let run = 0; run < runs; run++)
      firstCompositedMs.push(Math.round(10 * await firstComposited(origin)) / 10);
    return { firstCompositedMs, bundleGzipBytes: gzipBytes(path.resolve(dir), [...served].sort()),
             files: [...served].sort() };
  } finally {
    server.close();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  // The web preset's build folder (build/web) or the site inside it (build/web/web).
  let dir = process.argv[2] || '';
  if (!fs.existsSync(path.join(dir, 'index.html')) && fs.existsSync(path.join(dir, 'web', 'index.html')))
    dir = path.join(dir, 'web');
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('usage: node bench/web/measure.mjs BUILD_WEB_DIR [RUNS]  (build/web, or the site in it)');
    process.exit(2);
  }
  const { firstCompositedMs, bundleGzipBytes } = await measure(dir, Number(process.argv[3]) || 5);
  console.log(JSON.stringify({ firstCompositedMs, bundleGzipBytes }));
}
