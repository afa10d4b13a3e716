'use strict';
// The script bridge seen from real page script: window.external against the loopback host.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startHost, launchBrowser, openPage } = require('./support');

let host;
let browser;
let page;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  page = await openPage(browser.context, host);
});

after(async () => {
  await browser.close();
  await host.stop();
});

async function hostLog() {
  return (await page.evaluate(() => window.external.callc('get_log'))).split(',');
}

// The log entries that mention one of `tags`, in the order the host logged them.
async function hostLogFor(tags) {
  return (await hostLog()).filter((entry) => tags.some((tag) => entry.endsWith(':' + tag)));
}

test('the page and its files are served, looked up without regard to case', async () => {
  const color = await page.evaluate(
      () => getComputedStyle(document.getElementById('loaded_style')).color);
  assert.equal(color, 'rgb(1, 2, 3)');
});

test('an asyncallc made before the WebSocket opens is posted before the callc after it', async () => {
  assert.equal(await page.evaluate(() => earlySeen), true);
  await page.waitForFunction(() => earlyCallback === true, null, { polling: 50 });
});

test('values arrive as the VARIANT types of the page convention', async () => {
  const cases = [
    ['"text"', 8], ['5', 3], ['-7', 3], ['1.5', 5], ['2147483648', 5], ['true', 11],
    ['undefined', 0], ['null', 1], ['(function () {})', 9], ['({})', 9],
  ];
  for (const [source, vt] of cases) {
    const got = await page.evaluate((code) => window.external.callc('vt', (0, eval)(code)), source);
    assert.equal(got, vt, source);
  }
});

test('callc with a number as name runs that command number', async () => {
  assert.equal(await page.evaluate(() => window.external.callc(7)), 'command #7');
});

test('Chinese text round-trips unchanged both ways', async () => {
  const text = '网银助手：检查完成 ✓ 𠀋 Norvale银行';
  const result = await page.evaluate((value) => new Promise((resolve) => {
    seen.length = 0;
    const echoed = window.external.callc('echo', value);
    window.external.asyncallc((back) => {
      window.external.asyncallc((hr) => resolve({ echoed, back, hr, seen: seen.slice() }),
          'page_call', 'pageFn', value);
    }, 'echo', value);
  }), text);
  assert.equal(result.echoed, text);
  assert.equal(result.back, text);
  assert.equal(result.hr, 0);
  assert.deepEqual(result.seen, ['pageFn:' + text]);
  assert.ok((await hostLog()).includes('page_call:00000000:page:' + text));
});

test('three asyncallc in a row call back in order, each after its command', async () => {
  const order = await page.evaluate(() => new Promise((resolve) => {
    const order = [];
    const callback = (tag) => (value) => {
      order.push(value);
      window.external.callc('log', 'cb:' + tag);
      if (order.length === 3) resolve(order);
    };
    window.external.asyncallc(callback('o1'), 'step', 'o1');
    window.external.asyncallc(callback('o2'), 'step', 'o2');
    window.external.asyncallc(callback('o3'), 'step', 'o3');
  }));
  assert.deepEqual(order, ['o1', 'o2', 'o3']);
  assert.deepEqual(await hostLogFor(['o1', 'o2', 'o3']), [
    'start:o1', 'end:o1', 'cb:o1', 'start:o2', 'end:o2', 'cb:o2', 'start:o3', 'end:o3', 'cb:o3',
  ]);
});

test('an unknown command still calls back, with undefined, the callback as this', async () => {
  const got = await page.evaluate(() => new Promise((resolve) => {
    const callback = function (value) {
      resolve({ count: arguments.length, isUndefined: value === undefined, self: this === callback });
    };
    window.external.asyncallc(callback, 'no_such_command');
  }));
  assert.deepEqual(got, { count: 1, isUndefined: true, self: true });
});

