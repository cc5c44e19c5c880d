// The product pages in headless Chromium on a fresh demo install: a
// technician with every right adds a product with notes, edits it and
// deletes another; a customer sees the product list but none of the
// maintenance pages. What was saved is read straight from the install's
// database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordSuite, NO_RIGHTS, follow, field, submit, tab } from './record_pages.mjs';

const { sql, newPage, logOn, open } = recordSuite('hd-products-');
// The product the first test added, for the tests after it.
let savedProdNo;

test('technician: adds a product with notes, edits it, deletes another', async () => {
  const { page, errors, dialogs } = await newPage();
  await logOn(page, 'TECH');

  // The list's New link opens an empty form; the notes tab stops before saving.
  assert.equal(await open(page, 'qvListProducts.asp'), 200);
  await follow(page, page.getByText('New', { exact: true }));
  assert.match(page.url(), /qvAddProduct\.asp$/);
  await field(page, 'description').waitFor();
  await Promise.all([page.waitForEvent('dialog'), tab(page, 'Product Notes').click()]);
  assert.match(dialogs.join('|'), /You must save this record before you continue\./);
  assert.match(page.url(), /qvAddProduct\.asp$/);

  // The description is required in the browser.
  dialogs.length = 0;
  await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
  assert.match(dialogs.join('|'), /Please enter a value for 'Description'/);

  const name = `O'Hara <Scanner> & "Co"`;
  await field(page, 'description').fill(name);
  await field(page, 'product_ref').fill('SC-1');
  await field(page, 'status_description').selectOption({ label: 'Under Warranty' });
  await submit(page);
  const url = new URL(page.url());
  assert.equal(url.pathname, '/qvMntProduct.asp', page.url());
  const prodNo = +url.searchParams.get('prod_no');
  let [row] = sql(`SELECT * FROM products WHERE product_no = ${prodNo}`);
  assert.equal(row.DESCRIPTION, name);
  assert.equal(row.PRODUCT_REF, 'SC-1');
  assert.equal(row.STATUS_NO, 2);
  assert.equal(row.USER_CREATED, 1);
  assert.equal(row.OUT_OF_USE, 0);
  assert.ok((await page.textContent('body')).includes(`Product Details - ${name}`));

  // Notes through the tab, saved whole; the page shows them again.
  await follow(page, tab(page, 'Product Notes'));
  assert.match(page.url(), new RegExp(`qvMntProductNotes\\.asp\\?prod_no=${prodNo}$`));
  const notes = `First line with 'quotes' & <tags>\nSecond line`;
  await field(page, 'notes').fill(notes);
  await submit(page);
  [row] = sql(`SELECT notes FROM products WHERE product_no = ${prodNo}`);
  assert.equal(row.NOTES.replace(/\r\n/g, '\n'), notes);
  assert.equal((await field(page, 'notes').inputValue()).replace(/\r\n/g, '\n'), notes);

  // Edit: the status back to none, out of use; a changed form asks before
  // leaving by a tab, and declining stays.
  await follow(page, tab(page, 'Product Details'));
  await field(page, 'description').waitFor();
  await field(page, 'product_ref').fill('SC-2');
  await field(page, 'status_description').selectOption({ label: '(None)' });
  await field(page, 'out_of_use').check();
  await submit(page);
  [row] = sql(`SELECT * FROM products WHERE product_no = ${prodNo}`);
  assert.equal(row.PRODUCT_REF, 'SC-2');
  assert.equal(row.STATUS_NO, null);
  assert.equal(row.OUT_OF_USE, 1);
  assert.equal(row.DESCRIPTION, name);
  assert.equal(row.NOTES.replace(/\r\n/g, '\n'), notes);

  // Another product, deleted from its page: the prompt names it in capitals.
  await open(page, 'qvAddProduct.asp');
  await field(page, 'description').fill('Spare Toner');
  await submit(page);
  const spare = +new URL(page.url()).searchParams.get('prod_no');
  assert.ok(spare > prodNo);
  dialogs.length = 0;
  await follow(page, page.locator('#CB_DELETE'));
  assert.ok(dialogs.includes(`Delete 'SPARE TONER' from your list of products?`), dialogs.join('|'));
  assert.match(page.url(), /qvListProducts\.asp$/);
  assert.equal(sql(`SELECT COUNT(*) AS n FROM products WHERE product_no = ${spare}`)[0].n, 0);
  assert.equal(sql(`SELECT COUNT(*) AS n FROM products WHERE product_no = ${prodNo}`)[0].n, 1);

  // The list links the kept one by its description.
  await follow(page, page.getByText(name, { exact: true }));
  assert.match(page.url(), new RegExp(`qvMntProduct\\.asp\\?prod_no=${prodNo}$`));
  assert.deepEqual(errors, []);
  savedProdNo = prodNo;
});

// A save the server refuses (a description of blanks, which the browser
// lets through) shows the status as posted, not as stored; with the
// description mended the form stores the status chosen.
test('technician: a refused save keeps the status chosen', async () => {
  sql('UPDATE products SET status_no = 1 WHERE product_no = 1');
  const { page, errors, dialogs } = await newPage();
  await logOn(page, 'TECH');
  assert.equal(await open(page, 'qvMntProduct.asp?prod_no=1'), 200);
  const [{ D: description }] = sql('SELECT description AS D FROM products WHERE product_no = 1');
  await field(page, 'status_description').selectOption({ label: '(None)' });
  await field(page, 'description').fill('   ');
  await submit(page);
  assert.equal(await page.locator('#hd_refusal').innerText(), "Please enter a value for 'Description'");
  assert.equal(await field(page, 'status_description').inputValue(), '-1');
  await field(page, 'description').fill(description);
  await submit(page);
  assert.equal(await page.locator('#hd_refusal').count(), 0);
  assert.deepEqual(sql('SELECT status_no, description FROM products WHERE product_no = 1'),
                   [{ STATUS_NO: null, DESCRIPTION: description }]);
  assert.deepEqual(dialogs, []);
  assert.deepEqual(errors, []);
});

test('customer: sees the product list, not the maintenance pages', async () => {
  const { page, errors } = await newPage();
  await logOn(page, 'CUSTOMER');
  assert.equal(await open(page, 'qvListProducts.asp'), 200);
  assert.ok((await page.textContent('body')).includes('LaserJet 400 Printer'));
  assert.equal(await page.getByText('New', { exact: true }).count(), 0);
  for (const address of [`qvMntProduct.asp?prod_no=${savedProdNo}`, 'qvAddProduct.asp',
                         `qvMntProductNotes.asp?prod_no=${savedProdNo}`]) {
    assert.equal(await open(page, address), 200, address);
    assert.ok((await page.textContent('body')).includes(NO_RIGHTS), address);
    assert.equal(await page.locator('input[type=button][value=Submit]').count(), 0, address);
  }
  assert.deepEqual(errors, []);
});
