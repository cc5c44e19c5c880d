// The call lists, the search panel, a call's details and its further calls
// in headless Chromium on a fresh demo install with 45 calls: a technician
// searches and pages through them, opens a call and its further calls by
// the tab strip, clicked as a person clicks; a customer's lists hold only
// his customer's calls as his settings allow; a new call ends on its
// confirmation. What each list must show is read from the install's database.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startHelpdesk, stopHelpdesk, newPage, logOn, open, sqlite, openBrowser, filledLists, watchErrors,
         drawnWhole }
  from './helpdesk_fixture.mjs';

let fx, base, context, passwords, dbFile;
const shots = process.env.HD_SCREENSHOTS || '';

const numbers = (query) => fx.sql(query).map((r) => r.N);
const newestFirst = (where) =>
  numbers(`SELECT call_no AS N FROM logged_calls WHERE ${where} ORDER BY date_logged DESC, call_no DESC`);

// A time of the host's clock (the test's own machine) as the database
// stores it: "yyyy-mm-dd hh:mm:ss".
function storedAt(d) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:` +
         `${p(d.getSeconds())}`;
}

before(async () => {
  fx = await startHelpdesk({
    prefix: 'hd-calllists-',
    browserOptions: { viewport: { width: 1280, height: 1000 } },
    afterInstall: (dir, sql) => {
      dbFile = path.join(dir, 'helpdesk.db');
      // Fifteen more calls (45 in all) of the second customer, a day apart
      // from 120 days back at 10:00, every third one closed.
      const now = new Date();
      const rows = [];
      for (let i = 31; i <= 45; ++i) {
        const logged = storedAt(new Date(now.getFullYear(), now.getMonth(), now.getDate() - (120 - i), 10));
        const closed = i % 3 === 0;
        rows.push(`(${i}, 1, '${logged}', 2, ${2 + i % 2}, 'Extra call ${i}', 'Dan North', 'Problem ${i}', ` +
                  `${closed ? 1 : 0}, ${closed ? `'${storedAt(now)}'` : 'NULL'}, ${closed ? 5 : 2}, 1, 1, 2, 0, 0, 0, ` +
                  `0, 0, '${storedAt(now)}', 1)`);
      }
      sql(`INSERT INTO logged_calls (call_no, logged_by, date_logged, cust_no, product_no, call_description,
                                     contact_name, problem, call_closed, date_closed, status_no, call_type,
                                     call_category, priority_no, web_call, publish_to_web, out_of_hours,
                                     call_duration, total_duration, date_modified, user_modified)
           VALUES ${rows.join(', ')}`);
      sql("UPDATE next_id SET next_id = 45 WHERE table_name = 'logged_calls'");
    },
  });
  ({ base, context, passwords } = fx);
});

after(() => stopHelpdesk(fx));

// The call numbers the list shows, top to bottom.
const shown = (page) => page.$$eval('[id^=dwClient_call_no_]',
  (els) => els.filter((e) => /^dwClient_call_no_\d+$/.test(e.id)).map((e) => Number(e.textContent.trim())));

// Clicks and waits for the page it leads to.
async function clickAway(page, selector) {
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click(selector)]);
}

// A tab is clicked where a person clicks it: nothing lies over it.
async function clickTab(page, label) {
  const tab = page.locator('td.qvTabs', { hasText: label });
  const onTop = await tab.evaluate((td) => {
    const r = td.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return td === hit || td.contains(hit);
  });
  assert.ok(onTop, `the ${label} tab is the element under the pointer`);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), tab.click()]);
}

async function search(page, range, fill) {
  await page.check(`input[name=range_option_0][value="${range}"]`);
  if (fill) await fill();
  await clickAway(page, '#dwSearch_cb_go_0');
}

test('technician: the panel\'s lists fill its drop-downs as before, once a version, gzipped or not', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  const address = 'qvViewAllCalls.asp?range=1&customer=2';
  const whole = await drawnWhole(fx, page, address, '#dwSearch_dw');
  const res = await page.goto(`${base}/${address}`, { waitUntil: 'load' });
  assert.equal(res.headers()['content-encoding'], 'gzip');
  const lists = await filledLists(page);
  assert.equal(lists.length, 7);
  for (const l of lists) {
    const drawn = whole.find((w) => w.name === l.name);
    assert.ok(drawn, l.name);
    assert.deepEqual(l.options, drawn.options, `${l.name}: the same options, order, values and texts`);
    assert.equal(l.value, drawn.value, `${l.name}: the same choice`);
  }
  assert.equal(lists.find((l) => l.name === 'customer_no_0').value, '2');

  // The next page takes every list from the browser's cache.
  await open(fx, page, 'qvViewOpenCalls.asp');
  await filledLists(page);
  const fetched = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => /qvSearchLists/.test(e.name)).map((e) => e.transferSize));
  assert.ok(fetched.length >= 7 && fetched.every((size) => size === 0), `from the cache: ${fetched}`);

  // A change made elsewhere shows on the next page.
  const [{ T: name }] = sqlite(dbFile, 'SELECT cust_name AS T FROM customers WHERE cust_no = 1');
  execFileSync('sqlite3', [dbFile, "UPDATE customers SET cust_name = 'Renamed <&> Ltd' WHERE cust_no = 1"]);
  try {
    await open(fx, page, 'qvViewAllCalls.asp');
    const renamed = (await filledLists(page)).find((l) => l.name === 'customer_no_0');
    assert.ok(renamed.options.some(([v, t]) => v === '1' && t === 'Renamed <&> Ltd'), JSON.stringify(renamed));
  } finally {
    execFileSync('sqlite3', [dbFile, `UPDATE customers SET cust_name = '${name.replace(/'/g, "''")}' WHERE cust_no = 1`]);
  }
  assert.deepEqual(errors, []);
  await page.close();

  // A browser that takes no compressed answers gets the same.
  const plain = await openBrowser(fx, 'profile-plain', { extraHTTPHeaders: { 'Accept-Encoding': 'identity' } });
  try {
    const other = await plain.newPage();
    const otherErrors = [];
    watchErrors(other, otherErrors);
    await logOn({ ...fx }, other, 'TECH');
    const r = await other.goto(`${base}/${address}`, { waitUntil: 'load' });
    assert.equal(r.headers()['content-encoding'], undefined);
    const again = await filledLists(other);
    for (const l of again) assert.deepEqual(l.options, whole.find((w) => w.name === l.name).options, l.name);
    assert.deepEqual(otherErrors, []);
  } finally {
    await plain.close();
  }
});

