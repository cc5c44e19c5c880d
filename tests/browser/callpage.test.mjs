// The call page in headless Chromium on a fresh demo install: a technician
// logs, closes and edits a call; a customer logs one and cannot reach another
// customer's; the call router sends each to the right page. The browser runs
// in a time zone other than the server's so that the shift of the dates shows
// in the stored rows, which are read straight from the install's database.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { openBrowser, startHelpdesk, stopHelpdesk, watchErrors, newPage, logOn, open, sqlite, DURATION_FORMATS,
         setDurationFormat, submitAndWait, drawnWhole, filledLists, DATABASE } from './helpdesk_fixture.mjs';

// Half an hour off a whole hour, and far from UTC, so that a shift applied
// twice, the wrong way or in whole hours only is seen.
const TIME_ZONE = 'Asia/Kolkata';
const CALL_NOT_FOUND = 'Call details cannot be displayed.';

let fx, base, context, passwords, dbFile;
const shots = process.env.HD_SCREENSHOTS || '';

// The last call number the key counter gave out.
const nextCallNo = () => fx.sql("SELECT next_id AS n FROM next_id WHERE table_name = 'logged_calls'")[0].N;

before(async () => {
  fx = await startHelpdesk({
    prefix: 'hd-callpage-',
    browserOptions: { timezoneId: TIME_ZONE, viewport: { width: 1280, height: 1000 } },
    afterInstall: (dir, sql) => {
      dbFile = path.join(dir, 'helpdesk.db');
      if (DATABASE === 'sqlite') assert.ok(fs.existsSync(dbFile), 'the demo install keeps its data in helpdesk.db');
      // A customer who wants the contract warning and holds no contract.
      sql(`INSERT INTO customers (cust_no, cust_name, out_of_use, contract_warning_option)
           VALUES (5, 'Lighthouse Cafe', 0, 1)`);
      sql(`INSERT INTO customer_products (cust_no, product_no, serial_no) VALUES (5, 1, 'LJ4-5001')`);
    },
  });
  ({ base, context, passwords } = fx);
});

after(() => stopHelpdesk(fx));

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, name + '.png'), fullPage: true });
}

// Posts the call form with its Submit button and waits for the answer page.
async function submit(page) {
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('input[type=button][value=Submit]')]);
}

const field = (page, name) => page.locator(`[name=${name}_0]`);
const options = (page, name) => page.$$eval(`select[name=${name}_0] option`, (os) => os.map((o) => o.textContent.trim()));
// Waits until a list's options or a message field's text are the expected
// ones: a customer's lists come from the host after he is picked. The page
// checks on every change of its document (the answer rebuilds the lists and
// sets the messages in one go); the page forbids string evaluation, so
// waitForFunction cannot be used.
async function settled(page, kind, name, expected) {
  const check = page.evaluate(([k, n, want]) => {
    const now = () => {
      if (k === 'options') {
        const got = [...document.querySelectorAll(`select[name=${n}_0] option`)].map((o) => o.textContent.trim());
        return JSON.stringify(got) === JSON.stringify(want);
      }
      const e = document.querySelector(`#dwClient_${n}_0, [name=${n}_0]`);
      return !!e && (e.value || e.textContent).trim() === want;
    };
    return new Promise((resolve) => {
      if (now()) return resolve(true);
      const seen = new MutationObserver(() => {
        if (now()) { seen.disconnect(); resolve(true); }
      });
      seen.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    });
  }, [kind, name, expected]);
  let timer;
  const limit = new Promise((resolve) => { timer = setTimeout(resolve, 30000, false); });
  await Promise.race([check, limit]).finally(() => clearTimeout(timer));
}
async function optionsBecome(page, name, expected) {
  await settled(page, 'options', name, expected);
  assert.deepEqual(await options(page, name), expected, name);
}
// The text of a message field of the form (warning, allowance).
const message = (page, name) =>
  page.locator(`#dwClient_${name}_0, [name=${name}_0]`).first().evaluate((e) => (e.value || e.textContent).trim());
async function messageBecomes(page, name, expected) {
  await settled(page, 'message', name, expected);
  assert.equal(await message(page, name), expected, name);
}

async function choose(page, name, label) {
  await field(page, name).selectOption({ label });
}

// The visible controls of the call form: none lies on another and all fit
// a sensible page width.
async function checkLayout(page) {
  const boxes = await page.$$eval('#dwClient_dw input:not([type=hidden]), #dwClient_dw select, #dwClient_dw textarea',
    (els) => els.filter((e) => e.offsetParent !== null).map((e) => {
      const r = e.getBoundingClientRect();
      return { name: e.name, x: r.x, y: r.y, r: r.right, b: r.bottom };
    }));
  assert.ok(boxes.length > 3, 'the form shows its fields');
  for (const a of boxes) {
    assert.ok(a.r <= 1280 && a.x >= 0, `${a.name} lies within the page (${a.x}..${a.r})`);
    for (const b of boxes) {
      if (a === b || a.name === b.name) continue;
      const overlap = a.x < b.r - 1 && b.x < a.r - 1 && a.y < b.b - 1 && b.y < a.b - 1;
      assert.ok(!overlap, `${a.name} and ${b.name} overlap`);
    }
  }
}

// "dd/mm/yyyy hh:mm" of the browser's clock moved by the given minutes, and
// the text the database must hold for it: the same wall-clock time moved back
// by the browser's offset (getTimezoneOffset, minutes behind UTC).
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

const stamp = (text) => String(text).replace('T', ' ').slice(0, 19);

