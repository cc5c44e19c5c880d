// The further-call and call activity pages in headless Chromium on a fresh
// demo install: a technician adds a further call, edits it, records activity
// with a duration on it and deletes it; a customer adds one on a call of his
// own and cannot reach another customer's. The browser runs in a time zone
// other than the server's, so the shift of the dates shows in the stored
// rows, which are read straight from the install's database.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startHelpdesk, stopHelpdesk, watchErrors, newPage, logOn, open, sqlite, DURATION_FORMATS, setDurationFormat,
         submitAndWait } from './helpdesk_fixture.mjs';

const TIME_ZONE = 'Asia/Kolkata';
const CALL_NOT_FOUND = 'Call details cannot be displayed.';

let fx, base, context, passwords, dbFile;
const shots = process.env.HD_SCREENSHOTS || '';

const counter = (table) => sqlite(dbFile, `SELECT next_id AS n FROM next_id WHERE table_name = '${table}'`)[0].n;
const stamp = (text) => String(text).replace('T', ' ').slice(0, 19);
// The time at Greenwich as the database's text, to the second.
const utcNow = () => new Date().toISOString().replace('T', ' ').slice(0, 19);

before(async () => {
  fx = await startHelpdesk({
    prefix: 'hd-furthercalls-',
    browserOptions: { timezoneId: TIME_ZONE, viewport: { width: 1280, height: 1000 } },
    afterInstall: (dir) => {
      dbFile = path.join(dir, 'helpdesk.db');
      assert.ok(fs.existsSync(dbFile), 'the demo install keeps its data in helpdesk.db');
    },
  });
  ({ base, context, passwords } = fx);
});

after(() => stopHelpdesk(fx));

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, name + '.png'), fullPage: true });
}

async function clickAndWait(page, selector) {
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click(selector)]);
}
const submit = (page) => clickAndWait(page, 'input[type=button][value=Submit]');
const field = (page, name) => page.locator(`[name=${name}_0]`);

// "dd/mm/yyyy hh:mm" of the browser's clock moved by the given minutes, and
// the stored text: the same wall-clock time plus the browser's offset.
async function browserDate(page, minutes) {
  return page.evaluate((m) => {
    const d = new Date(Date.now() + m * 60000);
    const p = (n) => String(n).padStart(2, '0');
    const shown = `${p(d.getDate())}/${p(d.getMonth() + 1)}/${d.getFullYear()} ${p(d.getHours())}:${p(d.getMinutes())}`;
    const s = new Date(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes()) +
                       d.getTimezoneOffset() * 60000);
    const stored = `${s.getUTCFullYear()}-${p(s.getUTCMonth() + 1)}-${p(s.getUTCDate())} ` +
                   `${p(s.getUTCHours())}:${p(s.getUTCMinutes())}:00`;
    return { shown, stored, offset: d.getTimezoneOffset() };
  }, minutes);
}

// An open call of the bakery (customer 1, the CUSTOMER user's firm).
const ownOpenCall = () =>
  sqlite(dbFile, 'SELECT MIN(call_no) AS n FROM logged_calls WHERE call_closed = 0 AND cust_no = 1')[0].n;

