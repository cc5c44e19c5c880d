// The customer-product pages in headless Chromium on a fresh demo install:
// a technician gives a customer one product under two serial numbers
// (quotes and tags in one), edits one and deletes the other from the lines
// of the list, and the line left is untouched; a customer is refused. What
// was saved is read straight from the install's database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordSuite, NO_RIGHTS, follow, field, submit } from './record_pages.mjs';

const { sql, newPage, logOn, open } = recordSuite('hd-custproducts-');
const holdings = (cust) =>
  sql(`SELECT serial_no AS s, status_no AS st, notes AS n, user_created AS u FROM customer_products
       WHERE cust_no = ${cust} AND product_no = 2 ORDER BY serial_no`);
// The list's link of one serial number; null when the list has none.
async function lineOf(page, serial) {
  const links = page.locator('a[href*="qvMntCustomerProduct.asp"]');
  const hrefs = await links.evaluateAll((els) => els.map((e) => e.getAttribute('href')));
  const at = hrefs.findIndex((h) => new URL(h, 'http://host/').searchParams.get('serial_no') === serial);
  return at < 0 ? null : links.nth(at);
}

test('technician: one product under two serial numbers, one edited, one deleted', async () => {
  const { page, errors, dialogs } = await newPage();
  await logOn(page, 'TECH');
  const cust = 3;
  const quoted = `RS-'1' <b>"x"</b>`;

  assert.equal(await open(page, `qvListCustomerProducts.asp?cust_no=${cust}`), 200);
  assert.ok((await page.textContent('body')).includes('Customer Products - Riverside Council'));
  for (const serial of [quoted, 'RS-2']) {
    await follow(page, page.getByText('Add Product', { exact: true }));
    assert.match(page.url(), new RegExp(`qvAddCustomerProduct\\.asp\\?cust_no=${cust}$`));
    await field(page, 'products_description').waitFor();
    if (serial === quoted) {
      // A holding needs its product.
      await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
      assert.match(dialogs.join('|'), /Please enter a value for 'Description'/);
      // A date that is no date is told once as the Submit click leaves the
      // field, and nothing is posted.
      dialogs.length = 0;
      await field(page, 'expiry_date').fill('31/02/2027');
      await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
      await page.evaluate(() => 0);  // the click's handlers have run
      assert.deepEqual(dialogs, ["Item '31/02/2027' does not pass validation test."]);
      // Submit once more: told again, still nothing posted.
      await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
      await page.evaluate(() => 0);
      assert.equal(dialogs.length, 2);
      // A press whose click never comes (the alert took it, or the pointer
      // left the button) tells once; the next Submit tells again.
      await field(page, 'expiry_date').fill('30/02/2027');
      const button = await page.locator('input[type=button][value=Submit]').boundingBox();
      await page.mouse.move(button.x + 5, button.y + 5);
      await Promise.all([page.waitForEvent('dialog'), page.mouse.down()]);
      await page.mouse.move(1, 1);
      await page.mouse.up();
      await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
      await page.evaluate(() => 0);
      assert.equal(dialogs.length, 4);
      assert.match(page.url(), new RegExp(`qvAddCustomerProduct\\.asp\\?cust_no=${cust}$`));
      await field(page, 'expiry_date').fill('');
    }
    await field(page, 'products_description').selectOption({ label: 'ProBook 15 Laptop' });
    await field(page, 'serial_no').fill(serial);
    await field(page, 'status_description').selectOption({ label: 'Under Warranty' });
    await submit(page);
    assert.match(page.url(), new RegExp(`qvListCustomerProducts\\.asp\\?cust_no=${cust}$`));
  }
  assert.deepEqual(holdings(cust), [
    { s: quoted, st: 2, n: null, u: 1 },
    { s: 'RS-2', st: 2, n: null, u: 1 },
  ]);
  // The serial numbers stand as text in the list.
  const body = await page.textContent('body');
  assert.ok(body.includes(quoted), body);
  assert.equal(await page.locator('b', { hasText: 'x' }).count(), 0, 'no tag of a serial number is drawn');

  // RS-2's line opens RS-2 alone; its notes and status are changed.
  await follow(page, await lineOf(page, 'RS-2'));
  assert.equal(await field(page, 'serial_no').inputValue(), 'RS-2');
  assert.equal(await page.locator('[name=serial_no_1]').count(), 0, 'one line on the page');
  await field(page, 'notes').fill('Edited');
  await field(page, 'status_description').selectOption({ label: '(Product Default)' });
  await submit(page);
  assert.match(page.url(), /qvListCustomerProducts\.asp/);

  // The quoted line's page deletes that line; the prompt names no product.
  await follow(page, await lineOf(page, quoted));
  assert.equal(await field(page, 'serial_no').inputValue(), quoted);
  dialogs.length = 0;
  await follow(page, page.locator('#CB_DELETE'));
  assert.deepEqual(dialogs, ['Delete from your list of customer products?']);
  assert.match(page.url(), /qvListCustomerProducts\.asp/);

  assert.deepEqual(holdings(cust), [{ s: 'RS-2', st: null, n: 'Edited', u: 1 }]);
  assert.equal(await lineOf(page, quoted), null);
  assert.ok(await lineOf(page, 'RS-2'));
  assert.deepEqual(errors, []);
});

test('customer: the customer-product pages are refused', async () => {
  const { page, errors } = await newPage();
  await logOn(page, 'CUSTOMER');
  for (const address of ['qvListCustomerProducts.asp?cust_no=1', 'qvAddCustomerProduct.asp?cust_no=1',
                         'qvMntCustomerProduct.asp?cust_no=1&prod_no=1&serial_no=LJ4-1001']) {
    assert.equal(await open(page, address), 200, address);
    assert.ok((await page.textContent('body')).includes(NO_RIGHTS), address);
    assert.equal(await page.locator('input[type=button][value=Submit]').count(), 0, address);
  }
  assert.deepEqual(errors, []);
});