// Logs a new call as the technician and closes it; returns what the
// database must hold.
async function logTechnicianCall(page, alerts) {
  // The page's timers run on a clock the test moves (for the stopwatch).
  await page.clock.install();
  assert.equal(await open(fx, page, 'qvLogACall.asp'), 200);
  await field(page, 'cust_name').waitFor();
  await screenshot(page, 'tech-new-call');
  await checkLayout(page);

  // Sub-categories follow the category.
  await choose(page, 'call_category_description', 'Software');
  assert.deepEqual(await options(page, 'sub_category_description'), ['(None)', 'Installation', 'Licence', 'Bug']);
  await choose(page, 'call_category_description', 'Hardware');
  assert.deepEqual(await options(page, 'sub_category_description'), ['(None)', 'Printer', 'Laptop', 'Server']);
  await choose(page, 'sub_category_description', 'Printer');

  // Serial numbers and contracts follow the customer and the product.
  await choose(page, 'cust_name', 'Riverside Council');
  await choose(page, 'product_description', 'LaserJet 400 Printer');
  await optionsBecome(page, 'serial_no', ['(None)', 'LJ4-3001']);
  await optionsBecome(page, 'contract_description', ['(None)']);
  await choose(page, 'cust_name', 'Harbour Bakery Ltd');
  await optionsBecome(page, 'serial_no', ['(None)', 'LJ4-1001']);
  await optionsBecome(page, 'contract_description', ['(None)', 'Gold Support']);
  await choose(page, 'serial_no', 'LJ4-1001');
  await choose(page, 'contract_description', 'Gold Support');
  const allowance = page.locator('#dwClient_allowance_message_0, [name=allowance_message_0]').first();
  await page.waitForFunction(() => {
    const e = document.querySelector('#dwClient_allowance_message_0, [name=allowance_message_0]');
    return e && (e.value || e.textContent).trim() !== '';
  });
  const allowanceText = await allowance.evaluate((e) => (e.value || e.textContent).trim());
  assert.match(allowanceText, /call/i, allowanceText);

  await choose(page, 'call_type_description', 'Fault');
  await choose(page, 'call_priority_description', 'High');
  await choose(page, 'call_status_description', 'Resolved');
  await field(page, 'contact_name').fill('Ann Baker');
  await field(page, 'call_description').fill('Printer jams on every page');
  await field(page, 'problem').fill('The LaserJet jams when printing labels.\nSecond line.');

  // The stopwatch runs from the page's opening: stop it, run it again for
  // two seconds of the page's clock, stop it.
  const stopwatch = page.locator('#dwClient_cb_stopwatch_0');
  await stopwatch.click();
  // Paused a little ahead: the page's clock runs on while this call is sent
  // (pausing in the past is refused), and the stopped watch does not move.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 5000));
  const readWatch = async () => Promise.all(['cc_hours', 'cc_mins', 'cc_secs'].map(async (n) => +(await field(page, n).inputValue())));
  const [h0, m0, s0] = await readWatch();
  await stopwatch.click();
  await page.clock.runFor(2300);
  await stopwatch.click();
  const [h1, m1, s1] = await readWatch();
  const callDuration = h1 * 3600 + m1 * 60 + s1;
  assert.ok(callDuration - (h0 * 3600 + m0 * 60 + s0) >= 2, `the stopwatch ran: ${[h0, m0, s0]} -> ${[h1, m1, s1]}`);
  await page.clock.runFor(1200);
  assert.deepEqual(await readWatch(), [h1, m1, s1], 'the stopped watch stands still');
  await page.clock.resume();

  // The total duration typed.
  await field(page, 'cc_total_hours').fill('1');
  await field(page, 'cc_total_mins').fill('30');
  await field(page, 'cc_total_secs').fill('15');

  // Dates in the browser's time: logged yesterday, closed an hour later.
  const logged = await browserDate(page, -24 * 60);
  const closed = await browserDate(page, -23 * 60);
  await field(page, 'date_logged').fill(logged.shown);
  await field(page, 'call_closed').check();
  await field(page, 'date_closed').fill(closed.shown);

  // The solution is mandatory: the first submit is refused in the browser.
  const before = nextCallNo();
  const address = page.url();
  alerts.length = 0;
  await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
  assert.ok(alerts.length > 0, 'a missing mandatory field is announced');
  assert.match(alerts.join('|'), /solution/i);
  assert.equal(page.url(), address, 'the refused form stays');
  assert.equal(nextCallNo(), before, 'a refused form takes no number');

  await field(page, 'solution').fill('Cleaned the rollers.');
  alerts.length = 0;
  await submit(page);
  assert.deepEqual(alerts, []);
  await screenshot(page, 'tech-after-save');
  const url = new URL(page.url());
  assert.match(url.pathname, /^\/qv(View|Edit)ACall\.asp$/i, page.url());
  const callNo = +url.searchParams.get('call_no');
  assert.equal(callNo, before + 1, 'the new call has the next number');
  assert.equal(nextCallNo(), callNo, 'the counter holds the number given');
  return { callNo, logged, closed, callDuration, allowanceText };
}

