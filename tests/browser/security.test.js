'use strict';
// Admission of the loopback bridge: only the page's own origin with the run's session secret
// reaches a command; everything else is refused with 403 and runs nothing.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startHost, launchBrowser, openPage, rawRequest, startForeignSite } = require('./support');

let host;
let browser;
let page;
let secretCookie;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  page = await openPage(browser.context, host);
  const cookies = await browser.context.cookies(host.origin);
  const session = cookies.find((cookie) => cookie.name === `norvale-session-${host.port}`);
  secretCookie = `${session.name}=${session.value}`;
});

after(async () => {
  await browser.close();
  await host.stop();
});

async function hostLog() {
  return page.evaluate(() => window.external.callc('get_log'));
}

// A callc that logs `marker` when it runs.
function logRequest(marker, headers) {
  return rawRequest(host.port, {
    method: 'POST',
    path: '/__norvale/callc',
    headers: { 'Content-Type': 'application/json', ...headers },
    body: JSON.stringify({ name: 'log', args: [marker] }),
  });
}

test('the session secret is a cookie out of reach of page script and other sites', async () => {
  const cookies = await browser.context.cookies(host.origin);
  const session = cookies.find((cookie) => cookie.name === `norvale-session-${host.port}`);
  assert.ok(session.httpOnly);
  assert.equal(session.sameSite, 'Strict');
  assert.match(session.value, /^[0-9a-f]{64}$/);
  assert.equal(await page.evaluate(() => document.cookie), '');
  assert.ok(!page.url().includes(session.value));
});

test('requests without the page\'s origin or secret are refused and run nothing', async () => {
  const host127 = `127.0.0.1:${host.port}`;
  const cases = [
    ['no-secret', {}],
    ['wrong-secret', { Cookie: `norvale-session-${host.port}=${'0'.repeat(64)}` }],
    ['secret-of-other-port', { Cookie: secretCookie.replace(`-${host.port}=`, '-1=') }],
    ['foreign-origin', { Cookie: secretCookie, Origin: 'http://evil.example' }],
    ['other-port-origin', { Cookie: secretCookie, Origin: 'http://127.0.0.1:1' }],
    ['null-origin', { Cookie: secretCookie, Origin: 'null' }],
    ['rebinding-host', { Cookie: secretCookie, Host: `evil.example:${host.port}` }],
    ['localhost-host', { Cookie: secretCookie, Host: `localhost:${host.port}` }],
  ];
  for (const [marker, headers] of cases) {
    const response = await logRequest(marker, headers);
    assert.equal(response.status, 403, marker);
  }
  // The same request with the secret and the right host does run: the cases above fail for
  // what they lack, not for their shape.
  assert.equal((await logRequest('admitted', { Cookie: secretCookie, Origin: host.origin })).status,
      200);
  const log = (await hostLog()).split(',');
  assert.ok(log.includes('admitted'));
  for (const [marker] of cases) assert.ok(!log.includes(marker), marker);
});

test('resources need the secret too', async () => {
  assert.equal((await rawRequest(host.port, { path: '/index.html' })).status, 403);
  assert.equal((await rawRequest(host.port, { path: '/index.html', headers: { Cookie: secretCookie } }))
      .status, 200);
});

test('a launch code works once', async () => {
  const again = await rawRequest(host.port, { path: new URL(host.url).pathname + new URL(host.url).search });
  assert.equal(again.status, 403);
  assert.equal(again.headers['set-cookie'], undefined);
});

test('a launch code expires', async () => {
  const shortLived = await startHost(['--launch-lifetime-ms', '200']);
  try {
    await new Promise((resolve) => setTimeout(resolve, 600));
    const url = new URL(shortLived.url);
    const response = await rawRequest(shortLived.port, { path: url.pathname + url.search });
    assert.equal(response.status, 403);
    assert.equal(response.headers['set-cookie'], undefined);
  } finally {
    await shortLived.stop();
  }
});

test('a cross-site form post and cross-site WebSockets are refused', async () => {
  const target = `${host.origin}/__norvale`;
  const site = await startForeignSite({
    '/form': `<form id="f" method="POST" enctype="text/plain" action="${target}/callc">
        <input name='{"name":"log","args":["form-post"],"x":"' value='"}'></form>
        <script>document.getElementById('f').submit();</script>`,
    '/socket': `<script>
        var ws = new WebSocket('ws://127.0.0.1:${host.port}/__norvale/ws');
        ws.onopen = function () {
          ws.send(JSON.stringify({op: 'hello', page: 'evil'}));
          ws.send(JSON.stringify({op: 'asyncallc', aseq: 1, name: {t: 'bstr', v: 'log'},
                                  args: [{t: 'bstr', v: 'ws-evil'}]}));
          document.title = 'opened';
        };
        ws.onclose = function () { if (document.title !== 'opened') document.title = 'refused'; };
      </script>`,
  });
  const evil = await browser.context.newPage();
  try {
    // localhost is another site than 127.0.0.1; 127.0.0.1 on another port is the same site
    // (the cookie goes along) but another origin.
    const formResponse = evil.waitForResponse((r) => r.url().startsWith(target));
    await evil.goto(`http://localhost:${site.port}/form`);
    assert.equal((await formResponse).status(), 403);
    for (const origin of [`http://localhost:${site.port}`, `http://127.0.0.1:${site.port}`]) {
      await evil.goto(`${origin}/socket`);
      await evil.waitForFunction(
          () => document.title === 'opened' || document.title === 'refused', null, { polling: 50 });
      assert.equal(await evil.title(), 'refused', origin);
    }
  } finally {
    await evil.close();
    await site.close();
  }
  const upgrade = await rawRequest(host.port, {
    path: '/__norvale/ws',
    headers: { Cookie: secretCookie, Origin: 'http://evil.example', Connection: 'Upgrade',
      Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
      'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' },
  });
  assert.equal(upgrade.status, 403);
  const log = (await hostLog()).split(',');
  assert.ok(!log.includes('form-post'));
  assert.ok(!log.includes('ws-evil'));
});

test('idle and half-sent connections do not keep callc from being answered', async () => {
  const sockets = [];
  try {
    for (let i = 0; i < 50; i++) {
      const socket = net.connect(host.port, '127.0.0.1');
      socket.on('error', () => {});
      await new Promise((resolve) => socket.once('connect', resolve));
      // Half of them start a request and never finish it.
      if (i % 2) socket.write(`POST /__norvale/callc HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n`);
      sockets.push(socket);
    }
    const answer = await page.evaluate(() => window.external.callc('echo', 'still answered'));
    assert.equal(answer, 'still answered');
  } finally {
    for (const socket of sockets) socket.destroy();
  }
});
