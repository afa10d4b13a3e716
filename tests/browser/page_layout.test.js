'use strict';
// The page's layout and its page-local interactions, against the scripted test host: which
// page shows after navigation, the overlays, resources asked in other letter case, the broken
// jQuery 1.7.2 reference; and screenshots of every page and overlay for people to look at.
const {describe, test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {
    available,
    HANG_LIMIT,
    ALL_PASS,
    VIEWPORT,
    items,
    startSuite,
    runFinished,
    screenshot,
} = require('./page_support');

const NAV = ['navCheck', 'navCertificate', 'navLink', 'navUpdate', 'navHelp'];

// Which of page1 to page5 are displayed, and the class of every navigation item.
function navigationState(page) {
    return page.evaluate(
        (nav) => ({
            pages: [1, 2, 3, 4, 5].filter(
                (k) => getComputedStyle(document.getElementById(`page${k}`)).display !== 'none'),
            classes: nav.map((id) => document.getElementById(id).className),
        }),
        NAV);
}

function expectedState(k) {
    return {
        pages: [k],
        classes: NAV.map((_, i) => (i + 1 === k ? `nav${i + 1}_cur` : `nav${i + 1}`))
    };
}

// The overlays' visibility: mask, about box, code box.
function overlays(page) {
    return page.evaluate(
        () => ['ma', 'helper', 'twoDimensionCode'].map(
            (id) => getComputedStyle(document.getElementById(id)).display !== 'none'));
}

describe('the page layout', {skip: available, concurrency: 2}, () => {
    let suite;
    before(async () => {
        suite = await startSuite();
    });
    after(async () => {
        await suite.close();
    });

    test(
        'exactly one page shows after any sequence of navigation clicks', HANG_LIMIT, async (t) => {
            const run = await suite.start(t, {checks: ALL_PASS, items: items(), keyPresent: true});
            await runFinished(run.page);
            assert.deepEqual(await navigationState(run.page), expectedState(1));
            // One walk that clicks every item after every item (itself included): each of the 25
            // ordered pairs appears once as neighbours.
            const sequence = [1];
            const next = [5, 5, 5, 5, 5];
            for (let at = 1; next[at - 1] > 0;) {
                const to = next[at - 1]--;
                sequence.push(to);
                at = to;
            }
            for (const k of sequence) {
                await run.page.click(`#${NAV[k - 1]}`);
                assert.deepEqual(
                    await navigationState(run.page), expectedState(k),
                    `after a click on ${NAV[k - 1]}`);
            }
            // The wizard's last step, "快速链接", leads to the quick links.
            await run.page.click('#navCertificate');
            await run.page.click('#menuC1 >> text=下一步');
            await run.page.waitForFunction(() => !all_check, null, {polling: 50});
            await run.page.click('#menuC2 >> text=下一步');
            await run.page.click('#linkTo');
            assert.deepEqual(await navigationState(run.page), expectedState(3));
            // Back on the wizard: its first step again.
            await run.page.click('#navCertificate');
            assert.deepEqual(
                await run.page.evaluate(
                    () => [1, 2, 3].map(
                        (k) => getComputedStyle(document.getElementById(`menuC${k}`)).display !==
                            'none')),
                [true, false, false]);
            assert.equal(await run.page.getAttribute('#menuM1', 'class'), 'menuM active');
        });

    test('both overlays open over the mask and close without leaving it', HANG_LIMIT, async (t) => {
        const run = await suite.start(t, {checks: ALL_PASS, items: items()});
        await runFinished(run.page);
        assert.deepEqual(await overlays(run.page), [false, false, false]);

        await run.page.click('.about');
        assert.deepEqual(await overlays(run.page), [true, true, false]);
        const mask = await run.page.locator('#ma').boundingBox();
        assert.deepEqual(mask, {x: 0, y: 0, width: VIEWPORT.width, height: VIEWPORT.height});
        assert.match(
            await run.page.textContent('#helper'),
            /为更安全的使用Norvale银行网银提供全面的环境检测及必要的工具安装/);
        await screenshot(run.page, 'overlay-about');
        await run.page.click('.closeHelper');
        assert.deepEqual(await overlays(run.page), [false, false, false]);

        await run.page.click('#navLink');
        await run.page.click('#mobileurl');
        assert.deepEqual(await overlays(run.page), [true, false, true]);
        const box = await run.page.locator('#twoDimensionCode').boundingBox();
        assert.deepEqual(box, {
            x: (VIEWPORT.width - 500) / 2,
            y: (VIEWPORT.height - 350) / 2,
            width: 500,
            height: 350
        });
        await screenshot(run.page, 'overlay-code');
        await run.page.click('.closeCode');
        assert.deepEqual(await overlays(run.page), [false, false, false]);
        // Nothing covers the page any more: a navigation click reaches its item.
        await run.page.click('#navHelp');
        assert.deepEqual(await navigationState(run.page), expectedState(5));
    });

    test('resources load whatever the letter case of the reference', HANG_LIMIT, async (t) => {
        const run = await suite.start(t, {checks: ALL_PASS, items: items()});
        const answers = await run.page.evaluate(async () => {
            const paths = [
                'images/UKEY.gif', 'IMAGES/ukey.GIF', 'images/Ukey.Gif', 'CSS/CSS.CSS',
                'Js/Quarvel.JS', 'css/JQUERY-1.8.3.MIN.JS', 'images/no-such-file.gif'
            ];
            const out = [];
            for (const target of paths) {
                const response = await fetch(target);
                out.push(
                    response.ok ? [target, response.status, response.headers.get('content-type')] :
                                  [target, response.status]);
            }
            return out;
        });
        assert.deepEqual(answers, [
            ['images/UKEY.gif', 200, 'image/gif'],
            ['IMAGES/ukey.GIF', 200, 'image/gif'],
            ['images/Ukey.Gif', 200, 'image/gif'],
            ['CSS/CSS.CSS', 200, 'text/css; charset=utf-8'],
            ['Js/Quarvel.JS', 200, 'text/javascript; charset=utf-8'],
            ['css/JQUERY-1.8.3.MIN.JS', 200, 'text/javascript; charset=utf-8'],
            ['images/no-such-file.gif', 404],
        ]);
        // An image element asked in other case draws at its size.
        const size = await run.page.evaluate(
            () => new Promise((resolve) => {
                const image = new Image();
                image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
                image.onerror = () => resolve('failed');
                image.src = 'IMAGES/ukey.GIF';
            }));
        assert.deepEqual(size, [72, 24]);
    });

    test(
        'the missing jQuery 1.7.2 does not stop the page or its scripts', HANG_LIMIT, async (t) => {
            const failed = [];
            const run = await suite.start(t, {checks: ALL_PASS, items: items()});
            run.page.on('pageerror', (error) => failed.push(error.message));
            // The page as loaded: its one broken reference, and the scripts that still ran.
            const statuses = await run.page.evaluate(
                () =>
                    performance.getEntriesByType('resource')
                        .filter(
                            (entry) => entry.name.includes('/js/') || entry.name.includes('/css/'))
                        .map((entry) => [new URL(entry.name).pathname, entry.responseStatus]));
            assert.deepEqual(statuses.sort(), [
                ['/css/css.css', 200],
                ['/css/jquery-1.8.3.min.js', 200],
                ['/css/main.js', 200],
                ['/js/jquery-1.7.2.js', 404],
                ['/js/quarvel.js', 200],
            ]);
            assert.equal(await run.page.evaluate(() => jQuery.fn.jquery), '1.8.3');
            await runFinished(run.page);
            assert.notEqual(await run.page.textContent('#final_result'), '正在获取配置信息...');
            await run.page.click('#navHelp');
            const answers = () => run.page.evaluate(
                () => Array.from(
                    document.querySelectorAll('.answer'),
                    (answer) => getComputedStyle(answer).display !== 'none'));
            assert.deepEqual(await answers(), [true, false, false, false, false]);
            await run.page.click('.problem >> nth=2');
            await run.page.click('.problem >> nth=0');
            assert.deepEqual(await answers(), [false, false, true, false, false]);
            assert.deepEqual(failed, []);
        });

    test('screenshots of the five pages', HANG_LIMIT, async (t) => {
        const run = await suite.start(t, {
            checks: {...ALL_PASS, firewall: false, registry: false},
            items: items({sign: 3, antiphishing: 2}),
            versions: {ieversion: '11.0.9600', sysversion: 'Windows 7 Ultimate Service Pack 1'},
        });
        await runFinished(run.page);
        await screenshot(run.page, 'page1-check');
        await run.page.click('#navCertificate');
        await screenshot(run.page, 'page2-wizard-step1');
        await run.page.click('#menuC1 >> text=下一步');
        await run.page.waitForFunction(
            () => !all_check &&
                document.getElementById('check11').getAttribute('src') === 'images/a11.png',
            null, {polling: 50});
        await screenshot(run.page, 'page2-wizard-step2');
        for (const [id, name] of [
                 ['navLink', 'page3-links'], ['navUpdate', 'page4-components'],
                 ['navHelp', 'page5-help']]) {
            await run.page.click(`#${id}`);
            await screenshot(run.page, name);
        }
        // The pictures of the page all loaded.
        const broken = await run.page.evaluate(
            () => Array.from(document.images)
                      .filter((image) => !image.complete || image.naturalWidth === 0)
                      .map((image) => image.getAttribute('src')));
        assert.deepEqual(broken, []);
    });
});