// The shared lists of the call form come from their versioned addresses:
// filled as the server draws them whole, the choice kept, a change made
// elsewhere on the next page. The lists of one customer and those the
// script rebuilds stay drawn whole.
test('technician and customer: the form\'s shared lists fill as drawn whole; a change shows next page', async () => {
  const shared = {
    TECH: ['cust_name', 'product_description', 'call_type_description', 'call_category_description',
           'call_status_description', 'call_priority_description', 'user_name'],
    CUSTOMER: ['call_type_description', 'call_category_description', 'call_status_description', 'user_name'],
  };
  for (const user of ['TECH', 'CUSTOMER']) {
    const { page, errors } = await newPage(fx);
    await logOn(fx, page, user);
    const whole = await drawnWhole(fx, page, 'qvLogACall.asp', '#dwClient_dw');
    assert.equal(await open(fx, page, 'qvLogACall.asp'), 200);
    const lists = await filledLists(page);
    const expected = whole.filter((w) => shared[user].includes(w.name.replace(/_0$/, '')));
    assert.deepEqual(lists.map((l) => l.name).sort(), expected.map((w) => w.name).sort(), user);
    assert.ok(lists.length >= (user === 'TECH' ? 7 : 2), `${user}: ${lists.length} lists`);
    for (const l of lists) {
      const drawn = whole.find((w) => w.name === l.name);
      assert.deepEqual(l.options, drawn.options, `${user} ${l.name}: the same options, order, values and texts`);
      assert.equal(l.value, drawn.value, `${user} ${l.name}: the same choice`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  }

  // A product renamed elsewhere shows on the technician's next form.
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const [{ T: name }] = sqlite(dbFile, 'SELECT description AS T FROM products WHERE product_no = 1');
  sqlite(dbFile, "UPDATE products SET description = 'Renamed <&> Printer' WHERE product_no = 1");
  try {
    assert.equal(await open(fx, page, 'qvLogACall.asp'), 200);
    const products = (await filledLists(page)).find((l) => l.name === 'product_description_0');
    assert.ok(products.options.some(([v, t]) => v === '1' && t === 'Renamed <&> Printer'), JSON.stringify(products));
  } finally {
    sqlite(dbFile, `UPDATE products SET description = '${name.replace(/'/g, "''")}' WHERE product_no = 1`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('technician: log a call with lists, stopwatch and closing checks; edit it', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const call = await logTechnicianCall(page, alerts);
  assert.notEqual(call.logged.offset, 0, 'the browser is not on UTC');

  const [row] = sqlite(dbFile, `SELECT * FROM logged_calls WHERE call_no = ${call.callNo}`);
  assert.ok(row, 'the call is stored');
  const expected = {
    CUST_NO: 1, PRODUCT_NO: 1, SERIAL_NO: 'LJ4-1001', CALL_CATEGORY: 1, SUB_CATEGORY_ID: 1,
    CALL_TYPE: 1, PRIORITY_NO: 3, STATUS_NO: 4, CUSTOMER_CONTRACT_NO: 1, CALL_CLOSED: 1, CLOSED_BY: 1,
    LOGGED_BY: 1, CONTACT_NAME: 'Ann Baker', CALL_DESCRIPTION: 'Printer jams on every page',
    PROBLEM: 'The LaserJet jams when printing labels.\nSecond line.', SOLUTION: 'Cleaned the rollers.',
    CALL_DURATION: call.callDuration, TOTAL_DURATION: 5415,
  };
  for (const [k, v] of Object.entries(expected)) assert.equal(row[k], v, k);
  assert.equal(stamp(row.DATE_LOGGED), call.logged.stored, 'date logged shifted back');
  assert.equal(stamp(row.DATE_CLOSED), call.closed.stored, 'date closed shifted back');
  assert.equal(row.DUE_DATE, null);

  // The edit page shows the dates in the browser's time again; a save that
  // leaves them alone stores them unchanged.
  assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${call.callNo}`), 200);
  await field(page, 'call_description').waitFor();
  await screenshot(page, 'tech-edit-call');
  await checkLayout(page);
  assert.equal(await field(page, 'date_logged').inputValue(), call.logged.shown);
  assert.equal(await field(page, 'date_closed').inputValue(), call.closed.shown);
  assert.equal(await field(page, 'serial_no').inputValue(), 'LJ4-1001');
  // The call's contract is chosen, with what is left of it.
  assert.equal(await field(page, 'contract_description').inputValue(), '1');
  assert.match(await message(page, 'allowance_message'), /remaining under this contract/);
  // The customer of a logged call is fixed: shown by name, not offered.
  assert.equal(await field(page, 'cust_name').count(), 0);
  assert.equal((await page.textContent('#dwClient_cust_name_0')).trim(), 'Harbour Bakery Ltd');
  await field(page, 'call_description').fill('Printer jams on label stock');
  await field(page, 'cc_total_mins').fill('45');
  alerts.length = 0;
  await submit(page);
  assert.deepEqual(alerts, []);
  const [edited] = sqlite(dbFile, `SELECT * FROM logged_calls WHERE call_no = ${call.callNo}`);
  assert.equal(edited.CALL_DESCRIPTION, 'Printer jams on label stock');
  assert.equal(edited.TOTAL_DURATION, 3600 + 45 * 60 + 15);
  assert.equal(edited.CALL_DURATION, call.callDuration);
  assert.equal(stamp(edited.DATE_LOGGED), call.logged.stored, 'an untouched date is not shifted again');
  assert.equal(stamp(edited.DATE_CLOSED), call.closed.stored);
  assert.equal(edited.SERIAL_NO, 'LJ4-1001');
  assert.equal(nextCallNo(), call.callNo, 'an edit takes no number');
  assert.deepEqual(errors, []);
  await page.close();
});

// Picking customers on a new call: each brings his own serial numbers,
// contracts and warning from the host; a customer without contracts is
// warned and the call is logged without one.
test('technician: another customer\'s lists, the default contract and the warnings', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  assert.equal(await open(fx, page, 'qvLogACall.asp'), 200);
  await field(page, 'cust_name').waitFor();
  // No customer yet: nothing of anybody's.
  assert.deepEqual(await options(page, 'serial_no'), ['(None)']);
  assert.deepEqual(await options(page, 'contract_description'), ['(None)']);
  // The page carries no customer's rows but the lists it shows.
  const html = await page.content();
  for (const other of ['PB-2001', 'RT-3001', 'Pay As You Go']) assert.ok(!html.includes(other), other);

  await choose(page, 'cust_name', 'Northfield Engineering');
  await optionsBecome(page, 'contract_description', ['(None)', 'Silver Support']);
  assert.equal(await field(page, 'contract_description').inputValue(), '', 'no contract is chosen for the user');
  await messageBecomes(page, 'warn_message', '');
  await choose(page, 'product_description', 'ProBook 15 Laptop');
  await optionsBecome(page, 'serial_no', ['(None)', 'PB-2001', 'PB-2002']);
  await optionsBecome(page, 'contract_description', ['(None)']);
  await messageBecomes(page, 'warn_message', 'This customer has no contract for this product.');
  await choose(page, 'product_description', 'LaserJet 400 Printer');
  await optionsBecome(page, 'contract_description', ['(None)', 'Silver Support']);
  await messageBecomes(page, 'warn_message', '');
  await choose(page, 'contract_description', 'Silver Support');
  await messageBecomes(page, 'allowance_message', 'There is 35 hours and 30 minutes remaining under this contract');

  // A warned customer without any contract; his serial number of the product.
  await choose(page, 'cust_name', 'Lighthouse Cafe');
  await optionsBecome(page, 'serial_no', ['(None)', 'LJ4-5001']);
  await optionsBecome(page, 'contract_description', ['(None)']);
  await messageBecomes(page, 'warn_message', 'This customer has no contract.');
  await messageBecomes(page, 'allowance_message', '');
  await choose(page, 'serial_no', 'LJ4-5001');
  await choose(page, 'contract_description', '(None)');
  await screenshot(page, 'tech-customer-without-contracts');

  // Back to no customer: the lists empty again, nothing asked.
  await choose(page, 'cust_name', '(Please Select)');
  await optionsBecome(page, 'serial_no', ['(None)']);
  await optionsBecome(page, 'contract_description', ['(None)']);
  await messageBecomes(page, 'warn_message', '');
  await choose(page, 'cust_name', 'Lighthouse Cafe');
  await optionsBecome(page, 'serial_no', ['(None)', 'LJ4-5001']);
  await choose(page, 'serial_no', 'LJ4-5001');

  await field(page, 'call_description').fill('Till printer offline');
  await field(page, 'problem').fill('The receipt printer stopped.');
  const before = nextCallNo();
  alerts.length = 0;
  await submit(page);
  assert.deepEqual(alerts, []);
  assert.equal(nextCallNo(), before + 1, page.url());
  const [row] = sqlite(dbFile, `SELECT * FROM logged_calls WHERE call_no = ${before + 1}`);
  assert.equal(row.CUST_NO, 5);
  assert.equal(row.PRODUCT_NO, 1);
  assert.equal(row.SERIAL_NO, 'LJ4-5001');
  assert.equal(row.CUSTOMER_CONTRACT_NO, null);

  // A customer the form does not offer is not answered.
  for (const cust of ['4', '99', 'abc']) {
    const res = await page.request.get(`${base}/qvCallCustomerLists.asp?cust_no=${cust}`);
    assert.equal(res.status(), 403, cust);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// Leaving the form by a tab asks first only when the user changed the call:
// the page's own set-up at load is no change.
test('technician: a tab asks before leaving only after a change', async () => {
  const call = sqlite(dbFile, 'SELECT call_no AS CALL_NO FROM logged_calls WHERE call_closed = 0 ORDER BY call_no')[0].CALL_NO;
  const page = await context.newPage();
  const errors = [], dialogs = [];
  watchErrors(page, errors);
  await logOn(fx, page, 'TECH');
  // The chrome's menu layer lies over the tab row, so the tab's own click
  // handler is run as a click on it would run it.
  const tab = () => page.locator('td.qvTabs', { hasText: 'Additional Calls' });
  const leave = () => tab().dispatchEvent('click');

  assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${call}`), 200);
  await field(page, 'call_description').waitFor();
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), leave()]);
  assert.deepEqual(dialogs, [], 'an unchanged call leaves without a question');
  assert.match(new URL(page.url()).pathname, /^\/qvListAdditionalCalls\.asp$/i, page.url());

  assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${call}`), 200);
  await field(page, 'call_description').fill('Changed, not saved');
  await field(page, 'problem').focus();
  const asked = page.waitForEvent('dialog');
  await leave();
  assert.match((await asked).message(), /Changes have been detected/);
  assert.match(new URL(page.url()).pathname, /^\/qvEditACall\.asp$/i, 'a declined question keeps the form');
  assert.deepEqual(errors, []);
  await page.close();
});

test('customer: log a call with the customer view only; another customer\'s call is not found', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'CUSTOMER');
  assert.equal(await open(fx, page, 'qvLogACall.asp'), 200);
  await field(page, 'call_description').waitFor();
  await screenshot(page, 'customer-new-call');
  await checkLayout(page);
  const box = await page.locator('#dwClient_dw').boundingBox();
  assert.ok(box.width <= 1280, `the customer form fits the page (${box.width} px wide)`);
  // The technician's fields are not on the customer's form; the hidden
  // assigned user (customer view) is not either.
  for (const name of ['cust_name', 'serial_no', 'contract_description', 'cc_hours', 'call_priority_description', 'solution'])
    assert.equal(await field(page, name).count(), 0, `${name} is not offered to a customer`);
  assert.equal(await field(page, 'user_name').isVisible().catch(() => false), false);
  // A customer's product list holds only that customer's products.
  const products = await options(page, 'product_description');
  assert.ok(products.includes('LaserJet 400 Printer'), products.join('|'));
  assert.ok(!products.includes('ProBook 15 Laptop'), products.join('|'));

  const before = nextCallNo();
  await choose(page, 'call_type_description', 'Question');
  await choose(page, 'call_category_description', 'Software');
  await choose(page, 'product_description', 'Ledger Accounts Suite');
  // The description left empty: the server refuses the call and shows the
  // form again as typed, the refusal at its head; then the call is logged.
  const problem = 'Year end: "closing" the ledger <safely> & quickly';
  await field(page, 'problem').fill(problem);
  alerts.length = 0;
  await submit(page);
  assert.equal(new URL(page.url()).pathname, '/qvLogACall.asp');
  assert.equal(await page.locator('#hd_refusal').innerText(), "Please enter a value for 'Call Description'");
  assert.equal(await field(page, 'problem').inputValue(), problem, 'the problem as typed');
  assert.equal(await page.locator('safely').count(), 0, 'the typed text is no markup');
  assert.equal(nextCallNo(), before, 'nothing logged');
  await field(page, 'call_description').fill('How do I close the year?');
  await submit(page);
  assert.deepEqual(alerts, []);
  const url = new URL(page.url());
  const callNo = +url.searchParams.get('call_no');
  assert.equal(callNo, before + 1, page.url());
  assert.equal(nextCallNo(), callNo);
  const [row] = sqlite(dbFile, `SELECT * FROM logged_calls WHERE call_no = ${callNo}`);
  const expected = {
    CUST_NO: 1, LOGGED_BY: 3, CALL_TYPE: 2, CALL_CATEGORY: 2, PRODUCT_NO: 3, SERIAL_NO: null,
    CALL_DESCRIPTION: 'How do I close the year?', PROBLEM: 'Year end: "closing" the ledger <safely> & quickly',
    CALL_CLOSED: 0,
  };
  for (const [k, v] of Object.entries(expected)) assert.equal(row[k], v, k);

  // Another customer's call, open or closed, is answered as a missing one.
  const foreign = sqlite(dbFile, 'SELECT call_no AS CALL_NO FROM logged_calls WHERE cust_no <> 1 ORDER BY call_no');
  assert.ok(foreign.length > 0);
  for (const address of [`qvEditACall.asp?call_no=${foreign[0].CALL_NO}`,
                         `qvEditACall.asp?call_no=${foreign.at(-1).CALL_NO}`,
                         'qvEditACall.asp?call_no=999999', 'qvEditACall.asp?call_no=abc']) {
    assert.equal(await open(fx, page, address), 200, address);
    assert.ok((await page.textContent('body')).includes(CALL_NOT_FOUND), address);
    assert.equal(await field(page, 'call_description').count(), 0, address);
  }
  await screenshot(page, 'customer-call-not-found');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the call router sends each user to the page for the call', async () => {
  const open0 = sqlite(dbFile, 'SELECT call_no AS CALL_NO FROM logged_calls WHERE call_closed = 0 AND cust_no = 1 ORDER BY call_no')[0].CALL_NO;
  const closed = sqlite(dbFile, 'SELECT call_no AS CALL_NO FROM logged_calls WHERE call_closed = 1 AND cust_no = 1 ORDER BY call_no')[0].CALL_NO;
  const cases = [
    { user: 'TECH', call: open0, page: /^\/qvEditACall\.asp$/i },
    { user: 'TECH', call: closed, page: /^\/qvViewACall\.asp$/i },
    { user: 'CUSTOMER', call: open0, page: /^\/qvViewACall\.asp$/i },
    { user: 'TECH', call: 'abc', notFound: true },
    { user: 'TECH', call: '-5', notFound: true },
    { user: 'CUSTOMER', call: '', notFound: true },
  ];
  const { page, errors } = await newPage(fx);
  let user = '';
  for (const c of cases) {
    if (c.user !== user) { await logOn(fx, page, c.user); user = c.user; }
    const status = await open(fx, page, `qvCheckCall.asp?call_no=${encodeURIComponent(c.call)}`);
    const where = new URL(page.url());
    if (c.notFound) {
      assert.equal(status, 200, `${c.user} ${c.call}`);
      assert.ok((await page.textContent('body')).includes(CALL_NOT_FOUND), `${c.user} ${c.call}`);
      continue;
    }
    assert.match(where.pathname, c.page, `${c.user} ${c.call}`);
    assert.equal(where.searchParams.get('call_no'), String(c.call));
    // The view page may not be installed yet: then the host says so plainly.
    if (/view/i.test(where.pathname)) assert.ok(status === 200 || status === 404, `${status}`);
    else {
      assert.equal(status, 200);
      assert.equal(await field(page, 'call_no').count() + await field(page, 'call_description').count() > 0, true);
    }
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('two technicians save one call: the second is refused and the first edit stays', async () => {
  const callNo = sqlite(dbFile, 'SELECT MIN(call_no) AS n FROM logged_calls WHERE call_closed = 0')[0].n;
  const other = await openBrowser(fx, 'profile-support');
  try {
    const terry = await newPage(fx);
    const sam = await other.newPage();
    await logOn(fx, terry.page, 'TECH');
    await logOn(fx, sam, 'SUPPORT');
    for (const page of [terry.page, sam]) {
      assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${callNo}`), 200);
      await field(page, 'call_description').waitFor();
    }
    await field(terry.page, 'call_description').fill('Edited by Terry');
    await submit(terry.page);
    assert.equal(await field(terry.page, 'call_description').inputValue(), 'Edited by Terry');
    await field(sam, 'call_description').fill('Edited by Sam');
    await submit(sam);
    assert.match(await sam.textContent('body'),
                 /Unable to update this record as another user has already modified it\./);
    assert.equal(sqlite(dbFile, `SELECT call_description AS d FROM logged_calls WHERE call_no = ${callNo}`)[0].d,
                 'Edited by Terry');
    // Sam opens the call again and saves over what Terry saved.
    assert.equal(await open(fx, sam, `qvEditACall.asp?call_no=${callNo}`), 200);
    await field(sam, 'call_description').fill('Edited by Sam');
    await submit(sam);
    assert.equal(sqlite(dbFile, `SELECT call_description AS d FROM logged_calls WHERE call_no = ${callNo}`)[0].d,
                 'Edited by Sam');
    assert.deepEqual(terry.errors, []);
    await terry.page.close();
  } finally {
    await other.close();
  }
});

