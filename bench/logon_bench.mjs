// Clients for bench/logon_bench.sh, on loopback addresses only. Each mode
// prints figures "key=value ..." (rounds prints one line per logon).
//
//   node bench/logon_bench.mjs MODE BASE PASSWORD SECONDS [RATE]
//     rate    4 known devices of TECH logging on in a loop: logons a second
//     flood   RATE wrong logons a second (default 20), each a new browser
//             from one of 10,000 addresses 127.10.x.y with one of 1,000
//             made-up names, beside TECH logging on every 250 ms from a
//             known device (127.0.0.2) and from a new browser (127.0.0.3)
//     rounds  TECH from a new browser on 127.0.0.4 every 100 ms: one line
//             "<epoch ms it began> <status> <kind>" a logon, kind ok, failed
//             (too many failed logons), busy, down (no answer or 503 page)
import http from 'node:http';
import { performance } from 'node:perf_hooks';

const [mode, base, password, secondsText, rateText] = process.argv.slice(2);
const seconds = Number(secondsText || 20);
const rate = Number(rateText || 20);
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
      `hd_csrf=${encodeURIComponent(token)}&sle_username=${user}&sle_password=${encodeURIComponent(pass)}`);
    const ok = r.status === 303 && this.cookies.has('hd_session');
    const kind = ok ? 'ok'
      : /Too many failed logons/.test(r.body) ? 'failed'
        : /being checked/.test(r.body) ? 'busy'
          : r.status === 0 || r.status >= 500 ? 'down' : 'refused';
    return { ok, kind, status: r.status, ms: r.ms };
  }
  close() { this.agent.destroy(); }
}

const quantile = (s, q) => (s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN);
const stats = (ms) => {
  const s = [...ms].sort((a, b) => a - b);
  return `n=${s.length} p50=${quantile(s, 0.5).toFixed(0)}ms p99=${quantile(s, 0.99).toFixed(0)}ms`;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
      const n = Math.floor(Math.random() * 10000);
      const b = new Browser(`127.10.${Math.floor(n / 100)}.${(n % 100) + 1}`, false);
      const name = `guess${Math.floor(Math.random() * 1000)}`;
      ++sent;
      const p = b.logon(name, `wrong-${sent}`).then(() => { ++answered; b.close(); inflight.delete(p); });
      inflight.add(p);
    }
    await Promise.all(inflight);
  })();
  const knownMs = [], freshMs = [];
  let knownBad = 0, freshBad = 0;
  while (performance.now() < until) {
    const k = await known.logon('TECH', password);
    if (k.ok) knownMs.push(k.ms); else ++knownBad;
    const fresh = new Browser('127.0.0.3', false);
    const f = await fresh.logon('TECH', password);
    fresh.close();
    if (f.ok) freshMs.push(f.ms); else ++freshBad;
    await sleep(250);
  }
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

if (mode === 'rate') await rateMode();
else if (mode === 'flood') await floodMode();
else if (mode === 'rounds') await roundsMode();
else throw new Error(`unknown mode ${mode}`);
