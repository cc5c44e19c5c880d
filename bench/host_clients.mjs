// Clients for bench/host_clients.sh, on loopback addresses only: slow and
// idle connections beside ordinary users, a soak of kept-alive browsers, and
// a burst of logons. Each mode prints one line of figures "key=value ...".
//
//   node bench/host_clients.mjs MODE BASE PASSWORD SECONDS
//     slow   256 slow connections from 127.0.0.3 (a header line every 2 s,
//            never done) and 1,000 idle kept-alive ones from 127.0.1.1..20,
//            while 8 users on 127.0.0.2 ask for the about page
//     soak   64 browsers, each from its own address 127.0.2.N on one
//            kept-alive connection: about page, edit-call page, save
//     burst  80 logons at once, from 127.0.3.1..80, while one user on
//            127.0.0.2 asks for the about page
import http from 'node:http';
import net from 'node:net';
import { performance } from 'node:perf_hooks';

const [mode, base, password, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 20);
const url = new URL(base);
// A request not answered in this time counts as an error.
const requestLimitMs = 30000;
const port = Number(url.port);

// One browser: a kept-alive connection from its own address and a cookie jar.
class Browser {
  constructor(address) {
    this.agent = new http.Agent({ keepAlive: true, maxSockets: 1, localAddress: address });
    this.cookies = new Map();
  }
  request(method, path, body) {
    return new Promise((resolve, reject) => {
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
        res.on('error', reject);
      });
      req.setTimeout(requestLimitMs, () => req.destroy(Object.assign(new Error('timeout'), { code: 'TIMEOUT' })));
      req.on('error', reject);
      if (body !== undefined) req.write(body);
      req.end();
    });
  }
  async logon(user) {
    const form = await this.request('GET', '/qvLogon.asp');
    const token = /name=hd_csrf value="([^"]*)"/.exec(form.body)?.[1] || '';
    const r = await this.request('POST', '/qvValidateLogon.asp',
      `hd_csrf=${encodeURIComponent(token)}&sle_username=${user}&sle_password=${encodeURIComponent(password)}`);
    return { ok: r.status === 303 && this.cookies.has('hd_session'), ms: form.ms + r.ms };
  }
  close() { this.agent.destroy(); }
}

const quantile = (sorted, q) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN);
const fmt = (v) => (Number.isFinite(v) ? v.toFixed(1) : 'n/a');
const stats = (ms) => {
  const s = [...ms].sort((a, b) => a - b);
  return { n: s.length, p50: quantile(s, 0.5), p99: quantile(s, 0.99), max: s.length ? s[s.length - 1] : NaN };
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Asks for the about page in a loop until the deadline; latencies and errors.
async function pageLoop(browser, until, out) {
  while (performance.now() < until) {
    try {
      const r = await browser.request('GET', '/qvAbout.asp');
      if (r.status === 200 && r.body.includes('LayerMenu')) out.ms.push(r.ms);
      else out.bad += 1;
    } catch (e) {
      out.errors[e.code || e.message] = (out.errors[e.code || e.message] || 0) + 1;
    }
  }
}

// A connection that sends a header line every 2 s and never ends its head;
// made again whenever the host ends it.
function slowClient(until, counts) {
  if (performance.now() >= until) return;
  const s = net.connect({ host: url.hostname, port, localAddress: '127.0.0.3' });
  let timer = null, answered = '';
  s.on('connect', () => {
    counts.opened += 1;
    s.write('GET /qvAbout.asp HTTP/1.1\r\nHost: x\r\n');
    let n = 0;
    timer = setInterval(() => s.write(`X-Slow-${n++}: 1\r\n`), 2000);
  });
  s.on('data', (d) => { answered += d; });
  s.on('error', () => {});
  s.on('close', () => {
    clearInterval(timer);
    const status = /^HTTP\/1\.1 (\d+)/.exec(answered)?.[1] || 'none';
    counts.ended[status] = (counts.ended[status] || 0) + 1;
    setTimeout(() => slowClient(until, counts), 100);
  });
  counts.sockets.push(s);
}

// A kept-alive connection that asks once and then stays idle.
function idleClient(address, counts) {
  return new Promise((resolve) => {
    const s = net.connect({ host: url.hostname, port, localAddress: address });
    let got = '';
    s.on('connect', () => s.write('GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\n'));
    s.on('data', (d) => {
      got += d;
      if (/^HTTP\/1\.1 200/.test(got) && !s.counted) { s.counted = true; counts.answered += 1; resolve(); }
      else if (/^HTTP\/1\.1 [^2]/.test(got)) resolve();
    });
    s.on('error', () => resolve());
    s.on('close', () => { counts.closed += 1; resolve(); });
    counts.sockets.push(s);
  });
}

async function slowMode() {
  const until = performance.now() + seconds * 1000;
  const slow = { opened: 0, ended: {}, sockets: [] };
  for (let i = 0; i < 256; ++i) slowClient(until, slow);
  const idle = { answered: 0, closed: 0, sockets: [] };
  const waits = [];
  for (let i = 0; i < 1000; ++i) waits.push(idleClient(`127.0.1.${1 + (i % 20)}`, idle));
  await Promise.race([Promise.all(waits), sleep(requestLimitMs)]);
  const users = [];
  for (let i = 0; i < 8; ++i) users.push(new Browser('127.0.0.2'));
  const out = { ms: [], bad: 0, errors: {} };
  const loggedOn = await Promise.all(users.map((u) => u.logon('TECH').then((r) => r.ok, () => false)));
  if (loggedOn.every(Boolean)) await Promise.all(users.map((u) => pageLoop(u, until, out)));
  else out.errors.logon = loggedOn.filter((ok) => !ok).length;
  const open = idle.sockets.filter((s) => !s.destroyed && s.readyState === 'open').length;
  const st = stats(out.ms);
  console.log(`pages=${st.n} p50_ms=${fmt(st.p50)} p99_ms=${fmt(st.p99)} max_ms=${fmt(st.max)} bad=${out.bad}` +
    ` errors=${JSON.stringify(out.errors)} slow_opened=${slow.opened} slow_ended=${JSON.stringify(slow.ended)}` +
    ` idle_answered=${idle.answered} idle_open_at_end=${open}`);
  for (const s of [...slow.sockets, ...idle.sockets]) s.destroy();
  users.forEach((u) => u.close());
}

// One browser of the soak: its pages and saves until the deadline.
async function soakBrowser(i, until, result) {
  const b = new Browser(`127.0.2.${i + 1}`);
  const mine = { ms: [], kinds: { about: [], edit: [], save: [] }, resets: 0, errors: 0, saves: 0, refused: 0 };
  result.push(mine);
  if (!(await b.logon('TECH')).ok) { mine.errors += 1; return; }
  const call = 1 + (i % 20);
  while (performance.now() < until) {
    try {
      const about = await b.request('GET', '/qvAbout.asp');
      mine.ms.push(about.ms);
      mine.kinds.about.push(about.ms);
      const edit = await b.request('GET', `/qvEditACall.asp?call_no=${call}`);
      mine.ms.push(edit.ms);
      mine.kinds.edit.push(edit.ms);
      const ctx = /,ctx:"([^"]*)"/.exec(edit.body)?.[1];
      const token = /name=hd_csrf value="([^"]*)"/.exec(edit.body)?.[1];
      if (!ctx || !token) { mine.refused += 1; continue; }
      const text = `soak ${i} ${mine.saves}`;
      const save = await b.request('POST', `/qvEditACall.asp?call_no=${call}`,
        `hd_csrf=${encodeURIComponent(token)}&dwClient_action=Update&dwClient_context=` +
        encodeURIComponent(`${ctx}|row=1&problem_0=${encodeURIComponent(text)}`));
      mine.ms.push(save.ms);
      mine.kinds.save.push(save.ms);
      if (save.status === 303 || save.status === 200) mine.saves += 1; else mine.refused += 1;
    } catch (e) {
      if (e.code === 'ECONNRESET' || e.code === 'EPIPE') mine.resets += 1; else mine.errors += 1;
    }
  }
  b.close();
}