// Every duration format, in one browser session: a new call is logged with
// its call and total durations typed in what the form draws (the plain
// boxes in the standard format, in any letter case; else hours, minutes and
// seconds), then opened, saved untouched and saved with other durations
// typed. The stored numbers are read from the database.
test('technician: every duration format on the call page', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const durations = (n) =>
    sqlite(dbFile, `SELECT call_duration AS c, total_duration AS t FROM logged_calls WHERE call_no = ${n}`)[0];
  const PARTS = { call_duration: ['cc_hours', 'cc_mins', 'cc_secs'],
                  total_duration: ['cc_total_hours', 'cc_total_mins', 'cc_total_secs'] };
  async function typeDuration(column, seconds, standard) {
    const [h, m, s] = PARTS[column];
    if (standard) {
      assert.equal(await field(page, h).count(), 0, `${h} is not drawn`);
      await field(page, column).fill(String(seconds));
      return;
    }
    assert.equal(await field(page, column).count(), 0, `${column} is not drawn`);
    const p = (n) => String(n).padStart(2, '0');
    await field(page, h).fill(p(Math.floor(seconds / 3600)));
    await field(page, m).fill(p(Math.floor(seconds % 3600 / 60)));
    await field(page, s).fill(p(seconds % 60));
  }
  async function shownDuration(column, standard) {
    if (standard) return Number((await field(page, column).inputValue()).replace(/,/g, ''));
    const [h, m, s] = await Promise.all(PARTS[column].map(async (n) => Number(await field(page, n).inputValue())));
    return h * 3600 + m * 60 + s;
  }

  for (const format of DURATION_FORMATS) {
    const what = `format ${format.name}`;
    setDurationFormat(dbFile, format);
    assert.equal(await open(fx, page, 'qvLogACall.asp'), 200, what);
    await field(page, 'cust_name').waitFor();
    const stopwatch = page.locator('#dwClient_cb_stopwatch_0');
    if (format.standard) {
      assert.equal(await stopwatch.count(), 0, `${what}: no stopwatch`);
    } else {
      // The watch runs from the page's opening: stopped before typing.
      await page.waitForFunction(() => Number(document.querySelector('[name=cc_secs_0]').value) > 0);
      await stopwatch.click();
    }
    await choose(page, 'cust_name', 'Harbour Bakery Ltd');
    await field(page, 'call_description').fill(`Logged in ${format.name}`);
    await field(page, 'problem').fill('Durations');
    await typeDuration('call_duration', 120, format.standard);
    await typeDuration('total_duration', 150, format.standard);
    await submitAndWait(page, alerts);
    assert.deepEqual(alerts, [], what);
    const callNo = +new URL(page.url()).searchParams.get('call_no');
    assert.equal(callNo, nextCallNo(), `${what}: ${page.url()}`);
    assert.deepEqual(durations(callNo), { c: 120, t: 150 }, `${what}: the durations as typed`);

    const edit = `qvEditACall.asp?call_no=${callNo}`;
    assert.equal(await open(fx, page, edit), 200, what);
    await field(page, 'call_description').waitFor();
    assert.equal(await shownDuration('call_duration', format.standard), 120, `${what}: shown`);
    assert.equal(await shownDuration('total_duration', format.standard), 150, `${what}: shown`);
    await field(page, 'call_description').fill(`Edited in ${format.name}`);
    await submitAndWait(page, alerts);
    assert.deepEqual(durations(callNo), { c: 120, t: 150 }, `${what}: untouched`);
    assert.equal(await open(fx, page, edit), 200, what);
    await field(page, 'call_description').waitFor();
    await typeDuration('call_duration', 300, format.standard);
    await typeDuration('total_duration', 400, format.standard);
    await submitAndWait(page, alerts);
    assert.deepEqual(durations(callNo), { c: 300, t: 400 }, `${what}: typed again`);
  }
  setDurationFormat(dbFile, DURATION_FORMATS[0]);
  assert.deepEqual(errors, []);
  await page.close();
});

