'use strict';
// The page's view of the real program: window.external against `norvale` serving its page on
// the loopback transport, each case on a fresh machine image, with the bank's servers played
// by loopback web servers of the test.
//
// The page calls "get_config" itself once it has loaded. The cases that count "setItemInfo"
// calls wait for that first load to finish (the page's check run has begun), then wrap
// window.setItemInfo and post a "get_config" of their own: every call between that post and its
// callback belongs to it.
const {describe, test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
    launchBrowser,
    openPage,
    startWebServer,
    deadUrl,
    programPaths,
    makeBankKey,
    windowsPath,
    makeMachine,
    startProgram,
} = require('./support');

const programs = programPaths();

const TITLE = 'Norvale银行网银助手';
const CONFIG_PATH = '/download/helper/item_Norvale.xml.txt';
const INTRANET_PATH = '/download/helper/item_Norvale_NW.xml';
const PAGE_NUMBER = '3';
// A case that hangs fails on its own, with its cleanup run, rather than holding up the suite.
const HANG_LIMIT = {
    timeout: 60000
};

const THREE_ITEMS = `<?xml version="1.0" encoding="UTF-8"?>
<checkitems>
  <item name="安全控件" type="control" keyid="" flag="safe"/>
  <item name="签名控件" type="sign" flag="sign"/>
  <item name="USB Key 驱动" type="key" keyid="096e|0702" flag="drive"/>
</checkitems>`;

const THREE_ITEMS_CALLS = [
    [0, 'name', '安全控件'],
    [0, 'type', 'control'],
    [0, 'keyid', ''],
    [0, 'flag', 'safe'],
    [1, 'name', '签名控件'],
    [1, 'type', 'sign'],
    [1, 'keyid', ''],
    [1, 'flag', 'sign'],
    [2, 'name', 'USB Key 驱动'],
    [2, 'type', 'key'],
    [2, 'keyid', '096e|0702'],
    [2, 'flag', 'drive'],
];

const INTRANET_ITEMS = `<?xml version="1.0" encoding="UTF-8"?>
<checkitems>
  <item name="内网控件" type="control" keyid="abcd" flag="intranet"/>
</checkitems>`;

// What a message box of the program looks like on its standard error.
function errorBox(content) { return `[${TITLE}] (error)\n错误\n${content}\n-> OK\n`; }

