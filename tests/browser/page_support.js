'use strict';
// Shared pieces of the page's browser tests: a run of the page against the scripted test host
// (tests/page/scripted_host_main.cpp) whose check answers come from a table the test writes,
// with the commands the page sent read back from the host's log; and screenshots for people.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {launchBrowser, makeMachine, programPaths, startProgram} = require('./support');

const programs = programPaths();
const SCRIPTED_HOST = process.env.NORVALE_SCRIPTED_HOST;
const SCREENSHOTS = process.env.NORVALE_SCREENSHOTS;
const available = programs && SCRIPTED_HOST ?
    false :
    'run through CTest (page_browser), which passes the program paths';

// The window's size.
const VIEWPORT = {
    width: 720,
    height: 568
};
// A case that hangs fails on its own, with its cleanup run, rather than holding up the suite.
const HANG_LIMIT = {
    timeout: 60000
};

// Every general check passing, as a table's "checks".
const ALL_PASS = Object.fromEntries([
    'registry', 'host', 'cfca', 'antivirus', 'firewall', 'iehomepage', 'level', 'compatibility',
    'trust', 'sslcache', 'connection', 'dns', 'url'
].map((type) => [type, true]));

// The usual items: the three controls and the key driver.
function items(statuses = {}) {
    const list = [
        {name: '密码安全控件', type: 'control', keyid: '', flag: 'safe'},
        {name: '证书签名控件', type: 'control', keyid: '', flag: 'sign'},
        {name: '防钓鱼组件', type: 'control', keyid: '', flag: 'antiphishing'},
        {name: 'Velmora驱动', type: 'key', keyid: '096e|0702', flag: 'HT2'},
    ];
    return list.map((item) => ({...item, status: statuses[item.flag] ?? 0}));
}

// A folder, a browser and a machine image shared by the cases of one test file.
async function startSuite() {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-page-'));
    const machine = path.join(work, 'machine-template');
    const [browser] = await Promise.all([launchBrowser(), makeMachine(programs, machine, {})]);
    let runs = 0;
    return {
        browser,
        // The page against the scripted host with `table`; each run on a copy of the image.
        async start(t, table, {answer = 'no'} = {}) {
            const dir = path.join(work, `run-${++runs}`);
            fs.cpSync(machine, path.join(dir, 'machine'), {recursive: true});
            const tableFile = path.join(dir, 'table.json');
            const logFile = path.join(dir, 'commands.log');
            fs.writeFileSync(tableFile, JSON.stringify(table));
            fs.writeFileSync(logFile, '');
            const program = await startProgram({...programs, norvale: SCRIPTED_HOST}, {
                machine: path.join(dir, 'machine'),
                answer,
                args: ['--table', tableFile, '--log', logFile]
            });
            t.after(program.stop);
            const page = await browser.context.newPage();
            t.after(() => page.close());
            await page.setViewportSize(VIEWPORT);
            await page.goto(program.url);
            return {
                program,
                page,
                setTable: (next) => fs.writeFileSync(tableFile, JSON.stringify(next)),
                // The commands the host received so far: { name, args } with plain values.
                commands: () =>
                    fs.readFileSync(logFile, 'utf8').split('\n').filter(Boolean).map((line) => {
                        const entry = JSON.parse(line);
                        // A marker request has no name.
                        return {name: entry.name.v ?? '', args: entry.args.map((arg) => arg.v)};
                    }),
            };
        },
        close: async () => {
            await browser.close();
            fs.rmSync(work, {recursive: true, force: true, maxRetries: 5, retryDelay: 200});
        },
    };
}

// Waits until the check run (or key run) of the page has drawn its verdict.
async function runFinished(page) {
    await page.waitForFunction(
        () => typeof all_check !== 'undefined' && !all_check &&
            document.getElementById('check').getAttribute('src') === 'images/a11.png' &&
            document.getElementById('final_result').textContent !== '正在获取配置信息...' &&
            document.getElementById('final_result').textContent !== '正在检测...',
        null, {polling: 50, timeout: 30000});
    await settled(page);
}

// Resolves once every request the page has posted so far has called back (a marker request).
function settled(page) {
    return page.evaluate(
        () => new Promise((resolve) => window.external.asyncallc(() => resolve())));
}

// Text and colour of an element.
function shown(page, id) {
    return page.evaluate((target) => {
        const element = document.getElementById(target);
        return {text: element.textContent, color: getComputedStyle(element).color};
    }, id);
}

// The colours the page uses, as the browser reports them.
const COLOURS = {
    blue: 'rgb(51, 102, 255)',
    red: 'rgb(255, 0, 0)',
    warn: 'rgb(255, 204, 34)',
    black: 'rgb(0, 0, 0)',
};

async function screenshot(page, name) {
    if (!SCREENSHOTS) return;
    fs.mkdirSync(SCREENSHOTS, {recursive: true});
    await page.screenshot({path: path.join(SCREENSHOTS, `${name}.png`)});
}

module.exports = {
    available,
    programs,
    HANG_LIMIT,
    ALL_PASS,
    VIEWPORT,
    COLOURS,
    items,
    startSuite,
    runFinished,
    settled,
    shown,
    screenshot,
};
