// The home page and the knowledge base in headless Chromium on a fresh demo
// install: a technician lands on the home page after logon, opens a call by
// its number, searches the knowledge base, pages through it and opens a call
// from it; a customer sees the customer's contracts and only the published,
// closed calls.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startHelpdesk, stopHelpdesk, newPage, logOn, open, sqlite, drawnWhole, filledLists }
  from './helpdesk_fixture.mjs';

let fx, base, context, passwords;
const shots = process.env.HD_SCREENSHOTS || '';

before(async () => {
  fx = await startHelpdesk({ prefix: 'hd-kbhome-', browserOptions: { viewport: { width: 1280, height: 1000 } } });
  ({ base, context, passwords } = fx);
});

after(() => stopHelpdesk(fx));

async function screenshot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, name + '.png'), fullPage: true });
}

const pathOf = (page) => new URL(page.url()).pathname;
const text = (page, id) => page.locator(`#${id}`).innerText();
// The call numbers of the result list, in the order shown.
const listed = (page) => column(page, 'call_no');
// The texts of a column of the result list, row by row (not its heading).
const column = (page, name) => page.$$eval(`[id^=dwClient_${name}_]`,
  (cs) => cs.filter((c) => /_\d+$/.test(c.id)).map((c) => c.textContent.trim()));

async function go(page, client) {
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click(`#${client}_cb_go_0`)]);
}

test('a technician lands on the home page and opens a call by its number', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH', { timeZone: false });
  assert.equal(pathOf(page), '/qvUserInfoPage.asp');
  assert.equal(await text(page, 'dwClient_compute_2_0'), 'Terry Tech');
  // Thirty demo calls, the older twelve closed; a technician counts them all.
  assert.equal(await text(page, 'dwClient_cf_open_calls_0'), '18');
  assert.equal(await text(page, 'dwClient_cf_total_calls_0'), '30');
  assert.equal(await page.locator('#dwContracts_dataForm').count(), 0, 'no contracts panel for technicians');
  await screenshot(page, 'home-technician');

  // Only digits are a call number: anything else stays here with a message.
  await page.fill('[name=call_no_0]', '2 5');
  await page.click('#dwClient_cb_go_0');
  await page.waitForFunction(() => true);
  assert.equal(alerts.length, 1);
  assert.match(alerts[0], /digits only/);
  assert.equal(pathOf(page), '/qvUserInfoPage.asp');

  // An open call opens on the edit page (the router sends it there).
  await page.fill('[name=call_no_0]', '25');
  await go(page, 'dwClient');
  assert.equal(pathOf(page), '/qvEditACall.asp');
  assert.equal(new URL(page.url()).searchParams.get('call_no'), '25');

  // The counts link to the call lists.
  await page.goto(`${base}/qvUserInfoPage.asp`);
  assert.equal(await page.locator('#dwClient_cf_open_calls_0 a').getAttribute('href'), 'qvViewOpenCalls.asp');
  assert.equal(await page.locator('#dwClient_cf_total_calls_0 a').getAttribute('href'), 'qvViewAllCalls.asp');
  assert.deepEqual(errors, []);
});

