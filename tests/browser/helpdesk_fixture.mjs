// A fresh demo install served by the web host on a free loopback port, with
// random passwords for TECH, CUSTOMER and SUPPORT and a headless Chromium on a fresh
// profile. Shared by the browser tests of the whole help desk; uses the
// system's chromium, never downloads one. The install keeps its data in
// SQLite, or with HD_BROWSER_DATABASE=pg in a schema of its own on the
// PostgreSQL test server HD_TEST_PG names (dropped at the end); a suite run
// so runs only its tests named "(both databases)", which reach the data
// through fx.sql.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const TIMEOUT = 30000;

const hostPath = process.env.HD_HOST;
const adminPath = process.env.HD_ADMIN;

// 'sqlite' or 'pg': the database of this run's installs.
export const DATABASE = process.env.HD_BROWSER_DATABASE === 'pg' ? 'pg' : 'sqlite';

function admin(tmp, args, input) {
  return execFileSync(adminPath, args, { input, encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, HD_REGISTRY_INI: path.join(tmp, 'registry.ini') } });
}

// Resolves with the child and the port it printed once it listens.
function startHost(envFile) {
  return new Promise((resolve, reject) => {
    const child = spawn(hostPath, ['--address', '127.0.0.1', '--port', '0', '--workers', '4', '--env', envFile],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('hdhost did not start')), TIMEOUT);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^PORT (\d+)$/m.exec(out);
      if (m) { clearTimeout(timer); resolve({ child, port: +m[1] }); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error('hdhost exited ' + code)); });
  });
}

// Records in errors every script error of a page and every thing the
// host's content security policy refused it (Chromium reports those on the
// console), so that a test fails when the policy blocks what a page uses.
export function watchErrors(page, errors) {
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy/i.test(m.text())) errors.push(m.text());
  });
}

// Installs, starts the host and the browser. `prefix` names the temporary
// folder; `browserOptions` adds to the browser context's options (time zone,
// viewport). `afterInstall(dir, sql)` runs before the host starts. Returns
// { host, base, context, tmp, dir, passwords, sql }, sql(query) giving the
// rows of a SELECT with capital names (running any other statement); pass
// it to stopHelpdesk.
export async function startHelpdesk({ prefix, browserOptions = {}, afterInstall } = {}) {
  assert.ok(hostPath, 'HD_HOST names the hdhost executable');
  assert.ok(adminPath, 'HD_ADMIN names the hdadmin executable');
  const fx = { passwords: {} };
  try {
    await start(fx, prefix, browserOptions, afterInstall);
  } catch (e) {
    await stopHelpdesk(fx);
    throw e;
  }
  return fx;
}

async function start(fx, prefix, browserOptions, afterInstall) {
  fx.tmp = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fx.dir = path.join(fx.tmp, 'install');
  const connect = [];
  if (DATABASE === 'pg') {
    assert.ok(process.env.HD_TEST_PG, 'HD_TEST_PG names the PostgreSQL test server (scripts/test.sh starts one)');
    const schema = 'hd_b_' + crypto.randomBytes(6).toString('hex');
    psql(null, `CREATE SCHEMA ${schema}`);
    fx.schema = schema;
    connect.push('--connect', `${process.env.HD_TEST_PG};ConnSettings=SET search_path TO ${schema}`);
  }
  admin(fx.tmp, ['install', fx.dir, '--demo', ...connect, '--registry', path.join(fx.tmp, 'registry.ini')]);
  fx.sql = (query) => (fx.schema ? psqlRows(fx.schema, query) : upperKeys(sqlite(path.join(fx.dir, 'helpdesk.db'), query)));
  if (afterInstall) afterInstall(fx.dir, fx.sql);
  for (const user of ['TECH', 'CUSTOMER', 'SUPPORT']) {
    fx.passwords[user] = crypto.randomBytes(12).toString('base64url');
    admin(fx.tmp, ['password', user, '--registry', path.join(fx.tmp, 'registry.ini')], fx.passwords[user] + '\n');
  }
  const started = await startHost(path.join(fx.dir, 'helpdesk.env'));
  fx.host = started.child;
  fx.base = `http://127.0.0.1:${started.port}`;
  // A fresh profile folder each run (playwright passes it as --user-data-dir).
  fx.browserOptions = browserOptions;
  fx.context = await openBrowser(fx, 'profile');
}