// A save the server refuses (the solution made mandatory while the form was
// open) shows the new call as posted: the customer's serial number and
// contract chosen, the assignee chosen over the default and the stopwatch
// stopped at the duration typed. With the solution given and the choices
// untouched, the call stores what was chosen.
test('technician: a refused new call keeps every choice and the stopped watch', async () => {
  setDurationFormat(dbFile, DURATION_FORMATS[0]);
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  // The page's timers run on a clock the test moves (for the stopwatch).
  await page.clock.install();
  assert.equal(await open(fx, page, 'qvLogACall.asp'), 200);
  await field(page, 'cust_name').waitFor();
  await choose(page, 'cust_name', 'Harbour Bakery Ltd');
  await choose(page, 'product_description', 'LaserJet 400 Printer');
  await optionsBecome(page, 'serial_no', ['(None)', 'LJ4-1001']);
  await optionsBecome(page, 'contract_description', ['(None)', 'Gold Support']);
  await choose(page, 'serial_no', 'LJ4-1001');
  await choose(page, 'contract_description', 'Gold Support');
  await choose(page, 'user_name', '(Not Assigned)');
  await field(page, 'call_description').fill('Refused once');
  await field(page, 'problem').fill('Jams on labels');
  await page.locator('#dwClient_cb_stopwatch_0').click();
  await field(page, 'cc_hours').fill('01');
  await field(page, 'cc_mins').fill('02');
  await field(page, 'cc_secs').fill('03');
  const names = ['cust_name', 'product_description', 'serial_no', 'contract_description', 'user_name'];
  const chosen = {};
  for (const name of names) chosen[name] = await field(page, name).inputValue();
  const parts = () => Promise.all(['cc_hours', 'cc_mins', 'cc_secs'].map(async (n) => +(await field(page, n).inputValue())));

  const before = nextCallNo();
  const [{ M: mandatory }] = sqlite(dbFile, 'SELECT mandatory AS M FROM sysparams');
  const padded = (mandatory || '').padEnd(14, '0');
  sqlite(dbFile, `UPDATE sysparams SET mandatory = '${padded.slice(0, 6)}2${padded.slice(7)}'`);
  try {
    await submitAndWait(page, alerts);
    assert.equal(await page.locator('#hd_refusal').innerText(), "Please enter a value for 'Solution'");
    assert.equal(nextCallNo(), before, 'nothing stored');
    // The customer's lists as they stand once the page has settled.
    await optionsBecome(page, 'serial_no', ['(None)', 'LJ4-1001']);
    await optionsBecome(page, 'contract_description', ['(None)', 'Gold Support']);
    for (const name of names) assert.equal(await field(page, name).inputValue(), chosen[name], name);
    assert.deepEqual(await parts(), [1, 2, 3], 'the duration typed');
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 5000));
    await page.clock.runFor(3000);
    assert.deepEqual(await parts(), [1, 2, 3], 'the watch stays stopped');
    await page.clock.resume();
    await field(page, 'solution').fill('Cleaned the rollers.');
    await submitAndWait(page, alerts);
  } finally {
    sqlite(dbFile, `UPDATE sysparams SET mandatory = ${mandatory === null ? 'NULL' : `'${mandatory}'`}`);
  }
  assert.equal(await page.locator('#hd_refusal').count(), 0);
  const callNo = nextCallNo();
  assert.equal(callNo, before + 1);
  const [row] = sqlite(dbFile, 'SELECT cust_no, product_no, serial_no, customer_contract_no, assigned_to, ' +
                               `call_duration, solution FROM logged_calls WHERE call_no = ${callNo}`);
  assert.deepEqual(row, { CUST_NO: 1, PRODUCT_NO: 1, SERIAL_NO: 'LJ4-1001', CUSTOMER_CONTRACT_NO: 1, ASSIGNED_TO: null,
                          CALL_DURATION: 3723, SOLUTION: 'Cleaned the rollers.' });
  assert.deepEqual(alerts, []);
  assert.deepEqual(errors, []);
  await page.close();
});

