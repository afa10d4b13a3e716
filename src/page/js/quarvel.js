// The page logic: the check run, its rendering and verdict, repairs and installations, the key
// wizard and the component view, and the functions the host calls (setItemInfo, setProgress,
// do_check_key). The host is reached only through window.external.

var BLUE = '#3366FF';
var WARN = '#FFCC22';
var WIZARD_BLUE = 'font-size:14px; color:#3366FF; font-family:微软雅黑';
var WIZARD_RED = 'font-size:14px; color:red; font-family:微软雅黑';
// Pause between one result and the next check of a run.
var CHECK_PACE_MS = 300;

// The general checks, in the order of the check run. repair: a failed result offers the repair
// button; group: how the result is coloured and judged.
var check_info = [
    {
        type: 'registry',
        name: '注册表',
        status: false,
        status0: '正常',
        status1: '异常',
        fix: '修复',
        repair: true,
        group: 'essential'
    },
    {
        type: 'host',
        name: 'HOST文件',
        status: false,
        status0: '正常',
        status1: '异常',
        fix: '修复',
        repair: true,
        group: 'essential'
    },
    {
        type: 'cfca',
        name: 'CFCA根证书',
        status: false,
        status0: '正常',
        status1: '异常',
        fix: '修复',
        repair: true,
        group: 'essential'
    },
    {
        type: 'antivirus',
        name: '杀毒软件检测',
        status: false,
        status0: '启动',
        status1: '未启动',
        fix: '',
        repair: false,
        group: 'advisory'
    },
    {
        type: 'firewall',
        name: '防火墙检测',
        status: false,
        status0: '启动',
        status1: '未启动',
        fix: '',
        repair: false,
        group: 'advisory'
    },
    {
        type: 'iehomepage',
        name: '首页锁定',
        status: false,
        status0: '未锁定',
        status1: '已锁定',
        fix: '修复',
        repair: true,
        group: 'essential'
    },
    {
        type: 'level',
        name: 'IE安全级别',
        status: false,
        status0: '正常',
        status1: '异常',
        fix: '修复',
        repair: true,
        group: 'essential'
    },
    {
        type: 'compatibility',
        name: '兼容性视图',
        status: false,
        status0: '已添加',
        status1: '未添加',
        fix: '修复',
        repair: true,
        group: 'essential'
    },
    {
        type: 'trust',
        name: '可信站点加入',
        status: false,
        status0: '已加入',
        status1: '未加入',
        fix: '加入',
        repair: true,
        group: 'essential'
    },
    {
        type: 'sslcache',
        name: 'SSL缓存',
        status: true,
        status0: '已清除',
        status1: '建议清除',
        fix: '清除',
        repair: true,
        group: 'cache'
    },
    {
        type: 'connection',
        name: '网络连接',
        status: false,
        status0: '正常',
        status1: '异常',
        fix: '修复',
        repair: true,
        group: 'advisory'
    },
    {
        type: 'dns',
        name: 'DNS解析',
        status: false,
        status0: '正常',
        status1: '异常',
        fix: '',
        repair: false,
        group: 'advisory'
    },
    {
        type: 'url',
        name: '网银服务',
        status: false,
        status0: '正常',
        status1: '异常',
        fix: '',
        repair: false,
        group: 'advisory'
    }
];

// The configured items, by the host's index: name, type, keyid, flag, status.
var item_info = [];

// The summary of the check page's control box.
var item_statuses = [
    {flag: 'safe', status: 3}, {flag: 'sign', status: 3}, {flag: 'safestatus', status: 3},
    {flag: 'signstatus', status: 3}, {flag: 'antiphishing', status: 3}, {flag: 'drive', status: 3}
];

// The item_fix code of each rendered flag is its position here.
var FIX_FLAGS = ['safe', 'sign', 'antiphishing', 'HT2'];

var all_check = false;
var step = 0;
var key_step = 0;
var keyconnect = false;
var update_running = false;

// ---- bridge ----

function callc(name, a1, a2, a3, a4) { return window.external.callc(name, a1, a2, a3, a4); }

function asyncallc(callback, name, a1, a2, a3, a4) {
    window.external.asyncallc(callback, name, a1, a2, a3, a4);
}