// The lists are kept by the browser for a year under their addresses: a
// log-off drops them, so the next user of the browser cannot read them.
test('technician: log-off drops the lists the browser keeps', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  await open(fx, page, 'qvViewAllCalls.asp');
  await filledLists(page);
  const addresses = await page.evaluate(() => performance.getEntriesByType('resource')
    .map((e) => e.name).filter((n) => /qvSearchLists/.test(n)));
  assert.ok(addresses.length >= 7, `${addresses}`);
  const cached = (p) => p.evaluate(async (urls) => {
    let kept = 0;
    for (const u of urls) {
      try {
        if ((await fetch(u, { cache: 'only-if-cached', mode: 'same-origin' })).ok) ++kept;
      } catch { /* not in the cache */ }
    }
    return kept;
  }, addresses);
  assert.equal(await cached(page), addresses.length, 'kept while logged on');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#LogOff')]);
  await page.locator('[name=sle_username]').waitFor();
  assert.equal(await cached(page), 0, 'none left after the log-off');
  assert.deepEqual(errors, []);
  await page.close();
});

// A list page holds two client objects (the panel and the list): both run
// on the one runtime script, which the next page takes from the cache.
test('technician: the client runtime is one script, fetched once', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  await open(fx, page, 'qvViewAllCalls.asp');
  const html = await page.content();
  const named = [...html.matchAll(/<script src="(\/dwruntime\.[0-9a-f]{16}\.js)"><\/script>/g)].map((m) => m[1]);
  assert.equal(named.length, 2, 'each fragment names it');
  assert.equal(new Set(named).size, 1);
  assert.ok(!html.includes('if (window.DW_Runtime) return;'), 'no copy of its text in the page');
  assert.deepEqual(await page.evaluate(() => [typeof dwSearch.GetRow, typeof dwClient.GetRow]),
                   ['function', 'function']);
  const runtimeEntries = () => page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => /\/dwruntime\./.test(e.name)).map((e) => e.transferSize));
  assert.ok((await runtimeEntries()).length >= 1, 'the page loaded it');

  await open(fx, page, 'qvViewOpenCalls.asp');
  const again = await runtimeEntries();
  assert.ok(again.length >= 1 && again.every((size) => size === 0), `from the cache: ${again}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('technician: searches and pages through 45 calls', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  assert.equal(await open(fx, page, 'qvViewAllCalls.asp'), 200);
  const all = newestFirst('1 = 1');
  assert.equal(all.length, 45);
  assert.deepEqual(await shown(page), all.slice(0, 20));
  assert.match(await page.textContent('#dwSearch_dw'), /Total Calls : \s*45/);
  // Next and Prior of the page below the list.
  await clickAway(page, '#cb_next');
  assert.deepEqual(await shown(page), all.slice(20, 40));
  await clickAway(page, '#cb_next');
  assert.deepEqual(await shown(page), all.slice(40));
  assert.match(await page.textContent('body'), /Page 3 \/ 3/);
  await clickAway(page, '#cb_prior');
  assert.deepEqual(await shown(page), all.slice(20, 40));

  // GO sends every key in the list page's order; the ends a range does not
  // use go empty, never as "undefined".
  await search(page, 1);
  const keys = new URL(page.url()).searchParams;
  assert.deepEqual([...keys.keys()], ['range', 'datefrom', 'dateto', 'Callfrom', 'Callto', 'loggedby',
                                      'account_manager', 'customer', 'customer_group', 'product', 'assignedto',
                                      'callstatus']);
  for (const key of ['datefrom', 'dateto', 'Callfrom', 'Callto']) assert.equal(keys.get(key), '', key);
  assert.ok(!/undefined|null/.test(page.url()), page.url());
  assert.deepEqual(await shown(page), all.slice(0, 20));

  // A date range of the extra calls' days, both ends included.
  const days = sqlite(dbFile, "SELECT strftime('%d/%m/%Y', date_logged) AS D, date(date_logged) AS ISO FROM logged_calls " +
                   'WHERE call_no IN (33, 37) ORDER BY call_no');
  await search(page, 2, async () => {
    await page.fill('[name=date_from_0]', days[0].D);
    await page.fill('[name=date_to_0]', days[1].D);
  });
  const url = new URL(page.url());
  assert.equal(url.searchParams.get('range'), '2');
  assert.equal(url.searchParams.get('datefrom'), days[0].ISO);
  assert.deepEqual(await shown(page),
    newestFirst(`date_logged >= '${days[0].ISO}' AND date_logged < date('${days[1].ISO}', '+1 day')`));
  assert.ok((await shown(page)).includes(37));

  // A call-number range; upside down it is refused before anything is sent.
  await search(page, 3, async () => {
    await page.fill('[name=call_from_0]', '5');
    await page.fill('[name=call_to_0]', '14');
  });
  assert.deepEqual(await shown(page), newestFirst('call_no BETWEEN 5 AND 14'));
  await page.fill('[name=call_from_0]', '40');
  await page.fill('[name=call_to_0]', '30');
  const before = page.url();
  await page.click('#dwSearch_cb_go_0');
  assert.match(alerts.at(-1), /Invalid 'Call Range'/);
  assert.equal(page.url(), before);

  // Customer, then product and status with it.
  await search(page, 1, () => page.selectOption('[name=customer_no_0]', { label: 'Northfield Engineering' }));
  assert.deepEqual(await shown(page), newestFirst('cust_no = 2').slice(0, 20));
  assert.match(await page.textContent('#dwSearch_dw'), /Total Calls : \s*25/);
  await search(page, 1, async () => {
    await page.selectOption('[name=product_no_0]', { label: 'Ledger Accounts Suite' });
    await page.selectOption('[name=call_status_0]', { label: 'In Progress' });
  });
  assert.deepEqual(await shown(page), newestFirst('cust_no = 2 AND product_no = 3 AND status_no = 2'));
  assert.ok((await shown(page)).length > 0);
  // The customer stays chosen and shown in the panel after GO.
  assert.equal(await page.inputValue('[name=customer_no_0]'), '2');
  assert.equal(await page.locator('[name=customer_group_no_0]').isVisible(), false);

  // Open calls: every open call, newest first.
  assert.equal(await open(fx, page, 'qvViewOpenCalls.asp'), 200);
  assert.deepEqual(await shown(page), newestFirst('call_closed = 0').slice(0, 20));
  assert.deepEqual(errors, []);
  await page.close();
});

// A call range with an end left empty is open there, on both lists, and
// the panel shows that end empty again. A number the panel refuses as the
// GO press leaves its field is told once, and nothing is sent.
test('technician: a call range open at one end; a refused end told once for one press (both databases)', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  for (const [list, where] of [['qvViewAllCalls.asp', '1 = 1'], ['qvViewOpenCalls.asp', 'call_closed = 0']]) {
    assert.equal(await open(fx, page, list), 200);
    await search(page, 3, () => page.fill('[name=call_from_0]', '40'));
    const keys = new URL(page.url()).searchParams;
    assert.deepEqual([keys.get('Callfrom'), keys.get('Callto')], ['40', ''], list);
    assert.deepEqual(await shown(page), newestFirst(`call_no >= 40 AND ${where}`), list);
    assert.ok((await shown(page)).length > 0, list);
    assert.deepEqual([await page.inputValue('[name=call_from_0]'), await page.inputValue('[name=call_to_0]')],
                     ['40', ''], `${list}: the open end stays empty`);
    await search(page, 3, async () => {
      await page.fill('[name=call_from_0]', '');
      await page.fill('[name=call_to_0]', '14');
    });
    assert.deepEqual(await shown(page), newestFirst(`call_no <= 14 AND ${where}`), list);

    await page.fill('[name=call_from_0]', '5');
    await page.fill('[name=call_to_0]', 'abc');
    const address = page.url();
    alerts.length = 0;
    await Promise.all([page.waitForEvent('dialog'), page.click('#dwSearch_cb_go_0')]);
    await page.evaluate(() => 0);
    assert.deepEqual(alerts, ["Invalid 'Call Range'"], list);
    assert.equal(page.url(), address, `${list}: nothing sent`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// Where a generated text lands, measured on its text (not on pixels, so
// that the fonts do not matter): how many lines it takes, its bottom, and
// its right end beside the left edge of the control that follows it (a
// few pixels apart, or the two read as one).
function textGeometry(page, selector, nextSelector) {
  return page.evaluate(([sel, next]) => {
    const el = document.querySelector(sel);
    const range = document.createRange();
    range.selectNodeContents(el);
    const text = range.getBoundingClientRect();
    const band = el.closest('.dwBand').getBoundingClientRect();
    return {
      lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size,
      bottom: text.bottom, bandBottom: band.bottom,
      right: text.right, nextLeft: document.querySelector(next).getBoundingClientRect().left,
    };
  }, [selector, nextSelector]);
}

async function elementShot(page, selector, name) {
  if (shots) await page.locator(selector).screenshot({ path: path.join(shots, name + '.png') });
}

test('technician: a list\'s values and the search panel\'s labels keep to one line', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  assert.equal(await open(fx, page, 'qvViewAllCalls.asp'), 200);
  // The longest status: on one line, inside its row, clear of the next column.
  const rows = await page.$$eval('[id^=dwClient_call_status_description_]',
    (els) => els.filter((e) => e.textContent.trim() === 'Awaiting Customer').map((e) => e.id.split('_').pop()));
  assert.ok(rows.length > 0, 'the first page shows a call awaiting its customer');
  for (const row of rows) {
    const g = await textGeometry(page, `#dwClient_call_status_description_${row}`,
                                 `#dwClient_logged_calls_contact_name_${row}`);
    assert.equal(g.lines, 1, `row ${row}: ${JSON.stringify(g)}`);
    assert.ok(g.bottom <= g.bandBottom && g.right + 3 <= g.nextLeft, `row ${row}: ${JSON.stringify(g)}`);
  }
  await elementShot(page, `#dwClient_dw [data-dwrow="${Number(rows[0]) + 1}"].dw_detail`, 'list-awaiting-customer');
  // The search panel's date labels, beside their fields.
  for (const [label, field] of [['st_from', 'date_from'], ['st_to', 'date_to']]) {
    const g = await textGeometry(page, `#dwSearch_${label}_0`, `#dwSearch_${field}_0`);
    assert.equal(g.lines, 1, `${label}: ${JSON.stringify(g)}`);
    assert.ok(g.right + 3 <= g.nextLeft, `${label}: ${JSON.stringify(g)}`);
  }
  assert.match(await page.textContent('#dwSearch_st_from_0'), /^Date From:$/);
  await elementShot(page, '#dwSearch_dw', 'search-panel');
  assert.deepEqual(errors, []);
  await page.close();
});