test('a technician searches the knowledge base, pages through it and opens a call', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH', { timeZone: false });
  // The menu's entry opens it without criteria: every call, each at 100%.
  assert.equal(await page.locator('#mainmenu a[href="qvKnowledgeBase.asp"], a[href="qvKnowledgeBase.asp"]').count() > 0, true);
  await page.goto(`${base}/qvKnowledgeBase.asp`);
  assert.equal(await text(page, 'dwSearch_cf_totalcalls'), '30');
  const first = await listed(page);
  assert.equal(first.length, 20);
  assert.equal(first[0], '30', 'newest first when all are equally relevant');
  await screenshot(page, 'kb-all');

  // Next shows the other ten; the search stays.
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#cb_next')]);
  const second = await listed(page);
  assert.equal(second.length, 10);
  assert.equal(second[second.length - 1], '1');
  assert.match(await page.locator('[id^=dwClient_cf_page]').first().innerText(), /2 \/ 2/);

  // Two keywords, all of them: the criteria travel URL-encoded in the address.
  await page.fill('[name=search_str_0]', 'printer jams');
  await page.check('input[name=keyword_options_0][value="2"]');
  await go(page, 'dwSearch');
  const url = new URL(page.url());
  assert.equal(url.pathname, '/qvKnowledgeBase.asp');
  assert.equal(url.searchParams.get('searchstr'), 'printer jams');
  assert.equal(url.searchParams.get('keywordoptions'), '2');
  assert.equal(await page.inputValue('[name=search_str_0]'), 'printer jams', 'the form shows the search again');
  const found = await listed(page);
  assert.ok(found.length > 0);
  const relevance = await column(page, 'cf_relevance');
  assert.ok(relevance.every((r) => r === '100%'), relevance.join());
  const descriptions = await column(page, 'logged_calls_call_description');
  assert.ok(descriptions.every((d) => /jams/i.test(d)), descriptions.join());
  await screenshot(page, 'kb-printer-jams');

  // Any keyword: calls with either word, the better matches first.
  await page.fill('[name=search_str_0]', 'printer jams');
  await page.check('input[name=keyword_options_0][value="1"]');
  await go(page, 'dwSearch');
  const ranked = await column(page, 'cf_relevance');
  assert.equal(ranked[0], '100%');
  assert.ok(ranked.includes('50%'), ranked.join());

  // Quotes, wildcards and markup are only text: a list, no script error.
  const odd = `it's "x" 100% <b>bold</b> \\ ~`;
  await page.fill('[name=search_str_0]', odd);
  await go(page, 'dwSearch');
  assert.equal(new URL(page.url()).searchParams.get('searchstr'), odd);
  assert.equal(await page.inputValue('[name=search_str_0]'), odd);
  assert.equal(await page.locator('b', { hasText: 'bold' }).count(), 0);

  // A product alone; then an open call opens on the edit page.
  await page.fill('[name=search_str_0]', '');
  await page.selectOption('[name=product_no_0]', { label: 'Office Router' });
  await go(page, 'dwSearch');
  const routerCalls = await listed(page);
  assert.ok(routerCalls.length > 0);
  const routerTotal = await text(page, 'dwSearch_cf_totalcalls');
  assert.notEqual(routerTotal, '30');

  // Back to every product: "(All)" is the form's empty product, taken as
  // chosen, and the search finds every call again.
  await page.selectOption('[name=product_no_0]', { label: '(All)' });
  await go(page, 'dwSearch');
  assert.deepEqual(alerts, [], 'no refusal of the empty product');
  assert.equal(new URL(page.url()).searchParams.get('product'), '');
  assert.equal(await text(page, 'dwSearch_cf_totalcalls'), '30');
  assert.equal(await page.inputValue('[name=product_no_0]'), '');
  await page.selectOption('[name=product_no_0]', { label: 'Office Router' });
  await go(page, 'dwSearch');
  assert.equal(await text(page, 'dwSearch_cf_totalcalls'), routerTotal);
  const open = page.locator('[id^=dwClient_call_no_] a[href^="qvEditACall.asp?call_no="]').first();
  const href = await open.getAttribute('href');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), open.click()]);
  assert.equal(pathOf(page), '/qvEditACall.asp');
  assert.equal(new URL(page.url()).searchParams.get('call_no'), new URL(href, base).searchParams.get('call_no'));
  assert.deepEqual(errors, []);
});

