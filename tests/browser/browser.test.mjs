// Round trips of generated pages in headless Chromium: the harness serves
// pages over a SQLite file, the browser edits and posts, and the database
// rows are checked afterwards. Uses the system's chromium; never downloads one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const harnessPath = process.env.HD_BROWSER_HARNESS;
let harness, base, browser, tmp;

function startHarness(dbFile) {
  return new Promise((resolve, reject) => {
    const child = spawn(harnessPath, [dbFile], { stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, HD_SECRET_FILE: path.join(tmp, 'secret.key') } });
    let out = '';
    const timer = setTimeout(() => reject(new Error('harness did not start')), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /PORT (\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ child, port: +m[1] }); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error('harness exited ' + code)); });
  });
}

before(async () => {
  assert.ok(harnessPath, 'HD_BROWSER_HARNESS names the harness executable');
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'hd-browser-'));
  const started = await startHarness(path.join(tmp, 'pages.db'));
  harness = started.child;
  base = `http://127.0.0.1:${started.port}`;
  // A fresh profile folder each run (playwright passes it as --user-data-dir).
  browser = await chromium.launchPersistentContext(path.join(tmp, 'profile'), {
    executablePath: process.env.HD_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (harness) harness.kill();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function dbRows() {
  const text = await (await fetch(`${base}/db`)).text();
  const rows = {};
  for (const line of text.split('\n').filter(Boolean)) {
    const f = line.split('\t');
    rows[f[0]] = { contact: f[1], problem: f[2], logged: f[3], hours: f[4], closed: f[5],
                   priority: f[6], type: f[7], secret: f[8] };
  }
  return rows;
}

async function openPage(url) {
  const page = await browser.newPage();
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(base + url);
  return { page, dialogs, errors };
}

const log = (page) => page.evaluate(() => window.dwLog);
const result = (page) => page.textContent('#result');

async function enter(page, name, text) {
  await page.fill(`[name=${name}]`, text);
  await page.press(`[name=${name}]`, 'Tab');
}

test('free-form: edits, hooks, masks, drop-down, client dates and Update', async () => {
  const { page, dialogs, errors } = await openPage('/form?call_no=2');
  assert.equal(await page.evaluate(() => !!document.forms.dwClient_dataForm.elements.contact_name_0), true);
  assert.equal(await page.evaluate(() => dwClient.GetRow()), 1);
  assert.equal(await page.evaluate(() => dwClient.GetItem(1, 'contact_name')), 'Contact 2');
  assert.equal(await page.evaluate(() => dwClient.GetItem(1, 'status_no')), null);  // no control: kept back
  assert.equal(await page.evaluate(() => dwClient.GetItem(1, 'secret')), null);  // never in the clear
  assert.deepEqual(await page.evaluate(() => { const d = dwClient.GetItem(1, 'date_logged');
    return [d.year, d.month, d.day, d.hour, d.min, String(d)]; }), [106, 7, 23, 14, 5, '2006-08-23 14:05:00']);
  assert.equal(await page.evaluate(() => dwClient.GetItemStatus(1, 0)), 0);

  await enter(page, 'contact_name_0', 'Bea & <Co>');
  assert.deepEqual((await log(page)).at(-1), ['ItemChanged', 1, 'contact_name', 'Bea & <Co>']);
  assert.equal(await page.evaluate(() => dwClient.GetItemStatus(1, 0)), 1);

  // A rejected mask entry raises ItemError; the hook's 1 keeps the engine quiet.
  await enter(page, 'hours_0', 'abc');
  assert.deepEqual((await log(page)).at(-1), ['ItemError', 1, 'hours', 'abc']);
  assert.equal(await page.evaluate(() => dwClient.GetItem(1, 'hours')), 3);
  // An answer of 0 leaves the engine's own message.
  await page.evaluate(() => { window.itemErrorAnswer = 0; });
  await enter(page, 'hours_0', '123');
  assert.equal(dialogs.length, 1);
  await page.evaluate(() => { window.itemErrorAnswer = 1; });
  await enter(page, 'hours_0', '12');
  assert.equal(await page.evaluate(() => dwClient.GetItem(1, 'hours')), 12);

  await page.check('[name=closed_0]');
  assert.deepEqual((await log(page)).at(-1), ['ItemChanged', 1, 'closed', '1']);
  await page.check('[name=priority_0][value="2"]');
  assert.equal(await page.evaluate(() => dwClient.GetItem(1, 'priority')), 2);
  const options = await page.$$eval('[name=call_type_0] option', (os) => os.map((o) => o.textContent));
  assert.deepEqual(options, ['Type 1 (1)', 'Type 2 (2)', 'Type 3 (3)']);
  await page.selectOption('[name=call_type_0]', '3');
  assert.equal(await page.evaluate(() => dwClient.GetItem(1, 'call_type')), 3);
  await enter(page, 'date_logged_0', '24/12/2006 09:30');
  assert.deepEqual(await page.evaluate(() => { const d = dwClient.GetItem(1, 'date_logged');
    return [d.year, d.month, d.day, d.hour, d.min]; }), [106, 11, 24, 9, 30]);

  // Script writes: SetItem updates the model and the shown input.
  await page.evaluate(() => dwClient.SetItem(1, 'problem', 'From script'));
  assert.equal(await page.inputValue('[name=problem_0]'), 'From script');
  const now = await page.evaluate(() => { const t = DW_Today(); const n = DW_Now();
    dwClient.SetItem(1, 'date_logged', new DW_DatetimeClass2(t, n));
    const d = dwClient.GetItem(1, 'date_logged'); return [d.year + 1900, d.month + 1, d.day, t.year]; });
  const today = new Date();
  assert.deepEqual(now, [today.getFullYear(), today.getMonth() + 1, today.getDate(), today.getFullYear() - 1900]);
  await page.evaluate(() => dwClient.SetItem(1, 'date_logged', '2007-01-02 03:04:00'));
  assert.equal(await page.inputValue('[name=date_logged_0]'), '02/01/2007 03:04');

  // OnSubmit answering 1 stops the post.
  await page.evaluate(() => { window.stopSubmit = true; dwClient.Update(); });
  assert.deepEqual((await log(page)).slice(-2), [['UpdateStart'], ['OnSubmit']]);
  assert.equal(page.url(), `${base}/form?call_no=2`);
  await page.fill('[name=secret_0]', 'n3w');
  await Promise.all([page.waitForNavigation(),
                     page.evaluate(() => { window.stopSubmit = false; dwClient.Update(); })]);
  assert.equal(await result(page), '1');
  assert.deepEqual(errors, []);
  const row = (await dbRows())['2'];
  assert.deepEqual(row, { contact: 'Bea & <Co>', problem: 'From script', logged: '2007-01-02 03:04:00',
                          hours: '12', closed: '1', priority: '2', type: '3', secret: 'n3w' });
  assert.equal(await page.evaluate(() => dwClient.GetItemStatus(1, 0)), 0);
  await page.close();
});

test('validation rules and masks of the browser subset', async () => {
  const { page } = await openPage('/form?call_no=3');
  const cases = await page.evaluate(() => {
    const rule = (r, text) => DW_Runtime.lib.evalRule(r, { text, lookup: (n) => (n === 'hours' ? 5 : undefined) });
    return [
      rule('integer(gettext()) between 0 and 99', '42'), rule('integer(gettext()) between 0 and 99', '100'),
      rule('integer(gettext()) between 0 and 59', 'x'), rule("len(gettext()) > 0 and gettext() <> 'none'", 'a'),
      rule("len(gettext()) > 0 and gettext() <> 'none'", 'none'), rule('hours * 2 = 10', ''),
      rule('f_unknown(gettext())', '1'), rule('((((1', ''), rule("match(gettext(), '^[0-9]+$')", '12a'),
      DW_Runtime.lib.fitsMask('05', '00'), DW_Runtime.lib.fitsMask('123', '00'),
      DW_Runtime.lib.fitsMask('1,234', '###,###'), DW_Runtime.lib.fitsMask('31/02/2006 10:00', 'dd/mm/yyyy hh:mm'),
    ];
  });
  assert.deepEqual(cases, [1, 0, 0, 1, 0, 1, undefined, undefined, 0, true, false, true, false]);
  await page.close();

  // A rule naming a column no control shows (status_no) gets that column
  // with the row, so the browser checks it at once.
  const form = await openPage('/form?call_no=3&rule=' + encodeURIComponent('integer(gettext()) < status_no'));
  const status = await form.page.evaluate(() => dwClient.GetItem(1, 'status_no'));
  assert.equal(typeof status, 'number');
  await form.page.evaluate(() => dwClient.SetItem(1, 'status_no', 55));
  await enter(form.page, 'hours_0', '50');
  assert.equal(await form.page.evaluate(() => dwClient.GetItem(1, 'hours')), 50);
  await enter(form.page, 'hours_0', '60');
  assert.deepEqual((await log(form.page)).at(-1), ['ItemError', 1, 'hours', '60']);
  assert.equal(await form.page.evaluate(() => dwClient.GetItem(1, 'hours')), 50);
  await form.page.close();
});

test('a tampered context is refused and nothing is written', async () => {
  const before = (await dbRows())['4'];
  const { page } = await openPage('/form?call_no=4');
  await enter(page, 'contact_name_0', 'Mallory');
  await Promise.all([page.waitForNavigation(), page.evaluate(() => {
    const c = dwClient.cfg.ctx, i = c.length >> 1;
    dwClient.cfg.ctx = c.slice(0, i) + (c[i] === 'A' ? 'B' : 'A') + c.slice(i + 1);
    dwClient.Update();
  })]);
  assert.equal(await result(page), '-3');
  assert.match(await page.textContent('.dwError'), /signature/);
  assert.deepEqual((await dbRows())['4'], before);
  await page.close();
});

test('DeleteRow posts the row and the page saves', async () => {
  const { page } = await openPage('/form?call_no=45');
  await Promise.all([page.waitForNavigation(),
                     page.evaluate(() => dwClient.DeleteRow(dwClient.GetRow()))]);
  assert.equal(await result(page), '1');
  assert.equal((await dbRows())['45'], undefined);
  await page.close();
});

test('grid: 20 rows a page, paging forward and back, buttons and links', async () => {
  const { page, errors } = await openPage('/grid');
  const shown = async () => page.$$eval('.dw_detail', (bands) => bands.map((b) => b.textContent.trim()));
  let rows = await shown();
  assert.equal(rows.length, 20);
  assert.match(rows[0], /^1\s*Contact 1$/);
  assert.match(await page.textContent('#dwClient_cf_page'), /Page 1 of 3/);
  assert.equal(await page.$('[data-dwbutton=cb_previous]'), null);
  assert.equal(await page.getAttribute('#dwClient_call_no_3 a', 'href'), 'qvEditACall.asp?call_no=4&who=Contact%204');
  assert.equal(await page.getAttribute('#dwClient_call_no_2 a', 'href'), 'qvViewACall.asp?call_no=3&who=Contact%203');

  await Promise.all([page.waitForNavigation(), page.click('[data-dwbutton=cb_next]')]);
  rows = await shown();
  assert.equal(rows.length, 20);
  assert.match(rows[0], /^21\s*Contact 21$/);
  assert.match(await page.textContent('#dwClient_cf_page'), /Page 2 of 3/);

  await Promise.all([page.waitForNavigation(), page.evaluate(() => dwClient.ScrollNextPage())]);
  rows = await shown();
  assert.equal(rows.length, 4);  // row 45 was deleted by the test before
  assert.equal(await page.$('[data-dwbutton=cb_next]'), null);
  assert.equal(await page.getAttribute('#dwClient_t_new a', 'href'), 'qvNew.asp?cust_no=12');
  await Promise.all([page.waitForNavigation(), page.evaluate(() => dwClient.ScrollPriorPage())]);
  rows = await shown();
  assert.match(rows[0], /^21\s*Contact 21$/);
  await page.evaluate(() => { window.dwLog = []; });
  await page.click('#dwClient_call_no_t');
  assert.deepEqual(await log(page), [['Clicked', 21, 'call_no_t']]);
  assert.deepEqual(errors, []);
  await page.close();
});