describe(
    'the page against the real program',
    {skip: !programs && 'run through CTest (app_browser), which passes the program paths'}, () => {
        let work;
        let bankKey;
        let browser;
        let fences = 0;

        before(async () => {
            work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-app-browser-'));
            [bankKey, browser] = await Promise.all([makeBankKey(programs, work), launchBrowser()]);
        });

        after(async () => {
            await browser.close();
            fs.rmSync(work, {recursive: true, force: true});
        });

        // A fresh machine image with the installation settings that point at `urls`.
        async function freshMachine(urls) {
            const machine = fs.mkdtempSync(path.join(work, 'machine-'));
            await makeMachine(programs, machine, {
                PublicSiteUrl: urls.site,
                PublicConfigUrl: urls.publicConfig,
                IntranetConfigUrl: urls.intranetConfig,
                ConfigKeyFile: windowsPath(bankKey.keyFile),
            });
            return machine;
        }

        // The program on `machine` with its page open in the browser.
        async function startRun(machine) {
            const program = await startProgram(programs, {machine, args: [PAGE_NUMBER]});
            const page = await openPage(browser.context, program);
            return {program, page};
        }

        // The page's own "get_config" of its load has called back: its check run has begun.
        async function pageLoaded(page) {
            await page.waitForFunction(
                () => document.getElementById('final_result').textContent !== '正在获取配置信息...',
                null, {polling: 50});
        }

        // The page's check run, started by its own load, has drawn its verdict.
        async function pageRunFinished(page) {
            await pageLoaded(page);
            await page.waitForFunction(
                () => !window.all_check &&
                    document.getElementById('check').getAttribute('src') === 'images/a11.png' &&
                    document.getElementById('final_result').textContent !== '正在检测...',
                null, {polling: 50});
        }

        // The item records the page built from its own "get_config": index and the four texts.
        function pageRows(page) {
            return page.evaluate(
                () => window.item_info.map(
                    (item, index) => [String(index), item.name, item.type, item.keyid, item.flag]));
        }

        // A "get_config" posted by the test; resolves with its "setItemInfo" calls.
        function getConfigCalls(page) {
            return page.evaluate(() => new Promise((resolve) => {
                                     const calls = [];
                                     const shown = window.setItemInfo;
                                     window.setItemInfo = function(index, name, value) {
                                         calls.push([index, name, value]);
                                         return shown.apply(this, arguments);
                                     };
                                     window.external.asyncallc(() => {
                                         window.setItemInfo = shown;
                                         resolve(calls);
                                     }, 'get_config');
                                 }));
        }

        // Runs `action` in the page; returns its value and what the program wrote on its
        // standard error meanwhile. A message box shown right after it marks the end.
        async function withStderr(run, action) {
            const from = run.program.stderr().length;
            const value = await run.page.evaluate(action);
            const fence = `fence-${++fences}`;
            await run.page.evaluate((text) => window.external.callc('messagebox', text), fence);
            const fenceBox = `[${TITLE}]\n${fence}\n-> OK\n`;
            const stderr = await run.program.stderrUntil(fenceBox, from);
            const end = stderr.indexOf(fenceBox, from);
            assert.ok(end >= 0, `the program ended before the fence box: ${stderr}`);
            return {value, stderr: stderr.slice(from, end)};
        }

        // A fresh image whose configuration comes from a plain intranet server, the
        // program and its page after the page's own load.
        async function commandRun(t) {
            const intranet =
                await startWebServer({[INTRANET_PATH]: {type: 'text/xml', body: INTRANET_ITEMS}});
            const machine = await freshMachine({
                site: await deadUrl('/'),
                publicConfig: await deadUrl(CONFIG_PATH),
                intranetConfig: intranet.url(INTRANET_PATH),
            });
            const run = await startRun(machine);
            t.after(async () => {
                await run.program.stop();
                await intranet.close();
            });
            await pageLoaded(run.page);
            return run;
        }

        describe('asynchronous and synchronous calls through the command table', () => {
            test(
                'asyncallc calls back in posting order, each after its own command and ' +
                    'before the next one starts',
                HANG_LIMIT, async (t) => {
                    const run = await commandRun(t);
                    // "Step" is saved by the second command: the first callback must not
                    // see it yet, the second and later ones must.
                    const got = await run.page.evaluate(
                        () => new Promise((resolve) => {
                            const seen = [];
                            const callback = (tag) => (value) => {
                                seen.push([
                                    tag, value,
                                    window.external.callc('load_settings', 'Step', 'unset')
                                ]);
                                if (seen.length === 4) resolve(seen);
                            };
                            window.external.asyncallc(callback('slow'), 'sleep', 300);
                            window.external.asyncallc(
                                callback('save'), 'save_settings', 'Step', 'saved');
                            window.external.asyncallc(callback('fast'), 'sleep', 10);
                            window.external.asyncallc(callback('page'), 'get_pageNumber');
                        }));
                    assert.deepEqual(got, [
                        ['slow', undefined, 'unset'],
                        ['save', undefined, 'saved'],
                        ['fast', undefined, 'saved'],
                        ['page', Number(PAGE_NUMBER), 'saved'],
                    ]);
                });

            test(
                'a name outside the command table calls back with undefined', HANG_LIMIT,
                async (t) => {
                    const run = await commandRun(t);
                    const names =
                        ['no_such_command', 'Get_pageNumber', '', 15, 23, 'get_pageNumber'];
                    const got = await run.page.evaluate(
                        (list) => Promise.all(
                            list.map((name) => new Promise((resolve) => {
                                         const callback = function(value) {
                                             resolve({
                                                 count: arguments.length,
                                                 value: value === undefined ? 'undefined' : value,
                                                 self: this === callback,
                                             });
                                         };
                                         window.external.asyncallc(callback, name);
                                     }))),
                        names);
                    const undefinedResult = {count: 1, value: 'undefined', self: true};
                    assert.deepEqual(got, [
                        undefinedResult,
                        undefinedResult,
                        undefinedResult,
                        undefinedResult,
                        undefinedResult,
                        // The same shape of call with a known name does get its result.
                        {count: 1, value: Number(PAGE_NUMBER), self: true},
                    ]);
                });

            test(
                'a callback that is not a function: the command runs, nothing calls back',
                HANG_LIMIT, async (t) => {
                    const run = await commandRun(t);
                    const marker = await run.page.evaluate(
                        () => new Promise((resolve) => {
                            window.external.asyncallc(
                                'not a function', 'save_settings', 'NoCallback1', 'ran');
                            window.external.asyncallc(42, 'save_settings', 'NoCallback2', 'ran');
                            window.external.asyncallc(null, 'save_settings', 'NoCallback3', 'ran');
                            window.external.asyncallc(
                                (value) => resolve(value === undefined ? 'marker' : value), '');
                        }));
                    assert.equal(marker, 'marker');
                    const saved = await run.page.evaluate(
                        () => ['NoCallback1', 'NoCallback2', 'NoCallback3'].map(
                            (name) => window.external.callc('load_settings', name, 'unset')));
                    assert.deepEqual(saved, ['ran', 'ran', 'ran']);
                });

            test('callc with a number runs the command of that number', HANG_LIMIT, async (t) => {
                const run = await commandRun(t);
                const got = await run.page.evaluate(() => {
                    const external = window.external;
                    return {
                        saved: external.callc(3, 'userType', 'personal'),
                        byNumber: external.callc(4, 'userType', 'unset'),
                        byName: external.callc('load_settings', 'userType', 'unset'),
                        page: external.callc(16),
                        noCommand: external.callc(15) === undefined,
                    };
                });
                assert.deepEqual(got, {
                    saved: undefined,
                    byNumber: 'personal',
                    byName: 'personal',
                    page: Number(PAGE_NUMBER),
                    noCommand: true,
                });
            });

            test(
                'a marker asyncallc after queued work runs once that work is done', HANG_LIMIT,
                async (t) => {
                    const run = await commandRun(t);
                    const order = await run.page.evaluate(
                        () => new Promise((resolve) => {
                            const order = [];
                            window.external.asyncallc(() => order.push('sleep'), 'sleep', 200);
                            window.external.asyncallc(
                                () => order.push('save'), 'save_settings', 'Marker', 'set');
                            window.external.asyncallc((value) => {
                                order.push(value === undefined ? 'marker' : value);
                                order.push(
                                    window.external.callc('load_settings', 'Marker', 'unset'));
                                resolve(order);
                            }, '');
                        }));
                    assert.deepEqual(order, ['sleep', 'save', 'marker', 'set']);
                });

            test(
                'callc("ui_notify") returns undefined and changes nothing', HANG_LIMIT,
                async (t) => {
                    const run = await commandRun(t);
                    // A setting that the page itself never writes.
                    await run.page.evaluate(
                        () => window.external.callc('save_settings', 'Probe', '1'));
                    const {value, stderr} = await withStderr(
                        run, () => window.external.callc('ui_notify') === undefined);
                    assert.equal(value, true);
                    assert.equal(stderr, '');
                    const after = await run.page.evaluate(
                        () => ({
                            probe: window.external.callc('load_settings', 'Probe', '0'),
                            page: window.external.callc('get_pageNumber'),
                            items: window.item_info.length,
                        }));
                    assert.deepEqual(after, {probe: '1', page: Number(PAGE_NUMBER), items: 1});
                });
        });

        describe('settings', () => {
            test(
                'values round-trip by name without regard to case, and by type', HANG_LIMIT,
                async (t) => {
                    const run = await commandRun(t);
                    const got = await run.page.evaluate(() => {
                        const external = window.external;
                        external.callc('save_settings', 'userType', 'personal');
                        external.callc('save_settings', 'HTKey', 7);
                        return {
                            userType: external.callc('load_settings', 'UserType', 'none'),
                            integer: external.callc('load_settings', 'htkey', 0),
                            integerAsString: external.callc('load_settings', 'HTKey', 'none'),
                            stringAsInteger: external.callc('load_settings', 'userType', -1),
                            // Names the page itself never writes.
                            missing: external.callc('load_settings', 'NeverSaved', 'never'),
                            missingInteger: external.callc('load_settings', 'NeverSavedNumber', 5),
                        };
                    });
                    assert.deepEqual(got, {
                        userType: 'personal',
                        integer: 7,
                        integerAsString: 'none',
                        stringAsInteger: -1,
                        missing: 'never',
                        missingInteger: 5,
                    });
                });

            test(
                'wrong argument types show their error box, return undefined and store ' +
                    'nothing',
                HANG_LIMIT, async (t) => {
                    const run = await commandRun(t);
                    const cases = [
                        [
                            () => window.external.callc('save_settings', 1, 'x'),
                            'save_settings第2个参数应该为String类型！',
                        ],
                        [
                            () => window.external.callc('save_settings', 'Url', 1.5),
                            'save_settings第3个参数使用了不支持的类型！',
                        ],
                        [
                            () => window.external.callc('load_settings', true, 'x'),
                            'load_settings第2个参数应该为String类型！',
                        ],
                        [
                            () => window.external.callc('load_settings', 'Url'),
                            'load_settings第3个参数使用了不支持的类型！',
                        ],
                    ];
                    for (const [action, message] of cases) {
                        const {value, stderr} = await withStderr(
                            run, `(${action})() === undefined ? 'undefined' : 'defined'`);
                        assert.equal(value, 'undefined', message);
                        assert.equal(stderr, errorBox(message));
                    }
                    const stored = await run.page.evaluate(
                        () => window.external.callc('load_settings', 'Url', 'unset'));
                    assert.equal(stored, 'unset');
                });
        });

        describe('"get_config"', () => {
            // The bank: its public site, its public configuration server with the
            // protected form, and an intranet server with another document, to show which
            // one the items came from.
            async function startBank() {
                const [site, config, intranet] = await Promise.all([
                    startWebServer({'/': {type: 'text/html', body: '<p>Norvale bank</p>'}}),
                    startWebServer({[CONFIG_PATH]: {body: await bankKey.wrap(THREE_ITEMS)}}),
                    startWebServer({[INTRANET_PATH]: {type: 'text/xml', body: INTRANET_ITEMS}}),
                ]);
                return {
                    site,
                    config,
                    intranet,
                    urls: {
                        site: site.url('/'),
                        publicConfig: config.url(CONFIG_PATH),
                        intranetConfig: intranet.url(INTRANET_PATH),
                    },
                    close: () => Promise.all([site.close(), config.close(), intranet.close()]),
                };
            }

            test(
                'the protected form from the public server: twelve calls for three items',
                HANG_LIMIT, async (t) => {
                    const bank = await startBank();
                    t.after(bank.close);
                    const run = await startRun(await freshMachine(bank.urls));
                    t.after(run.program.stop);
                    await pageLoaded(run.page);
                    assert.deepEqual(await pageRows(run.page), [
                        ['0', '安全控件', 'control', '', 'safe'],
                        ['1', '签名控件', 'sign', '', 'sign'],
                        ['2', 'USB Key 驱动', 'key', '096e|0702', 'drive'],
                    ]);
                    assert.deepEqual(await getConfigCalls(run.page), THREE_ITEMS_CALLS);
                    assert.deepEqual(bank.config.requests, [CONFIG_PATH, CONFIG_PATH]);
                    assert.deepEqual(bank.intranet.requests, []);
                });

            test(
                'the cached copy when the public configuration server is down', HANG_LIMIT,
                async (t) => {
                    const bank = await startBank();
                    t.after(bank.close);
                    const machine = await freshMachine(bank.urls);
                    const first = await startRun(machine);
                    t.after(first.program.stop);
                    await pageLoaded(first.page);
                    await first.program.stop();
                    assert.deepEqual(bank.config.requests, [CONFIG_PATH]);

                    await bank.config.close();
                    const second = await startRun(machine);
                    t.after(second.program.stop);
                    await pageLoaded(second.page);
                    assert.deepEqual(await getConfigCalls(second.page), THREE_ITEMS_CALLS);
                    assert.deepEqual(bank.intranet.requests, []);
                });

            test(
                'the intranet document when the public site and configuration are unreachable',
                HANG_LIMIT, async (t) => {
                    const bank = await startBank();
                    t.after(bank.close);
                    const run = await startRun(await freshMachine({
                        site: await deadUrl('/'),
                        publicConfig: await deadUrl(CONFIG_PATH),
                        intranetConfig: bank.urls.intranetConfig,
                    }));
                    t.after(run.program.stop);
                    // The page's connection checks may probe the intranet server too: the
                    // page's own run is let finish, then the test's load adds one request.
                    await pageRunFinished(run.page);
                    assert.ok(bank.intranet.requests.includes(INTRANET_PATH));
                    const before = bank.intranet.requests.length;
                    assert.deepEqual(await getConfigCalls(run.page), [
                        [0, 'name', '内网控件'],
                        [0, 'type', 'control'],
                        [0, 'keyid', 'abcd'],
                        [0, 'flag', 'intranet'],
                    ]);
                    assert.deepEqual(bank.intranet.requests.slice(before), [INTRANET_PATH]);
                });

            test(
                'no source: the error box, then the program ends without filling the page',
                HANG_LIMIT, async (t) => {
                    const run = await startRun(await freshMachine({
                        site: await deadUrl('/'),
                        publicConfig: await deadUrl(CONFIG_PATH),
                        intranetConfig: await deadUrl(INTRANET_PATH),
                    }));
                    t.after(run.program.stop);
                    assert.equal(await run.program.exited, 0);
                    const box = errorBox('获取配置失败，请检查您的网络。');
                    const stderr = run.program.stderr();
                    assert.ok(stderr.includes(box), stderr);
                    assert.equal(stderr.indexOf(box), stderr.lastIndexOf(box));
                    // "setItemInfo" was never called: the page holds no item.
                    const rows = await run.page.evaluate(() => window.item_info.length);
                    assert.equal(rows, 0);
                });
        });
    });