function load_setting(key, fallback) { return callc('load_settings', key, fallback); }

function save_setting(key, value) { callc('save_settings', key, value); }

function msgbox(text) { callc('messagebox', text); }

function trace(text) { callc('debug_print', text, true); }

// ---- helpers ----

function find_check(type) {
    for (var i = 0; i < check_info.length; i++) {
        if (check_info[i].type == type) return check_info[i];
    }
    return null;
}

function now_text() { return new Date().toString(); }

// A stored date text in the browser's local format; a text that is no date is shown as stored.
function local_date(text) {
    var date = new Date(text);
    return isNaN(date.getTime()) ? String(text) : date.toLocaleString();
}

function set_result(id, text, colour) { $('#' + id).text(text).css('color', colour); }

function set_wizard(id, text, style) {
    var element = $('#' + id);
    if (text !== null) element.text(text);
    element.attr('style', style);
}

function is_pending(status) { return status == 1 || status == 2 || status == 3; }

// ---- start-up ----

$(document).ready(function() {
    $('#lastTime').text(local_date(load_setting('LastTimeCheck', now_text())));
    if (load_setting('LastTimeUpdate', '') === '') save_setting('LastTimeUpdate', now_text());
    asyncallc(connect_result, 'do_check', 'connection');
    asyncallc(function() {
        do_check_all();
        check_update(1);
    }, 'get_config');
});

// ---- host calls ----

function setItemInfo(index, name, val) {
    if (!item_info[index]) {
        item_info[index] = {name: '', type: '', keyid: '', flag: '', status: 2};
    }
    item_info[index][name] = val;
}

function setProgress(status, progress, index) {
    if (progress < 0) progress = 0;
    if (progress > 100) progress = 100;
    if (typeof index != 'number') return;
    if (index >= 0) {
        if (status) {
            var item = item_info[index];
            set_result(
                'final_result', progress == 100 ? '下载完成' : '正在下载' + (item ? item.name : ''),
                BLUE);
        } else {
            set_result('final_result', '下载失败', 'red');
        }
    } else if (index == -1) {
        if (status) {
            set_result('final_result', progress == 100 ? '更新完成' : '正在更新网银助手...', BLUE);
        } else {
            set_result('final_result', '更新失败', 'red');
        }
    }
}

// ---- the check run ----

function set_version_labels() {
    var sys = callc('get_version', 'sysversion', '无');
    if (typeof sys != 'string' || sys === '') sys = '无';
    var names = [
        ['Windows 8', 'Windows 8'], ['Windows 7', 'Windows 7'], ['Windows Vista', 'Windows Vista'],
        ['Windows Server 2008', 'Windows 2008'], ['Windows Server 2003', 'Windows 2003'],
        ['Windows XP', 'Windows XP'], ['Windows 2000', 'Windows 2000']
    ];
    var shown = sys;
    for (var i = 0; i < names.length; i++) {
        if (sys.indexOf(names[i][0]) >= 0) {
            shown = names[i][1];
            break;
        }
    }
    $('#sys').text(shown);

    var ie = callc('get_version', 'ieversion', '无');
    if (typeof ie != 'string' || ie === '') ie = '无';
    var major = /^\d+/.exec(ie);
    var n = major ? parseInt(major[0], 10) : NaN;
    $('#ie').text(n >= 4 && n <= 11 ? 'IE' + n : ie);
}

// The wizard's user-type choice: the rows of the one type shown, those of the other hidden.
function mark_user_type(publicUser) {
    $('#userPublic').toggleClass('radioActive', publicUser);
    $('#userCertificate').toggleClass('radioActive', !publicUser);
    $('.keyTypeTitle').text('请选择您的UKEY类型：');
    $('.toPublic').toggle(publicUser);
    $('.toCertificate').toggle(!publicUser);
}

function mark_check_time() {
    var now = now_text();
    save_setting('LastTimeCheck', now);
    $('#lastTime').text(local_date(now));
}

