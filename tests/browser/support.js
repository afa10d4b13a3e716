'use strict';
// Shared pieces of the browser tests: the loopback test host, the main program on a machine
// image of its own, headless Chromium with a fresh profile, loopback web servers, and a raw
// HTTP client for requests a browser would not make.
const { execFile, spawn } = require('node:child_process');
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

// A plain HTTP server on 127.0.0.1. `routes` maps paths to { status, type, body }; the
// server keeps the path of every request it received, in order, in `requests`.
function startWebServer(routes) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const target = request.url.split('?')[0];
    requests.push(target);
    const route = routes[target];
    response.writeHead(route ? route.status || 200 : 404,
        { 'Content-Type': (route && route.type) || 'text/plain; charset=utf-8' });
    response.end(route ? route.body : 'not found');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      resolve({
        port,
        url: (target) => `http://127.0.0.1:${port}${target}`,
        requests,
        // The browser keeps connections open; they are cut rather than waited for.
        close: () => new Promise((done) => {
          server.close(done);
          server.closeAllConnections();
        }),
      });
    });
  });
}

// A server standing for another site; `pages` maps paths to HTML.
async function startForeignSite(pages) {
  const routes = {};
  for (const [target, html] of Object.entries(pages)) {
    routes[target] = { type: 'text/html; charset=utf-8', body: html };
  }
  const site = await startWebServer(routes);
  return { port: site.port, close: site.close };
}

// A URL on 127.0.0.1 that nobody answers: the port of a server that was started and closed.
async function deadUrl(target) {
  const gone = await startWebServer({});
  await gone.close();
  return gone.url(target);
}

// The programs under test, as the build passes them in; null when run without them.
function programPaths() {
  const paths = {
    norvale: process.env.NORVALE_PROGRAM,
    machineTool: process.env.NORVALE_MACHINE_TOOL,
    configTool: process.env.NORVALE_CONFIG_TOOL,
  };
  return Object.values(paths).every(Boolean) ? paths : null;
}

// Runs a tool to its end; resolves with its standard output, rejects when it fails.
function runTool(program, args) {
  return new Promise((resolve, reject) => {
    execFile(program, args, { maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${path.basename(program)} ${args.join(' ')}: ${stderr || error.message}`));
      else resolve(stdout);
    });
  });
}

// The bank's key pair, made once in `folder`; `wrap` gives a document's protected form.
async function makeBankKey(programs, folder) {
  const prefix = path.join(folder, 'bank');
  await runTool(programs.configTool, ['keygen', '--out', prefix]);
  return {
    keyFile: `${prefix}.key`,
    wrap: async (document) => {
      const plain = path.join(folder, `plain-${process.hrtime.bigint()}.xml`);
      fs.writeFileSync(plain, document);
      try {
        return await runTool(programs.configTool, ['wrap', '--public-key', `${prefix}.pub`, plain]);
      } finally {
        fs.rmSync(plain, { force: true });
      }
    },
  };
}

// The Windows path of a Linux file: drive Z: is the Linux root.
function windowsPath(file) {
  return 'Z:' + file.replace(/\//g, '\\');
}

// A fresh machine image in `folder` with the installation settings `settings` (value name to
// text) under the program's key in the 32-bit view, as the installer writes them.
async function makeMachine(programs, folder, settings) {
  await runTool(programs.machineTool, ['--machine', folder, 'init']);
  for (const [name, value] of Object.entries(settings)) {
    await runTool(programs.machineTool, ['--machine', folder, 'reg', 'add',
      'HKLM\\SOFTWARE\\Quarvel\\Norvale', '/reg:32', '/v', name, '/d', value, '/f']);
  }
}

// Starts the main program serving its page on the loopback transport; resolves once it has
// printed its launch address. Message boxes go to its standard error, answered with `answer`.
// Its single-instance lock lives in a runtime folder of its own, so that other test programs
// running meanwhile do not count as a first instance.
function startProgram(programs, { machine, answer = 'no', args = [] }) {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-runtime-'));
  fs.chmodSync(runtime, 0o700);
  const child = spawn(programs.norvale,
      ['--machine', machine, '--headless', '--answer', answer, ...args],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, XDG_RUNTIME_DIR: runtime } });
  let stderr = '';
  const waiters = [];
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    for (const waiter of waiters.splice(0)) waiter();
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    fs.rmSync(runtime, { recursive: true, force: true });
    for (const waiter of waiters.splice(0)) waiter();
    resolve(signal === null ? code : signal);
  }));
  let running = true;
  exited.then(() => { running = false; });
  // Resolves with the standard error written so far once `text` is in it after `from`, or
  // once the program has ended.
  const stderrUntil = async (text, from = 0) => {
    while (stderr.indexOf(text, from) < 0 && running) {
      await new Promise((resolve) => waiters.push(resolve));
    }
    return stderr;
  };
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const url = new URL(line.trim());
      resolve({
        url: url.href,
        port: Number(url.port),
        exited,
        stderr: () => stderr,
        stderrUntil,
        // The program has no input to close in this mode; it is ended like a closed session.
        stop: async () => {
          if (running) child.kill('SIGTERM');
          return exited;
        },
      });
    });
    exited.then((code) => reject(new Error(`norvale ended (${code}) before its launch address: ${stderr}`)));
  });
}

module.exports = {
  startHost, launchBrowser, openPage, rawRequest, startForeignSite, startWebServer, deadUrl,
  programPaths, runTool, makeBankKey, windowsPath, makeMachine, startProgram,
};