test('technician: opens a call from the list and its further calls by the tabs', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'TECH');
  // A closed call with further calls opens the view page.
  await open(fx, page, 'qvViewAllCalls.asp');
  const link = '#dwClient_dw a[href="qvViewACall.asp?call_no=12"]';
  for (let pages = 1; (await page.locator(link).count()) === 0 && pages < 3; ++pages) await clickAway(page, '#cb_next');
  await clickAway(page, link);
  assert.match(new URL(page.url()).pathname, /^\/qvViewACall\.asp$/i);
  assert.match(await page.textContent('body'), /Call Details - Call Number: 12/);
  await clickTab(page, 'Additional Calls');
  assert.match(new URL(page.url()).pathname, /^\/qvListAdditionalCalls\.asp$/i);
  const further = numbers('SELECT additional_call_no AS N FROM additional_calls WHERE call_no = 12');
  assert.equal(further.length, 2);
  assert.equal(await page.locator('#dwClient_dw a[href^="qvViewAdditionalCall.asp"]').count(), 2);
  assert.equal(await page.locator('#dwClient_t_newadditionalcall').count(), 0, 'no New box on a closed call');
  await clickTab(page, 'Call Details');
  assert.match(page.url(), /qvViewACall\.asp\?call_no=12$/i);
  // The further calls of a call that is not there, or of no number: not found.
  for (const call of ['abc', '0', '999999']) {
    assert.equal(await open(fx, page, `qvListAdditionalCalls.asp?call_no=${call}`), 200, call);
    assert.match(await page.textContent('body'), /Call details cannot be displayed/, call);
    assert.equal(await page.locator('#dwClient_t_newadditionalcall').count(), 0, call);
  }
  // The call router's targets all answer, for technicians and customers.
  for (const [user, call] of [['TECH', 12], ['CUSTOMER', 15], ['CUSTOMER', 3]]) {
    await logOn(fx, page, user);
    assert.equal(await open(fx, page, `qvCheckCall.asp?call_no=${call}`), 200, `${user} ${call}`);
    assert.match(new URL(page.url()).pathname, /^\/qvViewACall\.asp$/i);
    assert.match(await page.textContent('body'), new RegExp(`Call Number: ${call}`));
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('customer: the lists hold only the customer\'s calls by the user\'s settings', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'CUSTOMER');
  const cases = [
    { userCalls: 0, webCalls: 0, rule: '1 = 1' },
    { userCalls: 1, webCalls: 1, rule: 'logged_by = 3' },
    { userCalls: 0, webCalls: 1, rule: 'web_call = 1' },
  ];
  for (const c of cases) {
    sqlite(dbFile, `UPDATE users SET user_calls = ${c.userCalls}, web_calls = ${c.webCalls} WHERE user_id = 3`);
    assert.equal(await open(fx, page, 'qvViewAllCalls.asp'), 200);
    assert.deepEqual(await shown(page), newestFirst(`cust_no = 1 AND ${c.rule}`), c.rule);
    assert.equal(await page.locator('#dwSearch_dw').count(), 0, 'no search panel for customers');
    assert.equal(await open(fx, page, 'qvViewOpenCalls.asp'), 200);
    assert.deepEqual(await shown(page), newestFirst(`cust_no = 1 AND call_closed = 0 AND ${c.rule}`), c.rule);
  }
  sqlite(dbFile, 'UPDATE users SET user_calls = 0, web_calls = 0 WHERE user_id = 3');
  // A call of another customer is not his to see, in either view.
  for (const address of ['qvViewACall.asp?call_no=16', 'qvViewACall.asp?call_no=16&confirm=1',
                         'qvListAdditionalCalls.asp?call_no=16']) {
    assert.equal(await open(fx, page, address), 200, address);
    assert.match(await page.textContent('body'), /Call details cannot be displayed/, address);
  }
  // His own call opens from the list; its further calls by the tab.
  await open(fx, page, 'qvViewOpenCalls.asp');
  await clickAway(page, '#dwClient_dw a[href="qvViewACall.asp?call_no=18"]');
  assert.equal(await page.locator('#dwClient_cust_name_0').count(), 0, 'a customer never sees the customer line');
  await clickTab(page, 'Additional Calls');
  assert.match(new URL(page.url()).pathname, /^\/qvListAdditionalCalls\.asp$/i);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a new call ends on its confirmation', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'CUSTOMER');
  await open(fx, page, 'qvLogACall.asp');
  await page.selectOption('[name=call_type_description_0]', { label: 'Question' });
  await page.fill('[name=call_description_0]', 'Where is the manual?');
  await page.fill('[name=problem_0]', 'We cannot find the manual.');
  await clickAway(page, 'input[type=button][value=Submit]');
  const url = new URL(page.url());
  assert.match(url.pathname, /^\/qvViewACall\.asp$/i);
  assert.equal(url.searchParams.get('confirm'), '1');
  assert.match(await page.textContent('body'), /Your call has been logged with the following details/);
  assert.match(await page.textContent('body'), /Where is the manual\?/);
  assert.deepEqual(errors, []);
  await page.close();
});
