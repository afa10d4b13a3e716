'use strict';
// Shared pieces of the browser tests: the loopback test host, headless Chromium with a fresh
// profile, and a raw HTTP client for requests a browser would not make.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
const HOST = process.env.NORVALE_LOOPBACK_HOST ||
    path.join(ROOT, 'build', 'src', 'ui', 'tests', 'ui_loopback_host');
const PAGE = path.join(ROOT, 'tests', 'ui', 'test_page');

// Starts the test host; resolves once it has printed its launch address.
function startHost(extraArgs = []) {
  const child = spawn(HOST, ['--page', PAGE, ...extraArgs], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  // The host may be gone already when the test closes its input.
  child.stdin.on('error', () => {});
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const info = JSON.parse(line);
      resolve({
        url: info.url,
        port: info.port,
        origin: `http://127.0.0.1:${info.port}`,
        exited,
        // Closing standard input ends the host.
        stop: async () => {
          child.stdin.end();
          return exited;
        },
      });
    });
  });
}

async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    },
  };
}

// Opens the host's launch address and waits until the page has its bridge connected.
async function openPage(context, host) {
  const page = context.pages()[0] || await context.newPage();
  await page.goto(host.url);
  await page.waitForFunction(() => window.external && typeof window.external.callc === 'function',
      null, { polling: 50 });
  return page;
}

// One raw request; resolves with status, headers and body.
function rawRequest(port, { method = 'GET', path: target = '/', headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path: target, headers,
      setHost: !('Host' in headers) }, (response) => {
      let data = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { data += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: data }));
    });
    request.on('error', reject);
    if (body !== undefined) request.write(body);
    request.end();
  });
}

// A plain HTTP server on 127.0.0.1 standing for another site; `pages` maps paths to HTML.
function startForeignSite(pages) {
  const server = http.createServer((request, response) => {
    const html = pages[request.url.split('?')[0]];
    response.writeHead(html ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(html || 'not found');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      port: server.address().port,
      // The browser keeps connections open; they are cut rather than waited for.
      close: () => new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      }),
    }));
  });
}

module.exports = { startHost, launchBrowser, openPage, rawRequest, startForeignSite };
