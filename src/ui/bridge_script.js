// window.external of a page served by the loopback bridge. callc and getCom are synchronous
// requests; asyncallc, asyncalld, result deliveries and the host's calls into the page travel
// over one WebSocket. The session secret rides in an HttpOnly cookie, out of reach of script.
(function () {
  'use strict';
  var BASE = '/__norvale/';
  var S_OK = 0;
  var DISP_E_MEMBERNOTFOUND = -2147352573;
  var DISP_E_TYPEMISMATCH = -2147352571;
  var DISP_E_UNKNOWNNAME = -2147352570;
  var DISP_E_EXCEPTION = -2147352567;
  var RPC_E_DISCONNECTED = -2147417848;

  // Functions and objects the host holds, by handle, until it releases them.
  var objects = {};
  var nextHandle = 1;
  // Tells the host whether a connection comes from this page or a newer one.
  var pageId = String(Date.now()) + '-' + String(Math.random()).slice(2);

  function encode(value) {
    switch (typeof value) {
      case 'string':
        return {t: 'bstr', v: value};
      case 'boolean':
        return {t: 'bool', v: value};
      case 'number':
        if ((value | 0) === value) return {t: 'i4', v: value};
        if (value !== value) return {t: 'r8', v: 'NaN'};
        if (value === Infinity) return {t: 'r8', v: 'Infinity'};
        if (value === -Infinity) return {t: 'r8', v: '-Infinity'};
        return {t: 'r8', v: value};
      case 'function':
      case 'object':
        if (value === null) return {t: 'null'};
        var handle = nextHandle++;
        objects[handle] = value;
        return {t: 'dispatch', v: handle};
      default:
        return {t: 'empty'};
    }
  }

  function decode(value) {
    if (!value) return undefined;
    switch (value.t) {
      case 'bstr':
      case 'i4':
      case 'ui4':
      case 'int':
      case 'bool':
        return value.v;
      case 'r8':
        return typeof value.v === 'string' ? Number(value.v) : value.v;
      case 'null':
        return null;
      case 'dispatch':
        return value.v === null ? null : objects[value.v];
      default:
        return undefined;
    }
  }

  function encodeArgs(list) {
    var out = [];
    for (var i = 0; i < list.length; i++) out.push(encode(list[i]));
    return out;
  }

  var socket = null;
  var open = false;
  var leaving = false;
  var outbox = [];
  // Asynchronous calls go over the WebSocket, and every synchronous request carries the ones
  // made since the last such request, so that the host never runs a later callc before an
  // earlier asyncallc. The host runs each numbered call once.
  var asyncNumber = 0;
  var unconfirmed = [];
  // The page's functions exist once its document is parsed and its scripts have run; the host
  // may call into it from then on.
  var documentComplete = false;

  function request(path, body) {
    body.page = pageId;
    // A request may overtake the WebSocket: it tells the host that the document is complete
    // before the calls it carries can call into the page.
    if (documentComplete) body.loaded = location.href;
    body.carry = unconfirmed;
    var xhr = new XMLHttpRequest();
    xhr.open('POST', BASE + path, false);
    xhr.setRequestHeader('Content-Type', 'application/json');
    xhr.send(JSON.stringify(body));
    if (xhr.status !== 200) throw new Error('external.' + path + ': HTTP ' + xhr.status);
    unconfirmed = [];
    return JSON.parse(xhr.responseText);
  }

  function asyncall(op, callback, name, args) {
    var message = {op: op, aseq: ++asyncNumber, callback: encode(callback), name: encode(name),
                   args: encodeArgs(args)};
    unconfirmed.push(message);
    post(message);
  }

  function post(message) {
    var text = JSON.stringify(message);
    if (open) {
      socket.send(text);
    } else {
      outbox.push(text);
    }
  }

  function answer(message) {
    var target = message.object === undefined ? window : objects[message.object];
    if (target === undefined) return {hr: RPC_E_DISCONNECTED};
    var name = message.op === 'call' ? message['function'] : message.name;
    switch (message.op) {
      case 'call':
        if (!(name in Object(target))) return {hr: DISP_E_UNKNOWNNAME};
        if (typeof target[name] !== 'function') return {hr: DISP_E_MEMBERNOTFOUND};
        var args = [];
        for (var i = 0; i < message.args.length; i++) args.push(decode(message.args[i]));
        return {hr: S_OK, value: target[name].apply(target, args)};
      case 'get':
        if (!(name in Object(target))) return {hr: DISP_E_UNKNOWNNAME};
        return {hr: S_OK, value: target[name]};
      case 'set':
        if (target === window && !(name in window)) return {hr: DISP_E_UNKNOWNNAME};
        target[name] = decode(message.value);
        return {hr: S_OK};
      case 'exec':
        (0, eval)(message.code);
        return {hr: S_OK};
      case 'construct':
        var Made = target[name];
        if (typeof Made !== 'function') return {hr: DISP_E_TYPEMISMATCH};
        return {hr: S_OK, value: new Made()};
      case 'measure':
        return {hr: S_OK, width: document.body.scrollWidth, height: document.body.scrollHeight};
      default:
        return {hr: DISP_E_MEMBERNOTFOUND};
    }
  }

  function receive(message) {
    if (message.op === 'release') {
      delete objects[message.handle];
      return;
    }
    var result;
    try {
      result = answer(message);
    } catch (e) {
      result = {hr: DISP_E_EXCEPTION};
    }
    var reply = {op: 'reply', id: message.id, hr: result.hr, value: encode(result.value)};
    if (result.width !== undefined) {
      reply.width = result.width;
      reply.height = result.height;
    }
    post(reply);
  }

  function connect() {
    var ws = new WebSocket('ws://' + location.host + BASE + 'ws');
    socket = ws;
    ws.onopen = function () {
      open = true;
      ws.send(JSON.stringify({op: 'hello', page: pageId}));
      while (outbox.length) ws.send(outbox.shift());
    };
    ws.onmessage = function (event) {
      receive(JSON.parse(event.data));
    };
    ws.onclose = function () {
      if (socket !== ws) return;
      open = false;
      socket = null;
      if (!leaving) setTimeout(connect, 500);
    };
  }

  var external = {
    getCom: function (id) {
      return decode(request('getcom', {name: encode(id)}).value);
    },
    callc: function (name, a1, a2, a3, a4) {
      return decode(request('callc', {name: encode(name), args: encodeArgs([a1, a2, a3, a4])}).value);
    },
    asyncallc: function (callback, name, a1, a2, a3, a4) {
      asyncall('asyncallc', callback, name, [a1, a2, a3, a4]);
    },
    asyncalld: function (callback, name, a1, a2, a3, a4) {
      asyncall('asyncalld', callback, name, [a1, a2, a3, a4]);
    }
  };
  try {
    Object.defineProperty(window, 'external', {value: external, configurable: true});
  } catch (e) {
    window.external = external;
  }

  function idOf(node) {
    return node && node.nodeType === 1 && node.id ? node.id : '';
  }

  // The window chrome: the host decides by the id of the element that received the event.
  var CLICKABLE = ['ui_close', 'ui_quit', 'ui_maximize', 'ui_restore', 'ui_minimize', 'ui_menu'];
  document.addEventListener('mousedown', function (event) {
    for (var node = event.target; node && node.nodeType === 1; node = node.parentNode) {
      if (node.id === 'ui_title') {
        post({op: 'press', source: idOf(event.target), x: event.screenX, y: event.screenY});
        return;
      }
    }
  }, true);
  document.addEventListener('click', function (event) {
    for (var node = event.target; node && node.nodeType === 1; node = node.parentNode) {
      if (CLICKABLE.indexOf(node.id) >= 0) post({op: 'click', source: idOf(event.target)});
    }
  }, true);

  function linkOf(node) {
    for (; node && node.nodeType === 1; node = node.parentNode) {
      if (node.tagName === 'A') return node;
    }
    return null;
  }
  // A link to the page that is already shown does not navigate (a link to "#" reloads nothing).
  document.addEventListener('click', function (event) {
    var link = linkOf(event.target);
    if (!link || !link.href || event.defaultPrevented) return;
    if (request('navigate', {url: link.href}).cancel) event.preventDefault();
  }, false);
  document.addEventListener('dragstart', function (event) {
    if (linkOf(event.target)) event.preventDefault();
  }, true);

  // Registered before any page script's handler, so the host hears of the document before any
  // call the page makes from its own ready handlers.
  document.addEventListener('DOMContentLoaded', function () {
    documentComplete = true;
    post({op: 'loaded', url: location.href});
  });
  // Pictures change the page's size once they have arrived.
  window.addEventListener('load', function () {
    post({op: 'resize'});
  });
  window.addEventListener('resize', function () {
    post({op: 'resize'});
  });
  window.addEventListener('pagehide', function () {
    leaving = true;
  });
  connect();
})();
