'use strict';
// A whole check run, from the page's load to its verdict: against the scripted test host, where
// the order and pacing of the host's commands are read back from its log, and against norvale
// itself with the bank's configuration served on loopback.
const {describe, test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
    available,
    programs,
    HANG_LIMIT,
    ALL_PASS,
    COLOURS,
    VIEWPORT,
    items,
    startSuite,
    runFinished,
    settled,
    shown,
} = require('./page_support');
const {launchBrowser, startWebServer, deadUrl, makeMachine, startProgram} = require('./support');

const TYPES = [
    'registry', 'host', 'cfca', 'antivirus', 'firewall', 'iehomepage', 'level', 'compatibility',
    'trust', 'sslcache', 'connection', 'dns', 'url'
];

describe('a whole check run against the scripted host', {skip: available, concurrency: 2}, () => {
    let suite;
    before(async () => {
        suite = await startSuite();
    });
    after(async () => {
        await suite.close();
    });

    test('from the page load to the verdict, one check at a time', HANG_LIMIT, async (t) => {
        const checks =
            {...ALL_PASS, host: false, antivirus: false, sslcache: false, iehomepage: false};
        const run = await suite.start(t, {
            checks,
            items: items({safe: 1, HT2: 3}),
            keyPresent: false,
            versions: {ieversion: '9.0.8112', sysversion: 'Windows XP Professional'}
        });
        assert.equal(await run.page.title(), 'Norvale助手');
        await runFinished(run.page);

        const log = run.commands().map(
            (c) => (c.args[0] === undefined ? c.name : `${c.name} ${c.args[0]}`));
        const checkCommands = log.filter((line) => line.startsWith('do_check '));
        // The connection check of the start, then the run: the general checks in order, then the
        // items.
        assert.deepEqual(checkCommands, [
            'do_check connection', ...TYPES.map((type) => `do_check ${type}`), 'do_check 0',
            'do_check 1', 'do_check 2', 'do_check 3'
        ]);
        assert.equal(log.indexOf('get_config') < log.indexOf('do_check registry'), true);
        // Each check starts only after the previous result came back: a result's setting is saved
        // before the next check is asked.
        const order = (first, second) =>
            assert.ok(log.indexOf(first) < log.indexOf(second), `${first} < ${second}`);
        order('save_settings Antivirus', 'do_check firewall');
        order('do_check firewall', 'save_settings Firewall');
        order('save_settings Firewall', 'do_check iehomepage');
        order('save_settings Connect', 'do_check dns');
        order('save_settings Dns', 'do_check url');
        order('save_settings Url', 'do_check 0');
        order('do_check 3', 'is_key_connect 096e|0702');
        assert.ok(log.includes('check_update 1'));

        // What the check page shows.
        const rows = await run.page.evaluate(
            (types) => types.map((type) => {
                const status = document.getElementById(`${type}_status`);
                const button = document.getElementById(`${type}_fixButton`);
                return [
                    type, status.textContent, getComputedStyle(status).color,
                    button ? getComputedStyle(button).display !== 'none' && button.value : null
                ];
            }),
            TYPES);
        assert.deepEqual(rows, [
            ['registry', '正常', COLOURS.black, false],
            ['host', '异常', COLOURS.red, '修复'],
            ['cfca', '正常', COLOURS.black, false],
            ['antivirus', '未启动', COLOURS.warn, null],
            ['firewall', '启动', COLOURS.black, null],
            ['iehomepage', '已锁定', COLOURS.red, '修复'],
            ['level', '正常', COLOURS.black, false],
            ['compatibility', '已添加', COLOURS.black, false],
            ['trust', '已加入', COLOURS.black, false],
            ['sslcache', '建议清除', COLOURS.black, null],
            ['connection', '正常', COLOURS.black, null],
            ['dns', '正常', COLOURS.black, null],
            ['url', '正常', COLOURS.black, null],
        ]);
        assert.deepEqual(
            await run.page.evaluate(
                () => ['sys', 'ie', 'connection', 'safe_status_text', 'safe_status_fix',
                       'drive_status_text', 'drive_status_fix', 'idsafe', 'iddriver_ht']
                          .map((id) => document.getElementById(id).textContent)),
            [
                'Windows XP', 'IE9', '已联网', '已禁用', '修复', '未安装', '安装', '需修复',
                '未安装'
            ]);
        assert.deepEqual(
            await shown(run.page, 'final_result'),
            {text: '很遗憾！电脑未达到我行网银使用标准，请进行全面检测并修复', color: COLOURS.red});
        assert.deepEqual(
            await run.page.evaluate(
                () => ['Connect', 'Antivirus', 'Firewall', 'Dns', 'Url', 'userType'].map(
                    (key) => window.external.callc('load_settings', key, 'unset'))),
            ['0', '1', '0', '0', '0', '2']);

        // "一键修复": the items that ask for it and every failed general check but dns, each once.
        run.setTable({checks: ALL_PASS, fixes: {sslcache: true}, items: items({safe: 1, HT2: 3})});
        const before = run.commands().length;
        await run.page.click('text=一键修复');
        await settled(run.page);
        const repairs = run.commands()
                            .slice(before)
                            .filter((c) => c.name === 'do_fix' || c.name === 'do_install')
                            .map((c) => `${c.name} ${c.args[0]}`);
        assert.deepEqual(repairs.sort(), [
            'do_fix antivirus', 'do_fix host', 'do_fix iehomepage', 'do_fix sslcache',
            'do_install 0', 'do_install 3'
        ].sort());
    });

    test('without items the run is the thirteen general checks', HANG_LIMIT, async (t) => {
        const run = await suite.start(t, {checks: ALL_PASS, items: []});
        await runFinished(run.page);
        const checks = run.commands().filter((c) => c.name === 'do_check').map((c) => c.args[0]);
        assert.deepEqual(checks, ['connection', ...TYPES]);
        assert.deepEqual(await shown(run.page, 'final_result'), {
            text: '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入UKey后使用',
            color: COLOURS.blue
        });
    });

    test(
        'the cache clean-up: sslcache then iecache, the new state shown', HANG_LIMIT, async (t) => {
            const run = await suite.start(t, {
                checks: {...ALL_PASS, sslcache: false},
                fixes: {sslcache: true, iecache: true},
                items: []
            });
            await runFinished(run.page);
            assert.equal(await run.page.textContent('#sslcache_status'), '建议清除');
            await run.page.click('#Button1');
            await run.page.waitForFunction(
                () => document.getElementById('sslcache_status').textContent === '已清除');
            await settled(run.page);
            const fixes = run.commands().filter((c) => c.name === 'do_fix').map((c) => c.args[0]);
            assert.deepEqual(fixes, ['sslcache', 'iecache']);
            // The clean-up asks no check again.
            assert.equal(
                run.commands()
                    .filter((c) => c.name === 'do_check' && c.args[0] === 'sslcache')
                    .length,
                1);
        });
});

