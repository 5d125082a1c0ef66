// Evaluates the JSON document's defining expressions in a real JavaScript
// engine, for comparison with the tree-based JsonDocument.
//
// Usage: node node_reference.js ANSWER_FILE
// Prints one JSON object per line: {path, text, json, type, count, has}.
'use strict';
const fs = require('fs');

// The classic json2 serializer's escapes (four lower-case hex digits).
const escapable = /[\\"\u0000-\u001f\u007f-\u009f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
const meta = {'\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r',
              '"': '\\"', '\\': '\\\\'};
function quote(s) {
  return '"' + s.replace(escapable, (a) => meta[a] ||
      '\\u' + ('0000' + a.charCodeAt(0).toString(16)).slice(-4)) + '"';
}
function stringify(v) {
  if (v === undefined || typeof v === 'function') return undefined;
  if (v === null) return 'null';
  if (typeof v === 'number') return isFinite(v) ? String(v) : 'null';
  if (typeof v === 'boolean') return String(v);
  if (typeof v === 'string') return quote(v);
  if (Array.isArray(v)) {
    return '[' + v.map((x) => { const s = stringify(x); return s === undefined ? 'null' : s; }).join(',') + ']';
  }
  const parts = [];
  for (const k in v) {
    if (Object.prototype.hasOwnProperty.call(v, k)) {
      const s = stringify(v[k]);
      if (s !== undefined) parts.push(quote(k) + ':' + s);
    }
  }
  return '{' + parts.join(',') + '}';
}
// "%.13g" as C prints it.
function g13(x) {
  if (x === 0) return (1 / x < 0) ? '-0' : '0';
  const exp = parseInt(x.toExponential(12).split('e')[1], 10);
  if (exp < -4 || exp >= 13) {
    let [m, e] = x.toExponential(12).split('e');
    if (m.indexOf('.') >= 0) m = m.replace(/0+$/, '').replace(/\.$/, '');
    const sign = e[0] === '-' ? '-' : '+';
    e = e.replace(/^[+-]/, '');
    if (e.length < 2) e = '0' + e;
    return m + 'e' + sign + e;
  }
  let s = x.toFixed(Math.max(0, 12 - exp));
  if (s.indexOf('.') >= 0) s = s.replace(/0+$/, '').replace(/\.$/, '');
  return s;
}
// The engine's text conversion, with objects and arrays read as "".
function asText(v) {
  if (v === undefined || v === null) return '';
  if (typeof v === 'object' || typeof v === 'function') return '';
  return String(v);
}

const text = fs.readFileSync(process.argv[2], 'utf8');
let da = null;
try { da = eval('(' + text + ')'); } catch (e) { da = null; }
function ev(expr) {
  try { return {ok: true, v: eval(expr)}; } catch (e) { return {ok: false}; }
}

function typeOf(path) {
  const x = path === '' ? 'da' : 'da.' + path;
  const isNull = ev(x + '==null');
  if (isNull.ok && isNull.v) return 0;
  const t = ev('typeof (' + x + ')');
  if (!t.ok) return -1;
  switch (t.v) {
    case 'string': return 6;
    case 'number': return 2;
    case 'boolean': return 1;
    case 'object': {
      const j = ev('stringify(' + x + ')');
      return (j.ok && j.v && j.v[0] === '[') ? 5 : 4;
    }
  }
  return -1;
}
function getText(path) {
  const sep = path[0] === '[' ? '' : '.';
  if (typeOf(path) === 2) {
    const n = ev('da.' + path);
    return n.ok ? g13(Number(n.v)) : '';
  }
  const r = ev('da' + sep + path);
  return r.ok ? asText(r.v) : '';
}
function getJson(path) {
  const sep = path[0] === '[' ? '' : '.';
  const r = ev('stringify(da' + sep + path + ')');
  return r.ok && r.v !== undefined ? r.v : '';
}
function memberCount(path) {
  const sep = path[0] === '[' ? '' : '.';
  const r = ev(path === '' ? 'da' : 'da' + sep + path);
  if (!r.ok || r.v === null || typeof r.v !== 'object') return 0;
  let i = 0;
  for (const k in r.v) i++;
  return i;
}
function hasMember(path) {
  const r = ev('da.' + path + ' !=null');
  return r.ok ? r.v : false;
}

// Every path into the answer (at most 400), and a few that fail.
const paths = [];
function walk(v, path) {
  if (paths.length >= 400) return;
  if (path !== '') paths.push(path);
  if (v !== null && typeof v === 'object') {
    if (Array.isArray(v)) {
      v.forEach((x, i) => walk(x, path + '[' + i + ']'));
    } else {
      for (const k of Object.keys(v)) {
        if (!/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(k)) continue;
        walk(v[k], path === '' ? k : path + '.' + k);
      }
    }
  }
}
walk(da, '');
paths.push('', 'no.such.member', 'missing', 'data.list[99].x', '[0].x', '[0]',
           'a..b', 'code.x.y', '1bad');
for (const path of paths) {
  console.log(JSON.stringify({path, text: getText(path), json: getJson(path),
                              type: typeOf(path), count: memberCount(path),
                              has: hasMember(path)}));
}