function do_check_all() {
    set_result('final_result', '正在检测...', BLUE);
    mark_check_time();
    $('#check').attr('src', 'images/load1.gif');
    set_version_labels();
    step = 0;
    all_check = true;
    var userType = load_setting('userType', '0');
    if (userType == '1')
        mark_user_type(true);
    else if (userType == '2')
        mark_user_type(false);
    setTimeout(next_check, CHECK_PACE_MS);
}

function next_check() {
    if (step < check_info.length) {
        var row = check_info[step];
        step++;
        asyncallc(function(ok) { check_result(ok, row.type, row.repair); }, 'do_check', row.type);
    } else if (step < check_info.length + item_info.length) {
        var index = step - check_info.length;
        step++;
        asyncallc(function(status) { item_result(index, status); }, 'do_check', index);
    } else {
        do_check_key();
        $('#check').attr('src', 'images/a11.png');
        all_check = false;
        do_test_all();
    }
}

function continue_run() {
    if (step >= check_info.length + item_info.length)
        next_check();
    else
        setTimeout(next_check, CHECK_PACE_MS);
}

function check_result(ok, type, offer) {
    var row = find_check(type);
    if (!row) return;
    row.status = ok;
    if (type == 'connection') {
        save_setting('Connect', ok ? '0' : '1');
        connect_result(ok);
    } else if (type == 'antivirus' || type == 'firewall' || type == 'dns' || type == 'url') {
        save_setting(type.charAt(0).toUpperCase() + type.substring(1), ok ? '0' : '1');
    }
    var button = $('#' + type + '_fixButton');
    if (offer && !ok) {
        // One action per button: a second failure must not add a second repair.
        button.val(row.fix).unbind('click').click(function() { do_fix(type); });
    }
    var status = $('#' + type + '_status');
    if (ok) {
        status.text(row.status0);
        button.hide();
        if (row.group != 'cache') status.css('color', 'black');
    } else {
        status.text(row.status1);
        button.show();
        status.css(
            'color',
            row.group == 'essential'    ? 'red' :
                row.group == 'advisory' ? WARN :
                                          'black');
    }
    if (all_check) {
        continue_run();
    } else {
        if (type == 'registry') {
            asyncallc(function(dnsOk) { check_result(dnsOk, 'dns', false); }, 'do_check', 'dns');
        }
        if (type != 'sslcache') do_test_all();
    }
}

function connect_result(ok) {
    if (ok)
        $('#connection').text('已联网').removeClass('noWeb').addClass('isWeb');
    else
        $('#connection').text('未联网').removeClass('isWeb').addClass('noWeb');
}

// ---- items ----

var ITEM_TEXTS = {
    0: {wizard: '已安装', state: '已安装', button: ''},
    1: {wizard: '修复', state: '需修复', button: '修复'},
    2: {wizard: '升级', state: '需升级', button: '升级'},
    3: {wizard: '安装', state: '未安装', button: '安装'}
};

function item_elements(flag) {
    if (flag == 'HT2') {
        return {
            wizard: $('#keyTypeSelect').val() == '0' ? $('#id_driver_ht') : $(),
            state: $('#iddriver_ht'),
            button: $('#id_id_driver_ht'),
            icon: $('#icon_driver_ht')
        };
    }
    return {
        wizard: $('#id_' + flag),
        state: $('#id' + flag),
        button: $('#id_id_' + flag),
        icon: $('#icon_' + flag)
    };
}

function render_item(index, status) {
    var item = item_info[index];
    if (!item) return null;
    item.status = status;
    var flag = item.flag;
    if (flag == 'safe') {
        item_statuses[0].status = status;
        item_statuses[2].status = status;
    } else if (flag == 'sign') {
        item_statuses[1].status = status;
        item_statuses[3].status = status;
    } else if (flag == 'antiphishing')
        item_statuses[4].status = status;
    else if (flag == 'HT2')
        item_statuses[5].status = status;

    var code = $.inArray(flag, FIX_FLAGS);
    if (code < 0) return item;
    var elements = item_elements(flag);
    var texts = ITEM_TEXTS[status] || ITEM_TEXTS[3];
    elements.wizard.unbind('click').removeAttr('onclick').text(texts.wizard);
    elements.button.unbind('click').removeAttr('onclick');
    elements.state.text(texts.state);
    if (status == 0) {
        elements.wizard.removeClass('btn2');
        elements.button.hide();
    } else {
        var fix = function() { item_fix(code); };
        elements.wizard.addClass('btn2').click(fix);
        elements.button.val(texts.button).show().click(fix);
    }
    return item;
}

