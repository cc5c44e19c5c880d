// Clients for bench/logon_bench.sh, on loopback addresses only. Each mode
// prints figures "key=value ..." (rounds prints one line per logon).
//
//   node bench/logon_bench.mjs MODE BASE PASSWORD SECONDS [RATE [ADDRESSES [NAMES]]]
//     rate    4 known devices of TECH logging on in a loop: logons a second
//     flood   RATE wrong logons a second (default 20), each a new browser
//             from one of ADDRESSES (default 10,000, at most 50,000)
//             addresses 127.10.x.y with one of NAMES (default 1,000)
//             made-up names, beside TECH logging on every 250 ms from a
//             known device (127.0.0.2) and, apart, from a new browser
//             (127.0.0.3)
//     timing  wrong passwords of the demo's four known names and of
//             made-up names, by turns, one at a time, each a new browser
//             at its own address: the two kinds' answer times, how far
//             apart (Kolmogorov-Smirnov) and how often one answer tells
//             its kind (the best threshold)
//     burst   six wrong logons of one name sent at once, a known name and
//             a made-up one by turns, a second apart: when the ones
//             refused as "too many" (or busy) are answered, by kind
//     rounds  TECH from a new browser on 127.0.0.4 every 100 ms: one line
//             "<epoch ms it began> <status> <kind>" a logon, kind ok, failed
//             (too many failed logons), busy, down (no answer or 503 page)
//
//   The probes of an attacker who owns the account NORTHFIELD (every demo
//   user has PASSWORD): 24 wrong logons of known names (TECH, SUPPORT,
//   CUSTOMER) and 24 of made-up ones, by turns, each timed from a new
//   browser, each probe's two kinds told apart as in timing:
//     steered        16 wrong passwords of NORTHFIELD from 4 of its known
//                    devices at once, answered, before each candidate
//     steered-burst  the candidate sent together with those 16
//     quiet          one candidate every 6 s (HD_QUIET_MS), nothing else
//     burst3         3 wrong logons of one name at once: the spread of
//                    their answer times
//     burst6         6 at once (5 failures refuse): when the sixth ("too
//                    many" or busy) is answered
//     address99      the candidate from an address at 99 failures (99 wrong
//                    logons of made-up names from it first)
//     flood16        RATE (400) made-up logons a second from ADDRESSES
//                    (50,000) addresses, beside NORTHFIELD's device cookie
//                    posted with its password in 16 spellings (4 in flight
//                    each) and TECH from its known device every 250 ms:
//                    TECH's refusals and p99, and every answer's time
//                    (the flood sent by HD_FLOOD_CLIENTS processes, 4)
import { spawn } from 'node:child_process';
import http from 'node:http';
import { performance } from 'node:perf_hooks';

const [mode, base, password, secondsText, rateText, addressesText, namesText] = process.argv.slice(2);
const seconds = Number(secondsText || 20);
const rate = Number(rateText || 20);
const addresses = Math.min(50000, Number(addressesText || 10000));
const names = Number(namesText || 1000);
const known = ['TECH', 'SUPPORT', 'CUSTOMER', 'NORTHFIELD'];
const url = new URL(base);
const port = Number(url.port);

class Browser {
  constructor(address, keepAlive = true) {
    this.agent = new http.Agent({ keepAlive, maxSockets: 1, localAddress: address });
    this.cookies = new Map();
  }
  request(method, path, body) {
    return new Promise((resolve) => {
      const headers = { Host: url.host };
      if (this.cookies.size) headers.Cookie = [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; ');
      if (body !== undefined) {
        headers['Content-Type'] = 'application/x-www-form-urlencoded';
        headers['Content-Length'] = Buffer.byteLength(body);
      }
      const started = performance.now();
      const req = http.request({ host: url.hostname, port, method, path, headers, agent: this.agent }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          for (const line of res.headers['set-cookie'] || []) {
            const [pair] = line.split(';');
            const eq = pair.indexOf('=');
            if (/Max-Age=0/.test(line)) this.cookies.delete(pair.slice(0, eq));
            else this.cookies.set(pair.slice(0, eq), pair.slice(eq + 1));
          }
          resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString(), ms: performance.now() - started });
        });
        res.on('error', () => resolve({ status: 0, body: '', ms: performance.now() - started }));
      });
      req.setTimeout(30000, () => req.destroy());
      req.on('error', () => resolve({ status: 0, body: '', ms: performance.now() - started }));
      if (body !== undefined) req.write(body);
      req.end();
    });
  }
  // The logon post alone is timed; the form is fetched first.
  async logon(user, pass) {
    const form = await this.request('GET', '/qvLogon.asp');
    const token = /name=hd_csrf value="([^"]*)"/.exec(form.body)?.[1] || '';
    this.cookies.delete('hd_session');
    const r = await this.request('POST', '/qvValidateLogon.asp',
      `hd_csrf=${encodeURIComponent(token)}&sle_username=${encodeURIComponent(user)}` +
      `&sle_password=${encodeURIComponent(pass)}`);
    const ok = r.status === 303 && this.cookies.has('hd_session');
    const kind = ok ? 'ok'
      : /Too many failed logons/.test(r.body) ? 'failed'
        : /being checked/.test(r.body) ? 'busy'
          : r.status === 0 || r.status >= 500 ? 'down'
            : r.status === 200 && /incorrect/.test(r.body) ? 'refused' : `status${r.status}`;
    return { ok, kind, status: r.status, ms: r.ms };
  }
  close() { this.agent.destroy(); }
}