// Another browser with a profile (and cookies) of its own: a second user at
// the same time. The caller closes it.
export async function openBrowser(fx, profile, options = {}) {
  const context = await chromium.launchPersistentContext(path.join(fx.tmp, profile), {
    executablePath: process.env.HD_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    ...fx.browserOptions,
    ...options,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  context.setDefaultTimeout(TIMEOUT);
  context.setDefaultNavigationTimeout(TIMEOUT);
  return context;
}

// Closes the browser, stops the host and removes the temporary folder; safe
// on a fixture that started only in part.
export async function stopHelpdesk(fx) {
  if (!fx) return;
  if (fx.context) await fx.context.close();
  if (fx.host && fx.host.exitCode === null && fx.host.signalCode === null) {
    const exited = new Promise((resolve) => fx.host.once('exit', resolve));
    fx.host.kill();
    await exited;
  }
  if (fx.schema) psql(null, `DROP SCHEMA ${fx.schema} CASCADE`);
  if (fx.tmp) fs.rmSync(fx.tmp, { recursive: true, force: true });
}

// The pages of the call suites share these steps.

// Rows of a query on an install's SQLite file, as objects.
export function sqlite(dbFile, query) {
  const out = execFileSync('sqlite3', ['-json', dbFile, query], { encoding: 'utf8' }).trim();
  return out ? JSON.parse(out) : [];
}

// Rows with their column names in capitals, as fx.sql gives them on either
// database (PostgreSQL folds names to small letters, SQLite keeps them).
function upperKeys(rows) {
  return rows.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k.toUpperCase(), v])));
}

// psql of the newest PostgreSQL installed, on the server HD_TEST_PG names
// (its Server, Port, Database, UID and PWD), in schema when given: the
// statement's output.
function psql(schema, statement) {
  const items = {};
  for (const item of process.env.HD_TEST_PG.split(';')) {
    const eq = item.indexOf('=');
    if (eq > 0) items[item.slice(0, eq).trim().toLowerCase()] = item.slice(eq + 1).trim();
  }
  const versions = fs.existsSync('/usr/lib/postgresql') ? fs.readdirSync('/usr/lib/postgresql') : [];
  versions.sort((a, b) => Number(a) - Number(b));
  const bin = versions.length ? `/usr/lib/postgresql/${versions.at(-1)}/bin/psql` : 'psql';
  const env = { ...process.env, PGOPTIONS: `-c client_min_messages=warning${schema ? ` -c search_path=${schema}` : ''}` };
  if (items.pwd) env.PGPASSWORD = items.pwd;
  return execFileSync(bin, ['-X', '-q', '-t', '-A', '-v', 'ON_ERROR_STOP=1', '-h', items.server, '-p', items.port,
                            '-U', items.uid, '-d', items.database, '-c', statement], { encoding: 'utf8', env });
}

// The rows of a query (SELECT or WITH) in schema, or [] for any other
// statement, which is run.
function psqlRows(schema, query) {
  if (!/^\s*(select|with)\b/i.test(query)) {
    psql(schema, query);
    return [];
  }
  const out = psql(schema, `SELECT COALESCE(json_agg(hd_rows), '[]') FROM (${query}) hd_rows`).trim();
  return upperKeys(JSON.parse(out));
}

// A page of the fixture's browser that records script errors and policy
// refusals (watchErrors) and answers every alert, keeping its text.
export async function newPage(fx) {
  const page = await fx.context.newPage();
  const errors = [], alerts = [];
  watchErrors(page, errors);
  page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
  return { page, errors, alerts };
}