test('a callback that is not a function: the command runs, nothing is called back', async () => {
  const marker = await page.evaluate(() => new Promise((resolve) => {
    window.external.asyncallc('not a function', 'log', 'nocb1');
    window.external.asyncallc(42, 'log', 'nocb2');
    window.external.asyncallc(undefined, 'log', 'nocb3');
    window.external.asyncallc((value) => resolve(value === undefined ? 'marker' : value), '');
  }));
  assert.equal(marker, 'marker');
  const log = await hostLog();
  for (const tag of ['nocb1', 'nocb2', 'nocb3']) assert.ok(log.includes(tag), tag);
});

test('a marker request after queued work runs once that work is done', async () => {
  const order = await page.evaluate(() => new Promise((resolve) => {
    const order = [];
    window.external.asyncallc((v) => order.push(v), 'step', 'm1');
    window.external.asyncallc((v) => order.push(v), 'step', 'm2');
    window.external.asyncallc((v) => { order.push(v === undefined ? 'marker' : v); resolve(order); }, '');
  }));
  assert.deepEqual(order, ['m1', 'm2', 'marker']);
});

test('a page call from a worker while the page sits in callc runs once callc returns', async () => {
  const got = await page.evaluate(() => new Promise((resolve) => {
    seen.length = 0;
    window.external.asyncallc((hr) => resolve({ hr, held, duringCall, after: seen.slice() }),
        'worker_calls_page', 'pageFn');
    var held = window.external.callc('hold_until_worker');
    var duringCall = seen.slice();
  }));
  assert.equal(got.held, 'held');
  assert.deepEqual(got.duringCall, []);
  assert.deepEqual(got.after, ['pageFn:from worker']);
  assert.equal(got.hr, 0);
  const log = await hostLog();
  assert.ok(log.lastIndexOf('hold:end') < log.lastIndexOf('worker:00000000'));
});

test('host-to-page calls report the page\'s failures, and never wait on a blocked page', async () => {
  const got = await page.evaluate(() => new Promise((resolve) => {
    const results = {};
    // From callc the page is blocked: a read cannot be answered and fails at once.
    results.blocked = window.external.callc('get_var', 'counter');
    window.external.asyncallc((value) => { results.read = value; }, 'get_var', 'counter');
    window.external.asyncallc((hr) => { results.thrown = hr; }, 'page_call', 'failing');
    window.external.asyncallc((hr) => { results.unknown = hr; resolve(results); },
        'page_call', 'noSuchFunction');
  }));
  assert.deepEqual(got, {
    blocked: -2147483638,  // E_PENDING
    read: 1,
    thrown: -2147352567,  // DISP_E_EXCEPTION
    unknown: -2147352570,  // DISP_E_UNKNOWNNAME
  });
});

test('getCom gives null: no COM class is registered here', async () => {
  const got = await page.evaluate(() => [
    window.external.getCom('Scripting.FileSystemObject'),
    window.external.getCom('{0D43FE01-F093-11CF-8940-00A0C9054228}'),
  ]);
  assert.deepEqual(got, [null, null]);
});

test('a link to the page already shown does not navigate', async () => {
  await page.evaluate(() => { window.stillHere = true; });
  await page.click('#self_link');
  await page.click('#reload_link');
  const got = await page.evaluate(() => ({ hash: location.hash, stillHere: window.stillHere }));
  assert.deepEqual(got, { hash: '', stillHere: true });
});

test('chrome clicks notify the host with the id of the element that received them', async () => {
  await page.click('#close_icon');
  await page.click('#ui_close .no_id');
  await page.click('#ui_minimize');
  await page.waitForFunction(
      () => window.external.callc('get_log').includes('ui_notify:ui_minimize'), null, { polling: 50 });
  const notes = (await hostLog()).filter((entry) => entry.startsWith('ui_notify:'));
  assert.deepEqual(notes, ['ui_notify:close_icon', 'ui_notify:', 'ui_notify:ui_minimize']);
});

test('"ui_quit" ends the host program', async () => {
  await page.click('#ui_quit');
  assert.equal(await host.exited, 0);
});