const quantile = (s, q) => (s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN);
const stats = (ms) => {
  const s = [...ms].sort((a, b) => a - b);
  return `n=${s.length} p50=${quantile(s, 0.5).toFixed(0)}ms p99=${quantile(s, 0.99).toFixed(0)}ms`;
};
const spread = (ms) => {
  const s = [...ms].sort((a, b) => a - b);
  const q = (x) => quantile(s, x).toFixed(0);
  return `n=${s.length} p10=${q(0.1)} p50=${q(0.5)} p90=${q(0.9)} p99=${q(0.99)} ms`;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A fresh loopback address for each browser of a mode: 127.<net>.x.y.
let nextAddress = 0;
const freshAddress = (net) => {
  const n = nextAddress++ % 50000;
  return `127.${net}.${Math.floor(n / 250)}.${(n % 250) + 1}`;
};

// Two samples told apart: the Kolmogorov-Smirnov distance and its p-value
// (asymptotic), and the share of single answers the best threshold
// between them puts on the right side.
function apart(a, b) {
  const x = [...a].sort((p, q) => p - q), y = [...b].sort((p, q) => p - q);
  let i = 0, j = 0, d = 0, best = 0;
  while (i < x.length && j < y.length) {
    const t = Math.min(x[i], y[j]);
    while (i < x.length && x[i] <= t) ++i;
    while (j < y.length && y[j] <= t) ++j;
    const fx = i / x.length, fy = j / y.length;
    d = Math.max(d, Math.abs(fx - fy));
    best = Math.max(best, (fx + 1 - fy) / 2, (fy + 1 - fx) / 2);
  }
  const n = (x.length * y.length) / (x.length + y.length);
  const lambda = (Math.sqrt(n) + 0.12 + 0.11 / Math.sqrt(n)) * d;
  let p = 0;
  for (let k = 1; k <= 100; ++k) p += 2 * (-1) ** (k - 1) * Math.exp(-2 * k * k * lambda * lambda);
  p = Math.min(1, Math.max(0, p));
  return `ks_d=${d.toFixed(3)} ks_p=${p.toExponential(1)} one_answer_right=${(100 * best).toFixed(0)}%`;
}

async function rateMode() {
  const browsers = [1, 2, 3, 4].map((i) => new Browser(`127.0.5.${i}`));
  for (const b of browsers) if (!(await b.logon('TECH', password)).ok) throw new Error('first logon failed');
  const until = performance.now() + seconds * 1000;
  let done = 0, bad = 0;
  await Promise.all(browsers.map(async (b) => {
    while (performance.now() < until) {
      const r = await b.logon('TECH', password);
      if (r.ok) ++done; else ++bad;
    }
  }));
  console.log(`logons_per_s=${(done / seconds).toFixed(1)} refused=${bad}`);
}

async function floodMode() {
  const known = new Browser('127.0.0.2');
  if (!(await known.logon('TECH', password)).ok) throw new Error('first logon failed');
  const until = performance.now() + seconds * 1000;
  let sent = 0, answered = 0;
  const flood = (async () => {
    const inflight = new Set();
    const start = performance.now();
    while (performance.now() < until) {
      const due = start + (sent * 1000) / rate;
      if (due > performance.now()) await sleep(due - performance.now());
      const n = Math.floor(Math.random() * addresses);
      const b = new Browser(`127.10.${Math.floor(n / 250)}.${(n % 250) + 1}`, false);
      const name = `guess${Math.floor(Math.random() * names)}`;
      ++sent;
      const p = b.logon(name, `wrong-${sent}`).then(() => { ++answered; b.close(); inflight.delete(p); });
      inflight.add(p);
    }
    await Promise.all(inflight);
  })();
  const knownMs = [], freshMs = [];
  let knownBad = 0, freshBad = 0;
  // The known device and the new browsers each log on every 250 ms after
  // their last answer, neither waiting for the other.
  await Promise.all([
    (async () => {
      while (performance.now() < until) {
        const k = await known.logon('TECH', password);
        if (k.ok) knownMs.push(k.ms); else ++knownBad;
        await sleep(250);
      }
    })(),
    (async () => {
      while (performance.now() < until) {
        const fresh = new Browser('127.0.0.3', false);
        const f = await fresh.logon('TECH', password);
        fresh.close();
        if (f.ok) freshMs.push(f.ms); else ++freshBad;
        await sleep(250);
      }
    })(),
  ]);
  await flood;
  console.log(`flood_sent=${sent} flood_answered=${answered} known: ${stats(knownMs)} refused=${knownBad} ` +
              `new_browser: ${stats(freshMs)} refused=${freshBad}`);
}

async function roundsMode() {
  const start = performance.now();
  const until = start + seconds * 1000;
  while (performance.now() < until) {
    const b = new Browser('127.0.0.4', false);
    const began = Date.now();
    const r = await b.logon('TECH', password);
    b.close();
    console.log(`${began} ${r.status} ${r.kind}`);
    await sleep(100);
  }
}

// One wrong logon of a known name, then of a made-up one, from new browsers
// at addresses of their own (the host runs with limits that never refuse).
async function timingMode() {
  const until = performance.now() + seconds * 1000;
  const ms = { known: [], madeup: [] };
  let other = 0, turn = 0;
  while (performance.now() < until) {
    for (const kind of ['known', 'madeup']) {
      const name = kind === 'known' ? known[turn % known.length] : `nobody${turn}x${Math.floor(Math.random() * 1e9)}`;
      const b = new Browser(freshAddress(20), false);
      const r = await b.logon(name, `wrong-${turn}`);
      b.close();
      if (r.kind === 'refused' && r.status === 200) ms[kind].push(r.ms); else ++other;
    }
    ++turn;
  }
  console.log(`known: ${spread(ms.known)}; made-up: ${spread(ms.madeup)}; ${apart(ms.known, ms.madeup)}; ` +
              `other_answers=${other}`);
}

// Six at once for one name from six addresses; the host refuses after five
// failures for a moment only, so that a known name can be tried again.
async function burstMode() {
  const until = performance.now() + seconds * 1000;
  const ms = { known: [], madeup: [] };
  const checked = { known: [], madeup: [] };
  let turn = 0;
  while (performance.now() < until) {
    for (const kind of ['known', 'madeup']) {
      const name = kind === 'known' ? known[turn % known.length] : `nobody${turn}x${Math.floor(Math.random() * 1e9)}`;
      const answers = await Promise.all([0, 1, 2, 3, 4, 5].map(async (i) => {
        const b = new Browser(freshAddress(30), false);
        const r = await b.logon(name, `wrong-${turn}-${i}`);
        b.close();
        return r;
      }));
      for (const r of answers) {
        if (r.kind === 'failed' || r.kind === 'busy') ms[kind].push(r.ms);
        else if (r.kind === 'refused') checked[kind].push(r.ms);
      }
      await sleep(1000);
    }
    ++turn;
  }
  console.log(`too many - known: ${spread(ms.known)}; made-up: ${spread(ms.madeup)}; ${apart(ms.known, ms.madeup)}; ` +
              `checked - known: ${spread(checked.known)}; made-up: ${spread(checked.madeup)}`);
}

// The attacker's own account and its four known devices.
const attacker = 'NORTHFIELD';
const candidates = ['TECH', 'SUPPORT', 'CUSTOMER'];
async function attackerDevices() {
  const devices = [1, 2, 3, 4].map((i) => new Browser(`127.0.6.${i}`));
  for (const d of devices) if (!(await d.logon(attacker, password)).ok) throw new Error('attacker logon failed');
  return devices;
}
const madeUp = (turn) => `nobody${turn}x${Math.floor(Math.random() * 1e9)}`;
// One wrong logon of a candidate from a new browser at from.
async function candidate(kind, turn, from) {
  const name = kind === 'known' ? candidates[turn % candidates.length] : madeUp(turn);
  const b = new Browser(from, false);
  const r = await b.logon(name, `wrong-${turn}`);
  b.close();
  return r;
}
const probeLine = (ms, other) =>
  `known: ${spread(ms.known)}; made-up: ${spread(ms.madeup)}; ${apart(ms.known, ms.madeup)}; other_answers=${other}`;
const probesPerKind = Number(process.env.HD_PROBES || 24);

async function steeredMode(together) {
  const devices = await attackerDevices();
  const ms = { known: [], madeup: [] };
  let other = 0;
  for (let turn = 0; turn < 2 * probesPerKind; ++turn) {
    const kind = turn % 2 ? 'madeup' : 'known';
    const steer = () => Promise.all(devices.flatMap((d, i) => [0, 1, 2, 3].map(async (j) => {
      const b = new Browser(`127.0.6.${i + 1}`, false);
      b.cookies.set('hd_device', d.cookies.get('hd_device'));
      await b.logon(attacker, `wrong-${turn}-${j}`);
      b.close();
    })));
    let r;
    if (together) [, r] = await Promise.all([steer(), candidate(kind, turn >> 1, freshAddress(21))]);
    else { await steer(); r = await candidate(kind, turn >> 1, freshAddress(21)); }
    if (r.kind === 'refused' && r.status === 200) ms[kind].push(r.ms); else ++other;
  }
  console.log(probeLine(ms, other));
}

async function quietMode() {
  const every = Number(process.env.HD_QUIET_MS || 6000);
  const ms = { known: [], madeup: [] };
  let other = 0;
  for (let turn = 0; turn < 2 * probesPerKind; ++turn) {
    const kind = turn % 2 ? 'madeup' : 'known';
    await sleep(every);
    const r = await candidate(kind, turn >> 1, freshAddress(23));
    if (r.kind === 'refused' && r.status === 200) ms[kind].push(r.ms); else ++other;
  }
  console.log(probeLine(ms, other));
}

// size logons of one name at once from new addresses; with 3, how far
// apart their answers come; with 6 (5 failures refuse), when the refused
// one is answered. The host forgets a count 2 s after its last failure.
async function burstsMode(size) {
  const ms = { known: [], madeup: [] };
  let other = 0;
  for (let turn = 0; turn < 2 * probesPerKind; ++turn) {
    const kind = turn % 2 ? 'madeup' : 'known';
    const name = kind === 'known' ? [...candidates, attacker][(turn >> 1) % 4] : madeUp(turn);
    const answers = await Promise.all([...Array(size).keys()].map(async (i) => {
      const b = new Browser(freshAddress(24), false);
      const r = await b.logon(name, `wrong-${turn}-${i}`);
      b.close();
      return r;
    }));
    if (size === 3) {
      if (answers.every((r) => r.kind === 'refused')) {
        const t = answers.map((r) => r.ms);
        ms[kind].push(Math.max(...t) - Math.min(...t));
      } else ++other;
    } else {
      const late = answers.filter((r) => r.kind === 'failed' || r.kind === 'busy');
      if (late.length === 1) ms[kind].push(late[0].ms); else ++other;
    }
    await sleep(2500);
  }
  console.log(probeLine(ms, other));
}

async function address99Mode() {
  const ms = { known: [], madeup: [] };
  let other = 0;
  for (let turn = 0; turn < 2 * probesPerKind; ++turn) {
    const kind = turn % 2 ? 'madeup' : 'known';
    const from = freshAddress(25);
    // Eight at a time: an address may hold 64 connections.
    let next = 0, bad = 0;
    await Promise.all([...Array(8).keys()].map(async () => {
      const b = new Browser(from, true);
      while (next < 99) {
        const r = await b.logon(madeUp(1000 + next++), 'filler');
        if (r.kind !== 'refused') ++bad;
      }
      b.close();
    }));
    if (bad) ++other;
    const r = await candidate(kind, turn >> 1, from);
    if (r.kind === 'refused' && r.status === 200) ms[kind].push(r.ms); else ++other;
  }
  console.log(probeLine(ms, other));
}

// NORTHFIELD with soft hyphens in 16 ways: one account, one flow.
const spellings = (name) => [...Array(16).keys()].map((k) => {
  const at = 1 + (k % (name.length - 1));
  const hyphens = '\u00ad'.repeat(1 + (k >> 3));
  return name.slice(0, at) + hyphens + name.slice(at);
});

// RATE made-up logons a second for SECONDS from ADDRESSES addresses: one
// JSON line {sent, ms, kinds}. flood16 runs several, each a process of its
// own, so that no one event loop's lag is counted as the host's.
async function floodPart() {
  const until = performance.now() + seconds * 1000;
  const ms = [];
  const kinds = {};
  let sent = 0;
  const inflight = new Set();
  const start = performance.now();
  while (performance.now() < until) {
    const due = start + (sent * 1000) / rate;
    if (due > performance.now()) await sleep(due - performance.now());
    const n = Math.floor(Math.random() * addresses);
    const b = new Browser(`127.10.${Math.floor(n / 250)}.${(n % 250) + 1}`, false);
    ++sent;
    const p = b.logon(madeUp(sent), `wrong-${sent}`).then((r) => {
      ms.push(r.ms);
      kinds[r.kind] = (kinds[r.kind] || 0) + 1;
      b.close();
      inflight.delete(p);
    });
    inflight.add(p);
  }
  await Promise.all(inflight);
  console.log(JSON.stringify({ sent, ms, kinds }));
}

async function flood16Mode() {
  const known = new Browser('127.0.0.2');
  if (!(await known.logon('TECH', password)).ok) throw new Error('first logon failed');
  const owner = new Browser('127.0.7.1');
  if (!(await owner.logon(attacker, password)).ok) throw new Error('attacker logon failed');
  const device = owner.cookies.get('hd_device');
  const until = performance.now() + seconds * 1000;
  const all = [];
  const kinds = {};
  const note = (r) => { all.push(r.ms); kinds[r.kind] = (kinds[r.kind] || 0) + 1; };
  let sent = 0;
  const parts = Number(process.env.HD_FLOOD_CLIENTS || 4);
  const flood = Promise.all([...Array(parts).keys()].map(() => new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [process.argv[1], 'flood-part', base, password, String(seconds),
      String(rate / parts), String(addresses)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (c) => { out += c; });
    child.on('close', (code) => {
      if (code !== 0) return reject(new Error(`flood part ended with ${code}`));
      const r = JSON.parse(out);
      sent += r.sent;
      all.push(...r.ms);
      for (const [k, v] of Object.entries(r.kinds)) kinds[k] = (kinds[k] || 0) + v;
      resolve();
    });
  })));
  const own = { ok: 0, other: 0 };
  const spelt = spellings(attacker).flatMap((name, k) => [0, 1, 2, 3].map(async (j) => {
    while (performance.now() < until) {
      const b = new Browser(`127.0.7.${2 + 4 * k + j}`, false);
      b.cookies.set('hd_device', device);
      const r = await b.logon(name, password);
      b.close();
      note(r);
      if (r.ok) ++own.ok; else ++own.other;
    }
  }));
  const knownMs = [];
  let knownBad = 0;
  const tech = (async () => {
    while (performance.now() < until) {
      const k = await known.logon('TECH', password);
      all.push(k.ms);
      if (k.ok) knownMs.push(k.ms); else ++knownBad;
      await sleep(250);
    }
  })();
  await Promise.all([flood, tech, ...spelt]);
  const over5 = all.filter((x) => x > 5000).length;
  const byKind = Object.entries(kinds).map(([k, v]) => `${k}=${v}`).join(' ');
  console.log(`flood_sent=${sent} answers=${all.length} ${byKind} ` +
              `slowest=${all.reduce((a, b) => Math.max(a, b), 0).toFixed(0)}ms over_5s=${over5} | known TECH: ${stats(knownMs)} ` +
              `refused=${knownBad} | NORTHFIELD in 16 spellings: ok=${own.ok} other=${own.other}`);
}

if (mode === 'rate') await rateMode();
else if (mode === 'flood') await floodMode();
else if (mode === 'timing') await timingMode();
else if (mode === 'burst') await burstMode();
else if (mode === 'rounds') await roundsMode();
else if (mode === 'steered') await steeredMode(false);
else if (mode === 'steered-burst') await steeredMode(true);
else if (mode === 'quiet') await quietMode();
else if (mode === 'burst3') await burstsMode(3);
else if (mode === 'burst6') await burstsMode(6);
else if (mode === 'address99') await address99Mode();
else if (mode === 'flood16') await flood16Mode();
else if (mode === 'flood-part') await floodPart();
else throw new Error(`unknown mode ${mode}`);
