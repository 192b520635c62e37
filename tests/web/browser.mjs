// What the page's tests and measurements share: the built page served on
// 127.0.0.1, Debian's chromium driven headless by puppeteer-core, and the
// native build's files to compare with.
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = process.env.HITAKEY_WEB_SITE ?? join(root, 'build', 'web', 'site');
export const nativeDir = process.env.HITAKEY_NATIVE_DIR ?? join(root, 'build', 'release');

// The browser: HITAKEY_CHROMIUM, or chromium on the PATH.
export function findChromium() {
  if (process.env.HITAKEY_CHROMIUM) return process.env.HITAKEY_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
};

// A static server of the page's folder on 127.0.0.1, on a free port.
export async function serve(folder = site) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = normalize(join(folder, path === '/' ? 'index.html' : path));
    if (!file.startsWith(folder + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream'});
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    // Stops it at once, the connections kept open too.
    close: () => {
      server.close();
      server.closeAllConnections();
    },
  };
}

// Headless chromium with a new, empty profile; sound allowed without a
// gesture only where a test asks for it.
export async function launch({autoplay = true} = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'hitakey-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A new page that keeps what its console and the page itself report as
// errors, and any request that leaves the page's own folder; `prepare(page)`
// runs before it loads (a viewport, touch).
export async function openPage(browser, url, prepare = async () => {}) {
  const page = await browser.newPage();
  await prepare(page);
  page.errors = [];
  const origin = new URL(url).origin;
  page.on('request', (request) => {
    if (!/^(data|blob):/.test(request.url()) && new URL(request.url()).origin !== origin) {
      page.errors.push(`request outside the page's folder: ${request.url()}`);
    }
  });
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn') {
      page.errors.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => page.errors.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => page.errors.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) page.errors.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  await page.goto(url, {waitUntil: 'load'});
  return page;
}

// Runs the native hitakey headless with `args` in a private folder; returns
// the folder (the caller removes it).
export function runNative(args) {
  const folder = mkdtempSync(join(tmpdir(), 'hitakey-native-'));
  execFileSync(join(nativeDir, 'hitakey'), args, {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
  return folder;
}