// Logs user on with the fixture's password. With `timeZone`, waits for the
// page behind the logon to set the browser's time-zone cookie.
export async function logOn(fx, page, user, { timeZone = true } = {}) {
  await page.context().clearCookies();
  await page.goto(`${fx.base}/qvLogon.asp`);
  await page.fill('[name=sle_username]', user);
  await page.fill('[name=sle_password]', fx.passwords[user]);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#INPUT1')]);
  if (timeZone) await page.waitForFunction(() => /timezoneoffset=/.test(document.cookie));
}

// Waits until the page's script has filled every drop-down drawn with its
// chosen option alone (data-hd-list); each as { name, list, value, options:
// [[value, text], ...] }.
export async function filledLists(page) {
  // Polled from here: waitForFunction evaluates its predicate by eval in
  // the page, which the host's policy refuses.
  const waiting = page.locator('select[data-hd-list]:not([data-hd-filled="1"])');
  const until = Date.now() + TIMEOUT;
  while (await waiting.count() > 0) {
    assert.ok(Date.now() < until, 'the drop-downs were not filled');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return page.$$eval('select[data-hd-list]', (els) => els.map((s) => ({
    name: s.name, list: s.getAttribute('data-hd-list'), value: s.value,
    options: Array.prototype.map.call(s.options, (o) => [o.value, o.textContent]),
  })));
}

// The drop-downs inside scope (a selector) as the server draws them whole:
// the list cache off for one page (nothing tells a list's version then),
// then on again. Name, value and [value, text] options of each.
export async function drawnWhole(fx, page, address, scope) {
  const ini = path.join(fx.dir, 'tressa.ini');
  const text = fs.readFileSync(ini, 'utf8');
  fs.writeFileSync(ini, text.replace('[Database1]', '[Database1]\nListCache=0'));
  try {
    await open(fx, page, address);
    return await page.$$eval(`${scope} select`, (els) => els.map((s) => ({
      name: s.name, value: s.value, options: Array.prototype.map.call(s.options, (o) => [o.value, o.textContent]),
    })));
  } finally {
    fs.writeFileSync(ini, text);
  }
}

// Opens address below the host; the answer's status.
export async function open(fx, page, address) {
  const res = await page.goto(`${fx.base}/${address}`, { waitUntil: 'load' });
  return res.status();
}

// The duration formats of SYSPARAMS.SYSTEM_DURATIONFORMAT: "standard" in
// any letter case is the standard format (durations typed and stored as
// whole numbers); any other value, NULL included, hours, minutes and
// seconds stored as seconds. The suites loop over them in one session.
export const DURATION_FORMATS = [
  { name: 'hh:mm:ss', sql: "'hh:mm:ss'", standard: false },
  { name: 'Standard', sql: "'Standard'", standard: true },
  { name: 'standard', sql: "'standard'", standard: true },
  { name: 'STANDARD', sql: "'STANDARD'", standard: true },
  { name: 'NULL', sql: 'NULL', standard: false },
];

// Sets the install's duration format; the pages read it on every request.
export function setDurationFormat(dbFile, format) {
  sqlite(dbFile, `UPDATE sysparams SET system_durationformat = ${format.sql}`);
}

// Clicks the form's Submit button and waits for the page that answers the
// post; a refusal in the browser (an alert, the form stays) fails at once
// with its text instead of waiting for a page that never comes.
export async function submitAndWait(page, alerts) {
  alerts.length = 0;
  const answered = page.waitForNavigation({ waitUntil: 'load' }).then(() => 'posted', () => 'no page');
  const refused = page.waitForEvent('dialog').then(() => 'refused', () => 'no dialog');
  await page.click('input[type=button][value=Submit]');
  const how = await Promise.race([answered, refused]);
  assert.equal(how, 'posted', `the form was not posted: ${alerts.join(' | ')}`);
}