// A date and time of the host's clock (the test's own machine) as the
// database stores it, whole minutes: "yyyy-mm-dd hh:mm:00".
function storedAt(date) {
  const p = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())} ${p(date.getHours())}:` +
         `${p(date.getMinutes())}:00`;
}
const DAY = 24 * 3600 * 1000;

// Old calls whose stored Date Logged breaks today's rules: one a day after
// its first further call, one stored tomorrow (a clock put back). Each is
// edited, then closed with the check box's stamp, its date untouched; the
// date stays as stored.
test('technician: old calls edit and close with their Date Logged untouched (both databases)', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const [a, b] = fx.sql('SELECT call_no AS n FROM logged_calls WHERE call_closed = 0 AND call_no IN ' +
                        '(SELECT call_no FROM additional_calls) ORDER BY call_no').map((r) => r.N);
  const [{ F: first }] = fx.sql(`SELECT MIN(date_logged) AS f FROM additional_calls WHERE call_no = ${a}`);
  const [y, mo, d, h, mi] = stamp(first).split(/[- :]/).map(Number);
  const old = [[a, storedAt(new Date(new Date(y, mo - 1, d, h, mi).getTime() + DAY))],
               [b, storedAt(new Date(Date.now() + DAY))]];
  for (const [call, logged] of old) {
    fx.sql(`UPDATE logged_calls SET date_logged = '${logged}' WHERE call_no = ${call}`);
    assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${call}`), 200);
    await field(page, 'call_description').waitFor();
    await field(page, 'call_description').fill(`Call ${call}, its date as stored`);
    await submitAndWait(page, alerts);
    assert.equal(await page.locator('#hd_refusal').count(), 0, `call ${call}: edited`);
    await field(page, 'call_closed').check();
    await field(page, 'solution').fill('Closed as it stands');
    await submitAndWait(page, alerts);
    assert.equal(await page.locator('#hd_refusal').count(), 0, `call ${call}: closed`);
    const [row] = fx.sql(`SELECT call_description, call_closed, date_logged, date_closed FROM logged_calls
                          WHERE call_no = ${call}`);
    assert.equal(row.CALL_DESCRIPTION, `Call ${call}, its date as stored`);
    assert.equal(row.CALL_CLOSED, 1);
    assert.equal(stamp(row.DATE_LOGGED), logged, `call ${call}: the date as stored`);
    assert.ok(row.DATE_CLOSED, `call ${call}: closed now`);
  }
  assert.deepEqual(alerts, []);
  assert.deepEqual(errors, []);
  await page.close();
});