function item_result(index, status) {
    render_item(index, status);
    item_statuses_update();
    if (all_check)
        continue_run();
    else
        do_test_all();
}

function item_result1(index, status) {
    var item = render_item(index, status);
    item_statuses_update();
    if (item && $.inArray(item.flag, FIX_FLAGS) >= 0) {
        var icon = item_elements(item.flag).icon;
        icon.removeClass('kindTitle2 kindTitle3')
            .addClass(status == 0 ? 'kindTitle2' : 'kindTitle3');
        if (item.flag == 'HT2' && (status == 0 || status == 2 || status == 3))
            save_setting('HTKey', String(status));
    }
    if (all_check)
        continue_key_run();
    else
        do_test_all1();
}

function item_statuses_update() {
    var texts = {0: '已安装', 1: '已禁用', 2: '有升级'};
    var actions = {1: '修复', 2: '升级', 3: '安装'};
    function show(flag, status, code, offered) {
        $('#' + flag + '_status_text').text(texts[status] || '未安装');
        var fix = $('#' + flag + '_status_fix').empty();
        if (status == 0 || !offered) {
            fix.removeClass('btn2');
            return;
        }
        var action =
            $('<p></p>').text(actions[status] || '安装').click(function() { item_fix(code); });
        fix.addClass('btn2').append(action);
    }
    show('safe', item_statuses[0].status, 0, true);
    show('sign', item_statuses[1].status, 1, true);
    show('antiphishing', item_statuses[4].status, 2, true);
    var drive = item_statuses[5].status;
    show('drive', drive, 3, drive != 1 && drive != 0);
}

// ---- verdicts ----

function all_essential_passed() {
    for (var i = 0; i < check_info.length; i++) {
        if (check_info[i].group == 'essential' && !check_info[i].status) return false;
    }
    return true;
}

function do_test_all() {
    var userType = load_setting('userType', '0');
    var essential = all_essential_passed();
    var items = true;
    for (var i = 0; i < item_info.length; i++) {
        var item = item_info[i];
        if (!item || (userType == '1' && item.type == 'key')) continue;
        if (item.status != 0) items = false;
    }
    var warning = false;
    var keys = ['Firewall', 'Antivirus', 'Dns', 'Url', 'Connect'];
    for (var k = 0; k < keys.length; k++) {
        if (load_setting(keys[k], '0') == '1') warning = true;
    }
    var risk = '很遗憾，存在无法修复的风险项目。';
    var bad = '很遗憾！电脑未达到我行网银使用标准，请进行全面检测并修复';
    var good = '恭喜您！您的电脑已达到Norvale银行网银使用标准，您可以放心使用！';
    if (userType == '2') {
        if (warning && essential && items)
            set_result('final_result', risk, WARN);
        else if (warning)
            set_result('final_result', bad, 'red');
        else if (essential && items && keyconnect)
            set_result('final_result', good, BLUE);
        else if (essential && items)
            set_result(
                'final_result', '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入UKey后使用',
                BLUE);
        else
            set_result('final_result', bad, 'red');
    } else if (essential && items) {
        if (warning)
            set_result('final_result', risk, WARN);
        else
            set_result('final_result', good, BLUE);
    } else {
        set_result('final_result', bad, 'red');
    }
}