async function soakMode() {
  const until = performance.now() + seconds * 1000;
  const result = [];
  await Promise.all(Array.from({ length: 64 }, (_, i) => soakBrowser(i, until, result)));
  const p99s = result.map((r) => stats(r.ms).p99).filter(Number.isFinite).sort((a, b) => a - b);
  const all = stats(result.flatMap((r) => r.ms));
  const sum = (k) => result.reduce((a, r) => a + r[k], 0);
  console.log(`browsers=${result.length} requests=${all.n} saves=${sum('saves')} p50_ms=${fmt(all.p50)}` +
    ` p99_ms=${fmt(all.p99)} max_ms=${fmt(all.max)} worst_client_p99_ms=${fmt(p99s[p99s.length - 1])}` +
    ` best_client_p99_ms=${fmt(p99s[0])} resets=${sum('resets')} errors=${sum('errors')} not_saved=${sum('refused')}` +
    ['about', 'edit', 'save'].map((k) => ` ${k}_p99_ms=${fmt(stats(result.flatMap((r) => r.kinds[k])).p99)}`).join(''));
}

async function burstMode() {
  const watcher = new Browser('127.0.0.2');
  if (!(await watcher.logon('TECH')).ok) throw new Error('the logon failed');
  let done = false;
  const out = { ms: [], bad: 0, errors: {} };
  const watching = (async () => { while (!done) await pageLoop(watcher, performance.now() + 50, out); })();
  await sleep(200);
  const started = performance.now();
  const logons = await Promise.all(Array.from({ length: 80 }, async (_, i) => {
    const b = new Browser(`127.0.3.${i + 1}`);
    try { return await b.logon('TECH'); } catch { return { ok: false, ms: NaN }; } finally { b.close(); }
  }));
  const wall = performance.now() - started;
  done = true;
  await watching;
  watcher.close();
  const l = stats(logons.filter((x) => x.ok).map((x) => x.ms));
  const p = stats(out.ms);
  console.log(`logons_ok=${l.n} logon_p50_ms=${fmt(l.p50)} logon_max_ms=${fmt(l.max)} burst_ms=${fmt(wall)}` +
    ` pages_meanwhile=${p.n} page_p99_ms=${fmt(p.p99)} page_max_ms=${fmt(p.max)}`);
}

const modes = { slow: slowMode, soak: soakMode, burst: burstMode };
if (!modes[mode]) {
  console.error('usage: node bench/host_clients.mjs slow|soak|burst BASE PASSWORD SECONDS');
  process.exit(2);
}
await modes[mode]();
process.exit(0);