// Enter in the keyword box runs Go, as the button does: the typed text goes
// into the address, every key given in order and none as "undefined".
test('Enter in the keyword box runs Go', async () => {
  const { page, errors, alerts } = await newPage(fx);
  await logOn(fx, page, 'TECH', { timeZone: false });
  await page.goto(`${base}/qvKnowledgeBase.asp`);
  await page.fill('[name=search_str_0]', 'printer jams');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.press('[name=search_str_0]', 'Enter')]);
  const url = new URL(page.url());
  assert.equal(url.pathname, '/qvKnowledgeBase.asp');
  assert.deepEqual([...url.searchParams.keys()], ['product', 'searchstr', 'searchoptions', 'keywordoptions']);
  assert.equal(url.searchParams.get('searchstr'), 'printer jams');
  assert.equal(url.searchParams.get('product'), '', 'the "(All)" product is sent empty');
  assert.ok(!/undefined|null/.test(url.search), url.search);
  assert.equal(await page.inputValue('[name=search_str_0]'), 'printer jams');
  assert.ok((await listed(page)).length > 0);
  assert.deepEqual(alerts, []);
  assert.deepEqual(errors, []);
});

// The products of the search form come from their versioned address: filled
// as the server draws them whole, the choice kept, for technicians and
// customers; a product renamed elsewhere shows on the next page.
test('the search form\'s products fill as drawn whole; a renamed product shows next page', async () => {
  const dbFile = path.join(fx.dir, 'helpdesk.db');
  for (const user of ['TECH', 'CUSTOMER']) {
    const { page, errors } = await newPage(fx);
    await logOn(fx, page, user);
    const address = 'qvKnowledgeBase.asp?product=2';
    const whole = await drawnWhole(fx, page, address, '#dwSearch_dw');
    await open(fx, page, address);
    const lists = await filledLists(page);
    assert.deepEqual(lists.map((l) => l.name), ['product_no_0'], user);
    const drawn = whole.find((w) => w.name === 'product_no_0');
    assert.ok(drawn.options.length > 2, `${user}: every product drawn without versions`);
    assert.deepEqual(lists[0].options, drawn.options, `${user}: the same options, order, values and texts`);
    assert.equal(lists[0].value, '2');
    assert.equal(drawn.value, '2');

    if (user === 'CUSTOMER') {
      const [{ T: name }] = sqlite(dbFile, 'SELECT description AS T FROM products WHERE product_no = 1');
      sqlite(dbFile, "UPDATE products SET description = 'Renamed <&> Router' WHERE product_no = 1");
      try {
        await open(fx, page, address);
        const [products] = await filledLists(page);
        assert.ok(products.options.some(([v, t]) => v === '1' && t === 'Renamed <&> Router'),
          JSON.stringify(products));
      } finally {
        sqlite(dbFile, `UPDATE products SET description = '${name.replace(/'/g, "''")}' WHERE product_no = 1`);
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a customer sees the contracts and only published, closed calls', async () => {
  const { page, errors } = await newPage(fx);
  await logOn(fx, page, 'CUSTOMER', { timeZone: false });
  assert.equal(pathOf(page), '/qvUserInfoPage.asp');
  assert.equal(await text(page, 'dwClient_compute_2_0'), 'Carol Baker');
  assert.equal(await text(page, 'dwClient_cf_cust_name_0'), 'Harbour Bakery Ltd');
  // The bakery's current contract: twenty calls a year.
  const panel = await page.locator('#dwContracts_dataForm').innerText();
  assert.match(panel, /Current contract\(s\):/);
  assert.match(panel, /20 calls/);
  assert.match(panel, /\d+ calls/);
  await screenshot(page, 'home-customer');

  await page.goto(`${base}/qvKnowledgeBase.asp`);
  // Every other one of the twelve closed calls is published.
  assert.equal(await text(page, 'dwSearch_cf_totalcalls'), '6');
  const links = await page.$$eval('[id^=dwClient_call_no_] a', (as) => as.map((a) => a.getAttribute('href')));
  assert.equal(links.length, 6);
  assert.ok(links.every((h) => /^qvViewACall\.asp\?call_no=\d+$/.test(h)), links.join());
  assert.equal(await page.locator('img[src*="foldopen"]').count(), 0, 'no open call among them');
  await screenshot(page, 'kb-customer');
  assert.deepEqual(errors, []);
});