function do_test_all1() {
    var userType = load_setting('userType', '0');
    var passed = true;
    if (userType == '1' || userType == '2') {
        for (var i = 0; i < item_info.length; i++) {
            var item = item_info[i];
            if (!item || (userType == '1' && item.type == 'key')) continue;
            if (item.status != 0) passed = false;
        }
    }
    if (!passed) {
        var bad = '很遗憾！您的电脑未达到我行网银使用标准，请进行全面检测并修复';
        set_wizard('id_key_result', bad, WIZARD_RED);
        set_wizard('id_key_result1', bad, WIZARD_RED);
    } else if (userType == '2' && !keyconnect) {
        set_wizard(
            'id_key_result1', '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入key后使用！',
            WIZARD_BLUE);
        set_wizard(
            'id_key_result',
            '恭喜您！您的电脑已达到Norvale银行网银使用标准，请插入key后点击下一步！', WIZARD_BLUE);
    } else {
        set_wizard(
            'id_key_result1', '恭喜您！您的电脑已达到Norvale银行网银使用标准，您可以放心使用！',
            WIZARD_BLUE);
        set_wizard(
            'id_key_result', '恭喜您！您的电脑已达到Norvale银行网银使用标准，请点击下一步！',
            WIZARD_BLUE);
    }
}

// ---- repairs and installations ----

function do_fix(type) {
    asyncallc(function(passed) {
        if (type == 'sslcache') {
            check_result(passed, 'sslcache', !passed);
            return;
        }
        var row = find_check(type);
        if (!row) return;
        asyncallc(function(ok) { check_result(ok, type, row.repair); }, 'do_check', type);
    }, 'do_fix', type);
}

function cleanssl() {
    do_fix('sslcache');
    do_fix('iecache');
}

var INSTALL_OUTCOMES = {
    1: {ok: '修复成功', failed: '修复失败', targets: ['final_result', 'id_key_result']},
    2: {
        ok: '升级成功',
        failed: '升级失败',
        targets: ['final_result', 'id_key_result', 'id_key_result1']
    },
    3: {
        ok: '安装成功',
        failed: '安装失败',
        targets: ['final_result', 'id_key_result', 'id_key_result1']
    }
};

function do_install(index) {
    var item = item_info[index];
    if (!item || !is_pending(item.status)) return;
    var outcome = INSTALL_OUTCOMES[item.status];
    asyncallc(function() {
        asyncallc(function(status) {
            item_result(index, status);
            item_result1(index, status);
            var success = status == 0;
            for (var i = 0; i < outcome.targets.length; i++) {
                set_result(
                    outcome.targets[i], success ? outcome.ok : outcome.failed,
                    success ? BLUE : 'red');
            }
        }, 'do_check', index);
    }, 'do_install', index);
}

function item_fix(code) {
    var flag = FIX_FLAGS[code];
    for (var i = 0; i < item_info.length; i++) {
        var item = item_info[i];
        if (!item || item.flag != flag) continue;
        var text = item.status == 2 ? '正在升级...' : item.status == 3 ? '正在安装...' : null;
        if (text) {
            set_result('final_result', text, BLUE);
            set_result('id_key_result', text, BLUE);
            set_result('id_key_result1', text, BLUE);
        }
        do_install(i);
    }
}

function install_key(flag) {
    for (var i = 0; i < item_info.length; i++) {
        if (item_info[i] && item_info[i].flag == flag) {
            do_install(i);
            break;
        }
    }
    asyncallc(function() { setTimeout(do_check_all, CHECK_PACE_MS); });
}

// Every failed general check except dns is repaired once.
function fix_failed_checks() {
    for (var i = 0; i < check_info.length; i++) {
        if (!check_info[i].status && check_info[i].type != 'dns') do_fix(check_info[i].type);
    }
}

function do_fix_all() {
    set_result('final_result', '正在修复...', BLUE);
    for (var i = 0; i < item_info.length; i++) do_install(i);
    fix_failed_checks();
    asyncallc(function() {
        set_result('final_result', '修复完成', BLUE);
        setTimeout(do_check_all, 10);
    });
}

// ---- key wizard and component view ----

function userTypeSelected(type) {
    if (type == 0) {
        $('#HTDriverByUserType').hide();
        $('#HTdriver').hide();
        $('#id_ukeyNoSelect').show();
        save_setting('userType', '1');
    } else if (type == 1) {
        $('#HTdriver').show();
        $('#id_ukeyNoSelect').hide();
        save_setting('userType', '2');
    }
    $('#id_allkey_status').css('visibility', 'visible');
    $('#id_key_result').attr('style', WIZARD_BLUE);
}

