// A load of browser-like clients on hdhost, for the load scripts of bench/:
// each client logs on with its own session, then repeats its kind of request
// until the time is up, over a fresh connection each time (Connection:
// close), each client from its own loopback address 127.0.4.N as separate
// browsers would be (one address would meet the host's cap of connections
// per address). One JSON line per request goes to --out:
//   {"t0": epoch ms at the start, "t1": at the end, "c": client, "kind":
//    "page"|"save"|"logon", "status": HTTP status, "outcome": "ok" |
//    "unreachable" | "busy" | "ended" | "throttled" | "refused" | "error",
//    "call": the saved call's number when a save was acknowledged, "desc":
//    the description a posted save gave its call}
//
//   node bench/load_client.mjs --base URL --user TECH --password PW
//        --clients N --seconds S --mix page,save,logon --out FILE
import fs from 'node:fs';
import http from 'node:http';

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => {
  if (a.startsWith('--')) acc.push([a.slice(2), all[i + 1]]);
  return acc;
}, []));
const base = new URL(args.base);
const clients = +(args.clients || 16);
const seconds = +(args.seconds || 10);
const mix = (args.mix || 'page').split(',');
const out = fs.openSync(args.out, 'w');
const stopAt = Date.now() + seconds * 1000;

const UNREACHABLE = 'The database cannot be reached';
const BUSY = 'The database is busy';
const ENDED = 'Your session has been terminated.';
const THROTTLED = 'Too many failed logons';

function request(c, method, path, cookies, form) {
  return new Promise((resolve) => {
    const body = form ? new URLSearchParams(form).toString() : '';
    const headers = { Connection: 'close' };
    const jar = Object.entries(cookies).map(([k, v]) => `${k}=${v}`).join('; ');
    if (jar) headers.Cookie = jar;
    if (form) {
      headers['Content-Type'] = 'application/x-www-form-urlencoded';
      headers['Content-Length'] = Buffer.byteLength(body);
    }
    const req = http.request({ host: base.hostname, port: base.port, method, path, headers, agent: false,
                               localAddress: `127.0.4.${c + 1}` },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => { text += d; });
        res.on('end', () => {
          for (const line of res.headers['set-cookie'] || []) {
            const [pair] = line.split(';');
            const eq = pair.indexOf('=');
            const name = pair.slice(0, eq);
            if (/Max-Age=0/.test(line)) delete cookies[name]; else cookies[name] = pair.slice(eq + 1);
          }
          resolve({ status: res.statusCode, location: res.headers.location || '', text });
        });
      });
    req.on('error', (e) => resolve({ status: 0, location: '', text: String(e) }));
    req.setTimeout(120000, () => req.destroy(new Error('timeout')));
    req.end(body);
  });
}

function outcomeOf(r, ok) {
  if (r.text.includes(UNREACHABLE)) return 'unreachable';
  if (r.text.includes(BUSY)) return 'busy';
  if (r.text.includes(ENDED)) return 'ended';
  if (r.text.includes(THROTTLED)) return 'throttled';
  return ok ? 'ok' : (r.status === 200 ? 'refused' : 'error');
}

const token = (html) => (/name=hd_csrf value="([^"]*)"/.exec(html) || [])[1] || '';
const context = (html) => (/,ctx:"([^"]*)"/.exec(html) || [])[1] || '';

function record(c, kind, t0, r, outcome, call, desc) {
  const line = { t0, t1: Date.now(), c, kind, status: r.status, outcome };
  if (call) line.call = call;
  if (desc) line.desc = desc;
  fs.writeSync(out, JSON.stringify(line) + '\n');
}

async function logon(c, cookies) {
  const t0 = Date.now();
  const form = await request(c, 'GET', '/qvLogon.asp', cookies);
  let r = form;
  if (form.status === 200) {
    r = await request(c, 'POST', '/qvValidateLogon.asp', cookies,
                      { hd_csrf: token(form.text), sle_username: args.user, sle_password: args.password });
  }
  const ok = r.status === 303 && !!cookies.hd_session;
  record(c, 'logon', t0, r, outcomeOf(r, ok));
  return ok;
}

async function page(c, cookies) {
  const t0 = Date.now();
  const r = await request(c, 'GET', '/qvAbout.asp', cookies);
  record(c, 'page', t0, r, outcomeOf(r, r.status === 200 && r.text.includes('Version')));
}

// A new call through the call page, as its Submit posts it.
async function save(c, cookies, n) {
  const t0 = Date.now();
  const form = await request(c, 'GET', '/qvLogACall.asp', cookies);
  let r = form;
  let call = 0;
  let desc = '';
  if (form.status === 200 && context(form.text)) {
    desc = `load ${c}-${n}`;
    const edit = 'cust_name_0=1&product_description_0=1&call_type_description_0=2&user_name_0=-1&' +
                 `call_description_0=load%20${c}-${n}&problem_0=load`;
    r = await request(c, 'POST', '/qvLogACall.asp', cookies, {
      hd_csrf: token(form.text), dwClient_action: 'Update',
      dwClient_context: `${context(form.text)}|row=1&${edit}`,
    });
    const m = /call_no=(\d+)/.exec(r.location);
    if (r.status === 303 && m) call = +m[1];
  }
  record(c, 'save', t0, r, outcomeOf(r, call > 0), call, desc);
}

async function client(c) {
  const cookies = { timezoneoffset: '0' };
  let n = 0;
  while (Date.now() < stopAt) {
    const kind = mix[n % mix.length];
    n += 1;
    if (!cookies.hd_session || kind === 'logon') {
      if (!(await logon(c, cookies))) await new Promise((ok) => setTimeout(ok, 50));
      continue;
    }
    if (kind === 'save') await save(c, cookies, n); else await page(c, cookies);
  }
}

await Promise.all(Array.from({ length: clients }, (_, c) => client(c)));
fs.closeSync(out);