test('technician: add a further call, edit it, record activity on it, delete it', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const call = ownOpenCall();

  // The call page offers the activity page to technicians.
  assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${call}`), 200);
  assert.equal(await page.getAttribute('#A_CALLACTIVITY', 'href'),
               `qvCallActivity.asp?activity_id=0&call_no=${call}`);

  // A new further call: the stopwatch runs from the page's opening.
  assert.equal(await open(fx, page, `qvAddAdditionalCall.asp?call_no=${call}`), 200);
  await field(page, 'comments').waitFor();
  await screenshot(page, 'tech-new-further-call');
  const stopwatch = page.locator('#dwClient_cb_stopwatch_0');
  // Its picture lies inside the button.
  const [button, picture] = await stopwatch.evaluate((b) =>
    [b, b.querySelector('img')].map((e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }));
  assert.ok(picture[0] >= button[0] && picture[1] >= button[1] && picture[2] <= button[2] && picture[3] <= button[3],
            `the stopwatch picture ${picture} inside its button ${button}`);
  if (shots) await stopwatch.screenshot({ path: path.join(shots, 'stopwatch-button.png') });
  await page.waitForFunction(() => Number(document.querySelector('[name=cc_secs_0]').value) > 0);
  await stopwatch.click();
  assert.ok(await page.isVisible('text=NEW'), 'a new entry is marked');

  // A date in the future is refused in the browser.
  const future = await browserDate(page, 24 * 60);
  await field(page, 'date_logged').fill(future.shown);
  alerts.length = 0;
  const before = counter('additional_calls');
  await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
  assert.deepEqual(alerts, ['Date Logged cannot be greater than current date']);
  assert.equal(counter('additional_calls'), before, 'a refused form takes no number');

  const logged = await browserDate(page, -60);
  assert.notEqual(logged.offset, 0, 'the browser is not on UTC');
  await field(page, 'date_logged').fill(logged.shown);
  await field(page, 'cc_hours').fill('01');
  await field(page, 'cc_mins').fill('02');
  await field(page, 'cc_secs').fill('05');
  await field(page, 'user_name').selectOption({ label: 'SUPPORT' });
  await field(page, 'comments').fill('Rang the customer back: "soon" <promised> & logged');
  alerts.length = 0;
  await submit(page);
  assert.deepEqual(alerts, []);
  const entry = counter('additional_calls');
  assert.equal(entry, before + 1, 'the new entry has the next number');
  let [row] = sqlite(dbFile, `SELECT * FROM additional_calls WHERE additional_call_no = ${entry}`);
  const expected = { CALL_NO: call, LOGGED_BY: 1, CALL_DURATION: 3725, ASSIGNED_TO: 2, WEB_ADDITIONAL_CALL: 1,
                     COMMENTS: 'Rang the customer back: "soon" <promised> & logged' };
  for (const [k, v] of Object.entries(expected)) assert.equal(row[k], v, k);
  assert.equal(stamp(row.DATE_LOGGED), logged.stored, 'date logged moved back by the browser offset');
  // The saved entry is shown again.
  assert.equal(await field(page, 'comments').inputValue(), expected.COMMENTS);

  // Edit: the date is shown in browser time again; a save that leaves it
  // alone stores it unchanged.
  assert.equal(await open(fx, page, `qvEditAdditionalCall.asp?call_no=${call}&additional_call_no=${entry}`), 200);
  await field(page, 'comments').waitFor();
  await screenshot(page, 'tech-edit-further-call');
  assert.equal(await field(page, 'date_logged').inputValue(), logged.shown);
  const parts = [];
  for (const name of ['cc_hours', 'cc_mins', 'cc_secs']) parts.push(Number(await field(page, name).inputValue()));
  assert.deepEqual(parts, [1, 2, 5], 'the stored seconds in hours, minutes and seconds');
  await field(page, 'comments').fill('Rang back twice');
  await submit(page);
  assert.match(new URL(page.url()).pathname, /^\/qvListAdditionalCalls\.asp$/i, page.url());
  [row] = sqlite(dbFile, `SELECT * FROM additional_calls WHERE additional_call_no = ${entry}`);
  assert.equal(row.COMMENTS, 'Rang back twice');
  assert.equal(stamp(row.DATE_LOGGED), logged.stored, 'an untouched date is not shifted again');
  assert.equal(row.CALL_DURATION, 3725);

  // Activity on the further call, from its page.
  assert.equal(await open(fx, page, `qvEditAdditionalCall.asp?call_no=${call}&additional_call_no=${entry}`), 200);
  await clickAndWait(page, '#A_CALLACTIVITY');
  assert.match(new URL(page.url()).pathname, /^\/qvCallActivity\.asp$/i);
  await field(page, 'c_duration_mm').waitFor();
  await screenshot(page, 'tech-call-activity');
  assert.ok((await page.textContent('body')).includes('Terry Tech'));
  const cancel = await page.getAttribute('input[type=button][value=Cancel]', 'onclick');
  assert.ok(cancel.includes(`qvEditAdditionalCall.asp?call_no=${call}`), cancel);
  const activities = counter('call_activity');
  await field(page, 'c_duration_mm').fill('15');
  await field(page, 'activity_comment').fill('Checked the spooler');
  const from = utcNow();
  await submit(page);
  const to = utcNow();
  const id = counter('call_activity');
  assert.equal(id, activities + 1);
  const [activity] = sqlite(dbFile, `SELECT * FROM call_activity WHERE call_activity_id = ${id}`);
  for (const [k, v] of Object.entries({ CALL_NO: call, ADDITIONAL_CALL_NO: entry, USER_ID: 1, ACTIVITY_DURATION: 900,
                                        ACTIVITY_COMMENT: 'Checked the spooler' }))
    assert.equal(activity[k], v, k);
  const date = stamp(activity.ACTIVITY_DATE);
  assert.ok(from.slice(0, 16) <= date && date <= to, `${from} <= ${date} <= ${to}`);
  // The saved record is shown again with its duration in parts.
  assert.equal(await field(page, 'c_duration_mm').inputValue(), '15');

  // Delete the further call; its activity stays.
  assert.equal(await open(fx, page, `qvEditAdditionalCall.asp?call_no=${call}&additional_call_no=${entry}`), 200);
  alerts.length = 0;
  await clickAndWait(page, '#CB_DELETE');
  assert.deepEqual(alerts, ['Delete the following additional call?']);
  assert.equal(sqlite(dbFile, `SELECT COUNT(*) AS n FROM additional_calls WHERE additional_call_no = ${entry}`)[0].n, 0);
  assert.equal(sqlite(dbFile, `SELECT COUNT(*) AS n FROM call_activity WHERE call_activity_id = ${id}`)[0].n, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('customer: add a further call on an own call only', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'CUSTOMER');
  const call = ownOpenCall();
  assert.equal(await open(fx, page, `qvAddAdditionalCall.asp?call_no=${call}`), 200);
  await field(page, 'comments').waitFor();
  await screenshot(page, 'customer-new-further-call');
  for (const name of ['date_logged', 'cc_hours', 'user_name', 'call_duration'])
    assert.equal(await field(page, name).count(), 0, `${name} is not offered to a customer`);
  assert.equal(await page.locator('#A_CALLACTIVITY').count(), 0);
  const before = counter('additional_calls');
  await field(page, 'comments').fill('Any news on this?');
  alerts.length = 0;
  await submit(page);
  assert.deepEqual(alerts, []);
  const entry = counter('additional_calls');
  assert.equal(entry, before + 1);
  const [row] = sqlite(dbFile, `SELECT * FROM additional_calls WHERE additional_call_no = ${entry}`);
  for (const [k, v] of Object.entries({ CALL_NO: call, LOGGED_BY: 3, CALL_DURATION: 0, ASSIGNED_TO: null,
                                        WEB_ADDITIONAL_CALL: 1, COMMENTS: 'Any news on this?' }))
    assert.equal(row[k], v, k);

  // Another customer's call, a call that does not exist or no number: not found.
  const foreign = sqlite(dbFile, 'SELECT MIN(call_no) AS n FROM logged_calls WHERE call_closed = 0 AND cust_no <> 1')[0].n;
  for (const address of [`qvAddAdditionalCall.asp?call_no=${foreign}`, 'qvAddAdditionalCall.asp?call_no=999999',
                         'qvAddAdditionalCall.asp?call_no=abc',
                         `qvViewAdditionalCall.asp?additional_call_no=${
                           sqlite(dbFile, `SELECT MIN(additional_call_no) AS n FROM additional_calls WHERE call_no = ${foreign}`)[0].n}`]) {
    assert.equal(await open(fx, page, address), 200, address);
    assert.ok((await page.textContent('body')).includes(CALL_NOT_FOUND), address);
    assert.equal(await field(page, 'comments').count(), 0, address);
  }
  // The customer's own entry: shown, not changed; no activity page.
  assert.equal(await open(fx, page, `qvViewAdditionalCall.asp?additional_call_no=${entry}`), 200);
  assert.ok((await page.textContent('body')).includes('Any news on this?'));
  assert.equal(await open(fx, page, `qvEditAdditionalCall.asp?call_no=${call}&additional_call_no=${entry}`), 200);
  assert.ok((await page.textContent('body')).includes('Insufficient Rights'));
  assert.equal(await open(fx, page, `qvCallActivity.asp?activity_id=0&call_no=${call}`), 200);
  assert.ok((await page.textContent('body')).includes('Insufficient Rights'));
  assert.equal(await field(page, 'activity_comment').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// Every duration format, in one browser session: on the further-call page
// and the activity page a duration is typed in what the form draws (the
// seconds box in the standard format, in any letter case; else hours,
// minutes and seconds) and saved; the stored record is opened, saved
// untouched, and saved again with another duration typed. The stored
// numbers are read from the database.
test('technician: every duration format on the further-call and activity pages', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const call = ownOpenCall();
  const entryDuration = (n) => sqlite(dbFile, `SELECT call_duration AS d FROM additional_calls WHERE additional_call_no = ${n}`)[0].d;
  const activityDuration = (n) => sqlite(dbFile, `SELECT activity_duration AS d FROM call_activity WHERE call_activity_id = ${n}`)[0].d;
  // Types a duration in seconds into what the form draws.
  async function typeDuration(seconds, standard, [hours, minutes, secs], plain) {
    if (standard) {
      assert.equal(await field(page, hours).count(), 0, `${hours} is not drawn`);
      await field(page, plain).fill(String(seconds));
      return;
    }
    assert.equal(await field(page, plain).count(), 0, `${plain} is not drawn`);
    const p = (n) => String(n).padStart(2, '0');
    await field(page, hours).fill(p(Math.floor(seconds / 3600)));
    await field(page, minutes).fill(p(Math.floor(seconds % 3600 / 60)));
    await field(page, secs).fill(p(seconds % 60));
  }
  async function shownDuration(standard, [hours, minutes, secs], plain) {
    if (standard) return Number((await field(page, plain).inputValue()).replace(/,/g, ''));
    const [h, m, s] = await Promise.all([hours, minutes, secs].map(async (n) => Number(await field(page, n).inputValue())));
    return h * 3600 + m * 60 + s;
  }
  const ADD = [['cc_hours', 'cc_mins', 'cc_secs'], 'call_duration'];
  const ACT = [['c_duration_hh', 'c_duration_mm', 'c_duration_ss'], 'activity_duration'];

  for (const format of DURATION_FORMATS) {
    const what = `format ${format.name}`;
    setDurationFormat(dbFile, format);

    // A new further call: the stopwatch runs from the page's opening; in
    // hours, minutes and seconds it is stopped before the duration is typed.
    assert.equal(await open(fx, page, `qvAddAdditionalCall.asp?call_no=${call}`), 200, what);
    await field(page, 'comments').waitFor();
    if (!format.standard) {
      await page.waitForFunction(() => Number(document.querySelector('[name=cc_secs_0]').value) > 0);
      await page.locator('#dwClient_cb_stopwatch_0').click();
    } else {
      assert.equal(await page.locator('#dwClient_cb_stopwatch_0').count(), 0, `${what}: no stopwatch`);
    }
    await typeDuration(120, format.standard, ...ADD);
    await field(page, 'comments').fill(`Typed in ${format.name}`);
    await submitAndWait(page, alerts);
    assert.deepEqual(alerts, [], what);
    const entry = counter('additional_calls');
    assert.equal(sqlite(dbFile, `SELECT comments AS c FROM additional_calls WHERE additional_call_no = ${entry}`)[0].c,
                 `Typed in ${format.name}`, what);
    assert.equal(entryDuration(entry), 120, `${what}: the duration as typed`);

    // The stored entry: shown, saved untouched, then with another duration.
    const edit = `qvEditAdditionalCall.asp?call_no=${call}&additional_call_no=${entry}`;
    assert.equal(await open(fx, page, edit), 200, what);
    await field(page, 'comments').waitFor();
    assert.equal(await shownDuration(format.standard, ...ADD), 120, `${what}: shown`);
    await field(page, 'comments').fill(`Edited in ${format.name}`);
    await submitAndWait(page, alerts);
    assert.match(new URL(page.url()).pathname, /^\/qvListAdditionalCalls\.asp$/i, `${what}: ${page.url()}`);
    assert.equal(entryDuration(entry), 120, `${what}: untouched`);
    assert.equal(await open(fx, page, edit), 200, what);
    await field(page, 'comments').waitFor();
    await typeDuration(300, format.standard, ...ADD);
    await submitAndWait(page, alerts);
    assert.equal(entryDuration(entry), 300, `${what}: typed again`);

    // A new activity record on the call, then the stored one.
    assert.equal(await open(fx, page, `qvCallActivity.asp?activity_id=0&call_no=${call}`), 200, what);
    await field(page, 'activity_comment').waitFor();
    await typeDuration(120, format.standard, ...ACT);
    await field(page, 'activity_comment').fill(`Worked in ${format.name}`);
    await submitAndWait(page, alerts);
    const id = counter('call_activity');
    assert.equal(sqlite(dbFile, `SELECT activity_comment AS c FROM call_activity WHERE call_activity_id = ${id}`)[0].c,
                 `Worked in ${format.name}`, what);
    assert.equal(activityDuration(id), 120, `${what}: the activity duration as typed`);
    const record = `qvCallActivity.asp?activity_id=${id}&call_no=${call}`;
    assert.equal(await open(fx, page, record), 200, what);
    await field(page, 'activity_comment').waitFor();
    assert.equal(await shownDuration(format.standard, ...ACT), 120, `${what}: activity shown`);
    await field(page, 'activity_comment').fill(`Again in ${format.name}`);
    await submitAndWait(page, alerts);
    assert.equal(activityDuration(id), 120, `${what}: activity untouched`);
    assert.equal(await open(fx, page, record), 200, what);
    await field(page, 'activity_comment').waitFor();
    await typeDuration(300, format.standard, ...ACT);
    await submitAndWait(page, alerts);
    assert.equal(activityDuration(id), 300, `${what}: activity typed again`);
  }
  setDurationFormat(dbFile, DURATION_FORMATS[0]);
  assert.deepEqual(errors, []);
  await page.close();
});

// A browser whose clock runs two days ahead: the form takes its "now" as
// the date, which the server refuses. The refused form shows the assignee
// as posted, not as stored, and a new entry's stopwatch stopped at the
// duration typed; with the date mended the form stores what was chosen.
test('technician: a refused save keeps the assignee chosen and the stopped watch', async () => {
  setDurationFormat(dbFile, DURATION_FORMATS[0]);
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const ahead = 2 * 24 * 3600 * 1000;
  await page.clock.install({ time: Date.now() + ahead });
  const [{ C: call, E: entry }] = sqlite(dbFile, 'SELECT a.call_no AS C, MIN(a.additional_call_no) AS E ' +
    'FROM additional_calls a JOIN logged_calls l ON l.call_no = a.call_no WHERE l.call_closed = 0 AND a.call_duration > 0');
  sqlite(dbFile, `UPDATE additional_calls SET assigned_to = 2 WHERE additional_call_no = ${entry}`);
  const refused = 'Date Logged cannot be greater than current date';
  const parts = () => Promise.all(['cc_hours', 'cc_mins', 'cc_secs'].map(async (n) => +(await field(page, n).inputValue())));
  // An hour ago by the server's clock, in the browser's time.
  const mended = async () => (await browserDate(page, -ahead / 60000 - 60)).shown;

  // A stored entry of SUPPORT's, changed to nobody.
  assert.equal(await open(fx, page, `qvEditAdditionalCall.asp?call_no=${call}&additional_call_no=${entry}`), 200);
  await field(page, 'user_name').selectOption({ label: '(Not Assigned)' });
  await field(page, 'date_logged').fill((await browserDate(page, 0)).shown);
  await submitAndWait(page, alerts);
  assert.equal(await page.locator('#hd_refusal').innerText(), refused);
  assert.equal(await field(page, 'user_name').inputValue(), '-1');
  await field(page, 'date_logged').fill(await mended());
  await submitAndWait(page, alerts);
  assert.match(new URL(page.url()).pathname, /^\/qvListAdditionalCalls\.asp$/i, page.url());
  assert.equal(sqlite(dbFile, `SELECT assigned_to AS a FROM additional_calls WHERE additional_call_no = ${entry}`)[0].a,
               null);

  // A new entry: the watch stopped, the duration typed, SUPPORT chosen.
  assert.equal(await open(fx, page, `qvAddAdditionalCall.asp?call_no=${call}`), 200);
  await page.locator('#dwClient_cb_stopwatch_0').click();
  await field(page, 'cc_hours').fill('01');
  await field(page, 'cc_mins').fill('02');
  await field(page, 'cc_secs').fill('03');
  await field(page, 'user_name').selectOption({ label: 'SUPPORT' });
  const before = counter('additional_calls');
  await submitAndWait(page, alerts);
  assert.equal(await page.locator('#hd_refusal').innerText(), refused);
  assert.equal(counter('additional_calls'), before, 'nothing stored');
  assert.equal(await field(page, 'user_name').inputValue(), '2');
  assert.deepEqual(await parts(), [1, 2, 3], 'the duration typed');
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 5000));
  await page.clock.runFor(3000);
  assert.deepEqual(await parts(), [1, 2, 3], 'the watch stays stopped');
  await page.clock.resume();
  await field(page, 'date_logged').fill(await mended());
  await submitAndWait(page, alerts);
  assert.equal(await page.locator('#hd_refusal').count(), 0);
  const added = counter('additional_calls');
  assert.equal(added, before + 1);
  const [row] = sqlite(dbFile, `SELECT assigned_to AS a, call_duration AS d FROM additional_calls WHERE additional_call_no = ${added}`);
  assert.deepEqual(row, { a: 2, d: 3723 });
  assert.deepEqual(alerts, []);
  assert.deepEqual(errors, []);
  await page.close();
});
