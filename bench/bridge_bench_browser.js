'use strict';
// node bench/bridge_bench_browser.js [CALLS]: external.callc("get_pageNumber") from the page in
// headless Chromium against the real program, against a bare synchronous XMLHttpRequest for
// the page's own HTML from the same server in the same run (the two interleaved, CALLS each,
// default 10,000). Prints one row of the bridge table: p50 and p99 of both and their ratios.
// The programs come from NORVALE_PROGRAM, NORVALE_MACHINE_TOOL and NORVALE_CONFIG_TOOL.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
    launchBrowser,
    openPage,
    startWebServer,
    deadUrl,
    programPaths,
    makeMachine,
    startProgram,
} = require('../tests/browser/support');

const WARM_UP = 200;
const STATIC_PATH = '/index.html';
const INTRANET_PATH = '/download/helper/item_Norvale_NW.xml';
// The page asks for the item configuration when it loads; without one the program ends.
const ONE_ITEM = `<?xml version="1.0" encoding="UTF-8"?>
<checkitems><item name="控件" type="control" keyid="" flag="safe"/></checkitems>`;

// Nearest-rank percentile of sorted samples.
function percentile(sorted, fraction) {
    return sorted[Math.max(Math.ceil(fraction * sorted.length), 1) - 1];
}

async function measure(programs, calls) {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-bridge-bench-'));
    const intranet = await startWebServer({[INTRANET_PATH]: {type: 'text/xml', body: ONE_ITEM}});
    let program;
    let browser;
    try {
        const machine = path.join(work, 'machine');
        await makeMachine(programs, machine, {
            PublicSiteUrl: await deadUrl('/'),
            PublicConfigUrl: await deadUrl('/item.txt'),
            IntranetConfigUrl: intranet.url(INTRANET_PATH),
        });
        program = await startProgram(programs, {machine});
        browser = await launchBrowser();
        const page = await openPage(browser.context, program);
        await page.waitForFunction(
            () => document.getElementById('status').textContent === '配置已加载', null,
            {polling: 50});
        return await page.evaluate(({calls, warmUp, target}) => {
            const bareRequest = () => {
                const xhr = new XMLHttpRequest();
                xhr.open('GET', target, false);
                xhr.send();
                if (xhr.status !== 200) throw new Error(`GET ${target}: HTTP ${xhr.status}`);
            };
            const pageNumber = window.external.callc('get_pageNumber');
            if (pageNumber !== 0) throw new Error(`callc answered ${pageNumber}`);
            for (let i = 0; i < warmUp; ++i) {
                window.external.callc('get_pageNumber');
                bareRequest();
            }
            const callc = new Array(calls);
            const bare = new Array(calls);
            for (let i = 0; i < calls; ++i) {
                let start = performance.now();
                window.external.callc('get_pageNumber');
                callc[i] = performance.now() - start;
                start = performance.now();
                bareRequest();
                bare[i] = performance.now() - start;
            }
            return {callc, bare};
        }, {calls, warmUp: WARM_UP, target: STATIC_PATH});
    } finally {
        if (browser) await browser.close();
        if (program) await program.stop();
        await intranet.close();
        fs.rmSync(work, {recursive: true, force: true});
    }
}

async function main() {
    const calls = Number(process.argv[2] || 10000);
    const programs = programPaths();
    if (!programs || !(calls > 0)) {
        console.error(
            'usage: NORVALE_PROGRAM=… NORVALE_MACHINE_TOOL=… NORVALE_CONFIG_TOOL=… ' +
            'node bench/bridge_bench_browser.js [CALLS]');
        process.exit(2);
    }
    const samples = await measure(programs, calls);
    const callc = samples.callc.sort((a, b) => a - b);
    const bare = samples.bare.sort((a, b) => a - b);
    const row = [0.5, 0.99].map((fraction) => {
        const ours = percentile(callc, fraction);
        const peer = percentile(bare, fraction);
        return `${ours.toFixed(3)} ms | ${peer.toFixed(3)} ms | ${(ours / peer).toFixed(2)}`;
    });
    console.log(
        `| headless Chromium: external.callc vs synchronous XHR ${STATIC_PATH} | ` +
        `${row.join(' | ')} |`);
}

main().catch((error) => {
    console.error(`bridge_bench_browser: ${error.stack || error}`);
    process.exit(1);
});