// A text of blanks is no entry: the technician's page refuses it, and the
// save refuses a customer's (whose page checks nothing). A none chosen
// (the sub-category of a call, the contract of a new one) comes back after
// a refused save (the solution made mandatory while the form was open)
// with its text, as the serial number beside it does, and the call then
// saves with none.
test('technician and customer: blanks are no entry; a none chosen keeps its text after a refused save (both databases)', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const shown = (name) => page.$eval(`[name=${name}_0]`, (s) => [s.value, s.selectedIndex < 0 ? null : s.options[s.selectedIndex].text]);
  const [{ M: mandatory }] = fx.sql('SELECT mandatory AS m FROM sysparams');
  const padded = (mandatory || '').padEnd(14, '0');
  // The solution made mandatory while a form is open: its save is refused
  // by the server, not by the page.
  const needSolution = (on) => fx.sql(`UPDATE sysparams SET mandatory = ${on ? `'${padded.slice(0, 6)}2${padded.slice(7)}'`
                                                                        : mandatory === null ? 'NULL' : `'${mandatory}'`}`);
  async function refusedInPage(text) {
    alerts.length = 0;
    const address = page.url();
    await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
    assert.deepEqual(alerts, [text]);
    assert.equal(page.url(), address, 'the refused form stays');
  }
  try {
    assert.equal(await open(fx, page, 'qvLogACall.asp'), 200);
    await field(page, 'cust_name').waitFor();
    await choose(page, 'cust_name', 'Harbour Bakery Ltd');
    await choose(page, 'product_description', 'LaserJet 400 Printer');
    await optionsBecome(page, 'contract_description', ['(None)', 'Gold Support']);
    await choose(page, 'contract_description', 'Gold Support');
    await choose(page, 'contract_description', '(None)');
    await choose(page, 'call_category_description', 'Hardware');
    await field(page, 'call_description').fill('   ');
    await field(page, 'problem').fill('Jams on labels');
    await refusedInPage("Please enter a value for 'Call Description'");
    await field(page, 'call_description').fill('Printer jams');
    const before = nextCallNo();
    needSolution(true);
    await submitAndWait(page, alerts);
    assert.equal(await page.locator('#hd_refusal').innerText(), "Please enter a value for 'Solution'");
    await optionsBecome(page, 'contract_description', ['(None)', 'Gold Support']);
    for (const name of ['contract_description', 'sub_category_description', 'serial_no'])
      assert.deepEqual(await shown(name), ['', '(None)'], name);
    await field(page, 'solution').fill('Cleared');
    await submitAndWait(page, alerts);
    needSolution(false);
    assert.equal(nextCallNo(), before + 1, 'logged once');
    const [call] = fx.sql(`SELECT call_description, customer_contract_no, sub_category_id FROM logged_calls
                           WHERE call_no = ${before + 1}`);
    assert.deepEqual(call, { CALL_DESCRIPTION: 'Printer jams', CUSTOMER_CONTRACT_NO: null, SUB_CATEGORY_ID: null });

    const [{ N: edited }] = fx.sql('SELECT MIN(call_no) AS n FROM logged_calls WHERE call_closed = 0 AND cust_no = 1 ' +
                                   'AND sub_category_id IS NOT NULL');
    assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${edited}`), 200);
    await field(page, 'call_description').waitFor();
    needSolution(true);
    await choose(page, 'sub_category_description', '(None)');
    await field(page, 'problem').fill(' \t \n');
    await refusedInPage("Please enter a value for 'Problem'");
    await field(page, 'problem').fill('Still jams');
    await submitAndWait(page, alerts);
    assert.equal(await page.locator('#hd_refusal').innerText(), "Please enter a value for 'Solution'");
    assert.deepEqual(await shown('sub_category_description'), ['', '(None)']);
    await field(page, 'solution').fill('Cleared');
    await submitAndWait(page, alerts);
    assert.equal(await page.locator('#hd_refusal').count(), 0);
    assert.deepEqual(fx.sql(`SELECT problem, sub_category_id FROM logged_calls WHERE call_no = ${edited}`),
                     [{ PROBLEM: 'Still jams', SUB_CATEGORY_ID: null }]);
  } finally {
    needSolution(false);
  }

  // The customer's own call: his description of blanks is refused by the save.
  await logOn(fx, page, 'CUSTOMER');
  const [{ N: own, D: description }] = fx.sql('SELECT call_no AS n, call_description AS d FROM logged_calls ' +
    'WHERE cust_no = 1 AND call_closed = 0 ORDER BY call_no DESC');
  assert.equal(await open(fx, page, `qvEditACall.asp?call_no=${own}`), 200);
  await field(page, 'call_description').fill('   ');
  await submitAndWait(page, alerts);
  assert.equal(await page.locator('#hd_refusal').innerText(), "Please enter a value for 'Call Description'");
  assert.equal(fx.sql(`SELECT call_description AS d FROM logged_calls WHERE call_no = ${own}`)[0].D, description);
  assert.deepEqual(errors, []);
  await page.close();
});