// Against the real engine on a fresh image: the checks by name answer truth values, and those
// that a fresh image settles answer as it stands.
describe(
    'a whole check run against norvale', {skip: !programs && 'run through CTest (page_browser)'},
    () => {
        test(
            'every general check and item gets an answer and the verdict is drawn',
            HANG_LIMIT, async (t) => {
                const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-page-real-'));
                t.after(() => fs.rmSync(work, {recursive: true, force: true}));
                const document = `<?xml version="1.0" encoding="UTF-8"?>
<checkitems>
  <config type="cfca"/>
  <config type="iehomepage"/>
  <item name="密码安全控件" type="control" keyid="" flag="safe"/>
</checkitems>`;
                const intranet =
                    await startWebServer({'/item.xml': {type: 'text/xml', body: document}});
                t.after(intranet.close);
                const machine = path.join(work, 'machine');
                await makeMachine(programs, machine, {
                    PublicSiteUrl: await deadUrl('/'),
                    PublicConfigUrl: await deadUrl('/item.xml.txt'),
                    IntranetConfigUrl: intranet.url('/item.xml'),
                });
                const browser = await launchBrowser();
                t.after(browser.close);
                const program = await startProgram(programs, {machine});
                t.after(program.stop);
                const page = await browser.context.newPage();
                await page.setViewportSize(VIEWPORT);
                await page.goto(program.url);
                await runFinished(page);
                const answers = await page.evaluate(
                    () => ({
                        checks: check_info.map((row) => [row.type, typeof row.status]),
                        items: item_info.map((item) => typeof item.status),
                    }));
                assert.deepEqual(answers, {
                    checks: TYPES.map((type) => [type, 'boolean']),
                    items: ['number'],
                });
                // A fresh Windows 7: firewall on, zones at their recommended levels, no home-page
                // lock; no antivirus product, no CFCA certificate; the SSL cache always worth
                // clearing.
                const settled = await page.evaluate(
                    () => Object.fromEntries(check_info.map((row) => [row.type, row.status])));
                assert.deepEqual(
                    {
                        firewall: settled.firewall,
                        level: settled.level,
                        iehomepage: settled.iehomepage,
                        antivirus: settled.antivirus,
                        cfca: settled.cfca,
                        sslcache: settled.sslcache,
                    },
                    {
                        firewall: true,
                        level: true,
                        iehomepage: true,
                        antivirus: false,
                        cfca: false,
                        sslcache: false,
                    });
                assert.ok([
                    '很遗憾，存在无法修复的风险项目。',
                    '很遗憾！电脑未达到我行网银使用标准，请进行全面检测并修复',
                    '恭喜您！您的电脑已达到Norvale银行网银使用标准，您可以放心使用！',
                    '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入UKey后使用',
                ].includes(await page.textContent('#final_result')));
            });
    });