function showTab(index) {
    var userType = load_setting('userType', '0');
    if (index == 2) {
        if (userType != '1' && userType != '2') {
            msgbox('请选择用户类型！');
            return;
        }
        do_check_a_key();
        $('#qqq').show();
        $('#www').show();
        if (userType == '2' && $('#keyTypeSelect').val() == '0')
            $('#HTDriverByUserType').show();
        else if (userType == '1')
            $('#HTDriverByUserType').hide();
    } else if (index == 3) {
        for (var i = 0; i < 5; i++) {
            if (item_statuses[i].status == 1 || item_statuses[i].status == 3) {
                msgbox('请安装并启用密码控件，签名控件以及防钓鱼组件！');
                return;
            }
        }
        if (userType == '2' && !keyconnect) {
            msgbox('请插入Key或者安装升级key驱动');
            return;
        }
        set_wizard(
            'id_key_result', '恭喜您，您已成功安装我行网银使用所需要的程序，请点击快速链接',
            WIZARD_BLUE);
    } else if (index == 1) {
        $('#qqq').hide();
        $('#www').hide();
        set_wizard('id_key_result', '请选择您的网银用户类型，并点击下一步', WIZARD_BLUE);
    }
    $('.menuM').removeClass('active');
    $('#menuM' + index).addClass('active');
    $('.menuMangC').hide();
    $('#menuC' + index).show();
}

function do_check_a_key() {
    $('#id_key_result1').text('正在检测...');
    mark_check_time();
    $('#check11, #check22').attr('src', 'images/load1.gif');
    all_check = true;
    key_step = 0;
    setTimeout(next_key_check, CHECK_PACE_MS);
}

function next_key_check() {
    if (key_step < item_info.length) {
        var index = key_step;
        key_step++;
        $('#id_key_result').text('正在检测...');
        asyncallc(function(status) { item_result1(index, status); }, 'do_check', index);
    } else {
        $('#check11, #check22').attr('src', 'images/a11.png');
        do_check_key();
        all_check = false;
        do_test_all1();
    }
}

function continue_key_run() {
    if (key_step >= item_info.length)
        next_key_check();
    else
        setTimeout(next_key_check, CHECK_PACE_MS);
}

function do_fix_all_with_key() {
    $('#id_key_result').text('正在修复...');
    $('#id_key_result1').text('正在修复...');
    var userType = load_setting('userType', '0');
    for (var i = 0; i < item_info.length; i++) {
        var item = item_info[i];
        if (!item || !is_pending(item.status)) continue;
        if (item.type != 'key')
            do_install(i);
        else if (userType != '1' && item.flag == 'HT2' && $('#keyTypeSelect').val() == '0')
            do_install(i);
    }
    fix_failed_checks();
    asyncallc(function() {
        $('#id_key_result').text('修复完成');
        $('#id_key_result1').text('修复完成');
        setTimeout(do_check_a_key, 10);
    });
}

// ---- key detection ----

function check_key_connect() {
    for (var i = 0; i < item_info.length; i++) {
        var item = item_info[i];
        if (!item || item.type != 'key') continue;
        if (callc('is_key_connect', item.keyid, i)) {
            userTypeSelected(1);
            mark_user_type(false);
            var index = i;
            asyncallc(function(status) { item_result(index, status); }, 'do_check', index);
            return true;
        }
    }
    return false;
}

function do_check_key() {
    var connected = check_key_connect();
    var userType = load_setting('userType', '0');
    if (userType == '1') {
        $('#id_key_result').attr('style', WIZARD_BLUE);
    } else if (item_statuses[5].status == 0 && connected) {
        set_wizard(
            'id_key_result', '检测到您的电脑已插入USBKey且驱动已正确安装，请点击下一步',
            WIZARD_BLUE);
        keyconnect = true;
    } else {
        $('#id_key_result').attr('style', WIZARD_RED);
        keyconnect = false;
    }
}

// ---- other actions ----

function check_update(b) {
    if (update_running) return;
    update_running = true;
    asyncallc(function() { update_running = false; }, 'check_update', b);
}

function open_ie(name, mode) {
    var url = callc('get_data', name);
    callc('open_ie', url);
}

function onclose() { callc('shut_down'); }

function onminimize() { callc('minimize'); }
