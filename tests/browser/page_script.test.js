'use strict';
// The page script against the scripted test host: the host's answers come from a table each
// case writes, and the commands the page sent are read back from the host's log. What is
// checked is what the user sees (texts and colours of the page) and what the host is asked.
const {describe, test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {
    available,
    HANG_LIMIT,
    ALL_PASS,
    COLOURS,
    items,
    startSuite,
    runFinished,
    settled,
    shown,
} = require('./page_support');

const RISK = '很遗憾，存在无法修复的风险项目。';
const BAD = '很遗憾！电脑未达到我行网银使用标准，请进行全面检测并修复';
const GOOD = '恭喜您！您的电脑已达到Norvale银行网银使用标准，您可以放心使用！';
const NO_KEY = '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入UKey后使用';

// Waits until the key run of the wizard has drawn its verdict.
async function keyRunFinished(page) {
    await page.waitForFunction(
        () => !all_check &&
            document.getElementById('check11').getAttribute('src') === 'images/a11.png' &&
            document.getElementById('id_key_result1').textContent !== '正在检测...',
        null, {polling: 50, timeout: 30000});
    await settled(page);
}

// Waits until the host has received a command for which `match` holds; returns the commands.
async function commandSeen(run, match) {
    for (;;) {
        const commands = run.commands();
        if (commands.some(match)) return commands;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// A page function called by the host from its worker thread, as it calls them in real runs.
function hostCalls(run, fn, args) {
    return run.page.evaluate(
        ([name, list]) => new Promise((resolve) => {
            window.external.asyncallc(() => resolve(), 'call_page', name, JSON.stringify(list));
        }),
        [fn, args]);
}

const visible = (page, selector) => page.isVisible(selector);

// The cases are independent (a host and a page each) and mostly wait on the page's pacing.
describe('the page script', {skip: available, concurrency: 2}, () => {
    let suite;
    before(async () => {
        suite = await startSuite();
    });
    after(async () => {
        await suite.close();
    });

    test(
        'the verdict of the check page for every case of the rule', {timeout: 120000},
        async (t) => {
            const cases = [
                // Certificate users (userType "2", every start).
                {
                    name: 'only the firewall fails',
                    checks: {firewall: false},
                    colour: 'warn',
                    text: RISK
                },
                {
                    name: 'a warning with a failed essential check',
                    checks: {firewall: false, registry: false},
                    colour: 'red',
                    text: BAD
                },
                {name: 'all in order, key present', keyPresent: true, colour: 'blue', text: GOOD},
                {name: 'all in order, no key', colour: 'blue', text: NO_KEY},
                {
                    name: 'a failed essential check',
                    checks: {trust: false},
                    colour: 'red',
                    text: BAD
                },
                {
                    name: 'an item with an upgrade',
                    statuses: {sign: 2},
                    keyPresent: true,
                    colour: 'red',
                    text: BAD
                },
                {
                    name: 'a failed cache check does not count',
                    checks: {sslcache: false},
                    keyPresent: true,
                    colour: 'blue',
                    text: GOOD
                },
                // Personal users: the key item is left out, the key does not count.
                {
                    name: 'personal: all in order, key not installed',
                    user: 'public',
                    statuses: {HT2: 3},
                    colour: 'blue',
                    text: GOOD
                },
                {
                    name: 'personal: dns fails',
                    user: 'public',
                    checks: {dns: false},
                    colour: 'warn',
                    text: RISK
                },
                {
                    name: 'personal: a control needs repair',
                    user: 'public',
                    statuses: {safe: 1},
                    colour: 'red',
                    text: BAD
                },
            ];
            // Each case is a page load with its own host; the cases run side by side, a few at a
            // time.
            const verdict = async (c) => {
                const run = await suite.start(t, {
                    checks: {...ALL_PASS, ...c.checks},
                    items: items(c.statuses),
                    keyPresent: Boolean(c.keyPresent)
                });
                // Every start stores "2"; a personal user chooses 大众版客户 before the run ends.
                if (c.user === 'public') {
                    await run.page.click('#navCertificate');
                    await run.page.click('#userPublic');
                }
                await runFinished(run.page);
                return shown(run.page, 'final_result');
            };
            for (let first = 0; first < cases.length; first += 5) {
                const batch = cases.slice(first, first + 5);
                const got = await Promise.all(batch.map(verdict));
                batch.forEach(
                    (c, i) =>
                        assert.deepEqual(got[i], {text: c.text, color: COLOURS[c.colour]}, c.name));
            }
        });

    test('the key verdict of the wizard', {timeout: 120000}, async (t) => {
        const good = [
            '恭喜您！您的电脑已达到Norvale银行网银使用标准，您可以放心使用！',
            '恭喜您！您的电脑已达到Norvale银行网银使用标准，请点击下一步！'
        ];
        const noKey = [
            '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入key后使用！',
            '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入key后点击下一步！'
        ];
        const bad = '很遗憾！您的电脑未达到我行网银使用标准，请进行全面检测并修复';
        const cases = [
            {
                name: 'certificate user with the key',
                user: '2',
                keyPresent: true,
                texts: good,
                colour: 'blue'
            },
            {name: 'certificate user without the key', user: '2', texts: noKey, colour: 'blue'},
            {
                name: 'personal user: the key item is not tested',
                user: '1',
                statuses: {HT2: 3},
                texts: good,
                colour: 'blue'
            },
            {
                name: 'certificate user: the key item is tested',
                user: '2',
                statuses: {HT2: 3},
                keyPresent: true,
                texts: [bad, bad],
                colour: 'red'
            },
            {
                name: 'an upgrade counts',
                user: '1',
                statuses: {sign: 2},
                texts: [bad, bad],
                colour: 'red'
            },
            {
                name: 'no user type: nothing is tested',
                user: '0',
                statuses: {sign: 3},
                texts: good,
                colour: 'blue'
            },
        ];
        const run = await suite.start(t, {checks: ALL_PASS, items: items()});
        await runFinished(run.page);
        await run.page.click('#navCertificate');
        await run.page.click('#menuC1 >> text=下一步');
        await keyRunFinished(run.page);
        for (const c of cases) {
            run.setTable(
                {checks: ALL_PASS, items: items(c.statuses), keyPresent: Boolean(c.keyPresent)});
            await run.page.evaluate(
                (user) => window.external.callc('save_settings', 'userType', user), c.user);
            await run.page.click('#qqq');
            await keyRunFinished(run.page);
            assert.deepEqual(
                await shown(run.page, 'id_key_result1'),
                {text: c.texts[0], color: COLOURS[c.colour]}, c.name);
            assert.deepEqual(
                await shown(run.page, 'id_key_result'),
                {text: c.texts[1], color: COLOURS[c.colour]}, c.name);
        }
        // The key run tests items only: no general check was asked again.
        const checksAfterLoad =
            run.commands().filter((c) => c.name === 'do_check' && c.args[0] === 'registry');
        assert.equal(checksAfterLoad.length, 1);
    });

    test('version labels', HANG_LIMIT, async (t) => {
        const cases = [
            [
                {ieversion: '11.0.9600', sysversion: 'Windows 7 Ultimate Service Pack 1'}, 'IE11',
                'Windows 7'
            ],
            [{ieversion: '8.0.7601.17514', sysversion: 'Windows 8.1 Pro'}, 'IE8', 'Windows 8'],
            [{ieversion: '无', sysversion: 'Windows Server 2008 R2'}, '无', 'Windows 2008'],
            [{ieversion: '12.0', sysversion: 'Windows 10 Pro'}, '12.0', 'Windows 10 Pro'],
            [
                {ieversion: '3.0', sysversion: 'Microsoft Windows XP Professional'}, '3.0',
                'Windows XP'
            ],
            [{}, '无', '无'],
        ];
        const labels = async ([versions]) => {
            const run = await suite.start(t, {
                checks: ALL_PASS,
                items: [],
                versions: {ieversion: '', sysversion: '', ...versions}
            });
            await run.page.waitForFunction(
                () => document.getElementById('ie').textContent !== '未检测', null, {polling: 50});
            const shownLabels =
                [await run.page.textContent('#ie'), await run.page.textContent('#sys')];
            await run.program.stop();
            return shownLabels;
        };
        const got = await Promise.all(cases.map(labels));
        cases.forEach(
            ([versions, ie, sys], i) =>
                assert.deepEqual(got[i], [ie, sys], JSON.stringify(versions)));
    });

    test('setProgress and setItemInfo called by the host', HANG_LIMIT, async (t) => {
        const run = await suite.start(t, {checks: ALL_PASS, items: items()});
        await runFinished(run.page);
        const progress = [
            [[true, 150, 0], '下载完成', 'blue'],
            [[true, 40, 0], '正在下载密码安全控件', 'blue'],
            [[true, -20, 1], '正在下载证书签名控件', 'blue'],
            [[false, 40, 0], '下载失败', 'red'],
            [[true, 100, -1], '更新完成', 'blue'],
            [[true, 40, -1], '正在更新网银助手...', 'blue'],
            [[false, 40, -1], '更新失败', 'red'],
            // An index the page never received: the download text without a name, no failure.
            [[true, 40, 9], '正在下载', 'blue'],
        ];
        for (const [[running, percent, index], text, colour] of progress) {
            await hostCalls(
                run, 'setProgress',
                [{t: 'bool', v: running}, {t: 'int', v: percent}, {t: 'int', v: index}]);
            assert.deepEqual(
                await shown(run.page, 'final_result'), {text, color: COLOURS[colour]},
                `setProgress(${running}, ${percent}, ${index})`);
        }
        // Without an index nothing visible changes.
        await hostCalls(run, 'setProgress', [{t: 'bool', v: false}, {t: 'int', v: 50}]);
        assert.equal(await run.page.textContent('#final_result'), '正在下载');

        // A new index: a record with status 2, which the verdict then counts as not in order.
        await hostCalls(run, 'setItemInfo', [{t: 'ui4', v: 7}, 'name', '新控件']);
        assert.deepEqual(
            await run.page.evaluate(() => item_info[7]),
            {name: '新控件', type: '', keyid: '', flag: '', status: 2});
        await hostCalls(run, 'setItemInfo', [{t: 'ui4', v: 7}, 'flag', 'extra']);
        assert.deepEqual(
            await run.page.evaluate(() => item_info[7]),
            {name: '新控件', type: '', keyid: '', flag: 'extra', status: 2});
        await hostCalls(
            run, 'setProgress', [{t: 'bool', v: true}, {t: 'int', v: 10}, {t: 'int', v: 7}]);
        assert.equal(await run.page.textContent('#final_result'), '正在下载新控件');
    });

    test('the wizard refuses steps it may not take', HANG_LIMIT, async (t) => {
        const boxes = (run) =>
            run.commands().filter((c) => c.name === 'messagebox').map((c) => c.args[0]);
        const run = await suite.start(t, {checks: ALL_PASS, items: items({sign: 3, HT2: 0})});
        await runFinished(run.page);
        await run.page.click('#navCertificate');

        // Step 2 without a user type.
        await run.page.evaluate(() => window.external.callc('save_settings', 'userType', '0'));
        await run.page.click('#menuC1 >> text=下一步');
        assert.deepEqual(boxes(run), ['请选择用户类型！']);
        assert.ok(await visible(run.page, '#menuC1'));
        assert.ok(!(await visible(run.page, '#menuC2')));

        // Step 3 while a control is not installed.
        await run.page.click('#userCertificate');
        await run.page.click('#menuC1 >> text=下一步');
        assert.ok(await visible(run.page, '#menuC2'));
        await keyRunFinished(run.page);
        await run.page.click('#menuC2 >> text=下一步');
        assert.deepEqual(
            boxes(run), ['请选择用户类型！', '请安装并启用密码控件，签名控件以及防钓鱼组件！']);
        assert.ok(await visible(run.page, '#menuC2'));

        // Step 3 for a certificate user without the key.
        run.setTable({checks: ALL_PASS, items: items({sign: 2}), keyPresent: false});
        await run.page.click('#qqq');
        await keyRunFinished(run.page);
        await run.page.click('#menuC2 >> text=下一步');
        assert.equal(boxes(run)[2], '请插入Key或者安装升级key驱动');
        assert.ok(await visible(run.page, '#menuC2'));

        // An upgrade alone does not block step 3 once the key is there.
        run.setTable({checks: ALL_PASS, items: items({sign: 2}), keyPresent: true});
        await run.page.click('#qqq');
        await keyRunFinished(run.page);
        await run.page.click('#menuC2 >> text=下一步');
        assert.equal(boxes(run).length, 3);
        assert.ok(await visible(run.page, '#menuC3'));
        assert.ok(!(await visible(run.page, '#menuC2')));
        assert.equal(await run.page.getAttribute('#menuM3', 'class'), 'menuM active');
        assert.equal(
            await run.page.textContent('#id_key_result'),
            '恭喜您，您已成功安装我行网银使用所需要的程序，请点击快速链接');
    });

    test('two failed registry checks, one click: exactly one repair', HANG_LIMIT, async (t) => {
        const table = {
            checks: {...ALL_PASS, registry: false},
            fixes: {registry: true},
            items: items()
        };
        const run = await suite.start(t, table);
        await runFinished(run.page);
        await run.page.click('text=重新检测 >> nth=0');
        await runFinished(run.page);
        const before =
            run.commands().filter((c) => c.name === 'do_check' && c.args[0] === 'registry');
        assert.equal(before.length, 2);
        assert.deepEqual(
            await shown(run.page, 'registry_status'), {text: '异常', color: COLOURS.red});
        assert.equal(await run.page.inputValue('#registry_fixButton'), '修复');

        run.setTable({...table, checks: ALL_PASS});
        await run.page.click('#registry_fixButton');
        // The repair is followed by a new registry check, which then checks dns again.
        const asked = (list) => list.map((c) => `${c.name} ${c.args[0]}`);
        const commands = await commandSeen(run, () => {
            const after = asked(run.commands());
            const check = after.indexOf('do_check registry', after.indexOf('do_fix registry'));
            return after.indexOf('do_fix registry') >= 0 && check >= 0 &&
                after.indexOf('do_check dns', check) >= 0;
        });
        assert.deepEqual(
            commands.filter((c) => c.name === 'do_fix').map((c) => c.args[0]), ['registry']);
        await settled(run.page);
        await run.page.waitForFunction(
            () => document.getElementById('registry_status').textContent === '正常');
        assert.ok(!(await visible(run.page, '#registry_fixButton')));
        assert.deepEqual(
            await shown(run.page, 'registry_status'), {text: '正常', color: COLOURS.black});
    });

    test(
        'a key arriving while the wizard shows selects 证书版客户 and checks that key again',
        HANG_LIMIT, async (t) => {
            const run = await suite.start(t, {checks: ALL_PASS, items: items(), keyPresent: false});
            await runFinished(run.page);
            await run.page.click('#navCertificate');
            await run.page.click('#userPublic');
            assert.ok(await visible(run.page, '#id_ukeyNoSelect'));
            const keyChecks = () =>
                run.commands().filter((c) => c.name === 'do_check' && c.args[0] === 3).length;
            const before = keyChecks();

            run.setTable({checks: ALL_PASS, items: items(), keyPresent: true});
            await hostCalls(run, 'do_check_key', []);
            await commandSeen(run, () => keyChecks() === before + 1);
            assert.deepEqual(
                await run.page.evaluate(
                    () =>
                        [document.getElementById('userCertificate').className,
                         document.getElementById('userPublic').className,
                         window.external.callc('load_settings', 'userType', '0'),
            ]),
                ['radio radioActive', 'radio', '2']);
            assert.ok(await visible(run.page, '.toCertificate'));
            assert.ok(!(await visible(run.page, '.toPublic')));
            assert.equal(
                await run.page.textContent('#id_key_result'),
                '检测到您的电脑已插入USBKey且驱动已正确安装，请点击下一步');
            const keyQuery = run.commands().filter((c) => c.name === 'is_key_connect').pop();
            assert.deepEqual(keyQuery.args.slice(0, 2), ['096e|0702', 3]);
        });

    test('the quick links open the configured addresses', HANG_LIMIT, async (t) => {
        const data = {
            bank_url: 'https://bank.example/',
            per_pro_url: 'https://bank.example/personal',
            per_pub_url: 'https://bank.example/company',
        };
        const run = await suite.start(t, {checks: ALL_PASS, items: [], data});
        await run.page.click('#navLink');
        for (const id of ['bankurl', 'prourl', 'puburl']) await run.page.click(`#${id}`);
        const asked = run.commands()
                          .filter((c) => c.name === 'get_data' || c.name === 'open_ie')
                          .map((c) => [c.name, c.args[0]]);
        assert.deepEqual(asked, [
            ['get_data', 'bank_url'],
            ['open_ie', data.bank_url],
            ['get_data', 'per_pro_url'],
            ['open_ie', data.per_pro_url],
            ['get_data', 'per_pub_url'],
            ['open_ie', data.per_pub_url],
        ]);
    });

    test(
        'an installation: progress texts, the item checked again and the outcome', HANG_LIMIT,
        async (t) => {
            const list = items({sign: 3, antiphishing: 2});
            list[1].installed = 0;
            list[2].installed = 2;
            const run = await suite.start(t, {checks: ALL_PASS, items: list, keyPresent: true});
            await runFinished(run.page);
            assert.deepEqual(
                await run.page.evaluate(
                    () =>
                        [document.getElementById('sign_status_text').textContent,
                         document.getElementById('sign_status_fix').textContent,
                         document.getElementById('antiphishing_status_text').textContent,
                         document.getElementById('antiphishing_status_fix').textContent,
                         document.getElementById('idsign').textContent,
                         document.getElementById('id_id_sign').value,
                         document.getElementById('id_sign').textContent,
            ]),
                ['未安装', '安装', '有升级', '升级', '未安装', '安装', '安装']);

            await run.page.click('#sign_status_fix p');
            await run.page.waitForFunction(
                () => document.getElementById('final_result').textContent === '安装成功');
            assert.deepEqual(
                await run.page.evaluate(
                    () =>
                        [document.getElementById('sign_status_text').textContent,
                         document.getElementById('sign_status_fix').textContent,
                         document.getElementById('idsign').textContent,
                         getComputedStyle(document.getElementById('id_id_sign')).display,
                         document.getElementById('id_sign').textContent,
                         document.getElementById('id_sign').className,
                         document.getElementById('icon_sign').className.includes('kindTitle2'),
            ]),
                ['已安装', '', '已安装', 'none', '已安装', '', true]);

            await run.page.click('#navUpdate');
            await run.page.click('#id_id_antiphishing');
            await run.page.waitForFunction(
                () => document.getElementById('id_key_result1').textContent === '升级失败');
            assert.equal(await run.page.textContent('#final_result'), '升级失败');
            const installs =
                run.commands().filter((c) => c.name === 'do_install').map((c) => c.args[0]);
            assert.deepEqual(installs, [1, 2]);
            // An item in order is not installed again by its repair action.
            await run.page.evaluate(() => item_fix(1));
            await run.page.evaluate(
                () => new Promise((resolve) => window.external.asyncallc(resolve)));
            assert.deepEqual(run.commands().filter((c) => c.name === 'do_install').length, 2);
        });
});
