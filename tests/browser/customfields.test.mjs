// The custom-field pages in headless Chromium on a fresh demo install: a
// technician reaches a call's custom fields from the call page, fills in a
// text, a list and a date field and sees them on the read-only page; a
// number field that does not take what was typed says so and resets; a
// customer user cannot edit. What was saved is read straight from the
// install's database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordSuite, follow, field, submit, checkLayout, tab } from './record_pages.mjs';

const { sql, newPage, logOn, open } = recordSuite('hd-customfields-');

test('technician: a call\'s custom fields of each type, edited and viewed', async () => {
  const { page, errors } = await newPage();
  await logOn(page, 'TECH');
  // An open call without stored values.
  const [{ n: call }] = sql(`SELECT MAX(call_no) AS n FROM logged_calls WHERE call_closed = 0 AND call_no NOT IN
                             (SELECT system_no FROM sys_fields_values WHERE system_type = 'L')`);
  assert.ok(call > 0);

  // The call page's custom-field tab leads to the edit page.
  assert.equal(await open(page, `qvEditACall.asp?call_no=${call}`), 200);
  await follow(page, tab(page, 'Call Extras'));
  assert.match(page.url(), new RegExp(`qvCustomFields\\.asp\\?system_type=L&system_no=${call}$`));
  assert.match(await page.textContent('body'), new RegExp(`Call Extras - Call Number: ${call}`));

  await checkLayout(page);
  await field(page, 'value_1').fill(`Tag "7" <b>`);
  await field(page, 'dddw_value_2').selectOption({ label: 'Warehouse' });
  await field(page, 'date_value_3').fill('10/03/2026');
  await submit(page);
  const [row] = sql(`SELECT * FROM sys_fields_values WHERE system_type = 'L' AND system_no = ${call}`);
  assert.ok(row, 'the first save inserts the values row');
  assert.equal(row.VALUE_1, `Tag "7" <b>`);
  assert.equal(row.VALUE_2, 'Warehouse');
  assert.match(String(row.DATE_VALUE_3), /^2026-03-10/);

  // The read-only page shows the text and the date, the list field's label only.
  assert.equal(await open(page, `qvViewCustomFields.asp?system_type=L&system_no=${call}`), 200);
  const text = await page.innerText('body');  // what is shown, not the scripts' data
  assert.ok(text.includes(`Tag "7" <b>`), text);
  assert.ok(text.includes('Site'));
  assert.ok(!text.includes('Warehouse'));
  assert.equal(await page.locator('input[type=button][value=Submit]').count(), 0);
  // Its first tab leads back to the call.
  await follow(page, tab(page, 'Call Details'));
  assert.match(page.url(), new RegExp(`qvEditACall\\.asp\\?call_no=${call}$`));
  assert.deepEqual(errors, []);
});

test('technician: a number field refuses letters and resets', async () => {
  const { page, errors, dialogs } = await newPage();
  await logOn(page, 'TECH');
  // The customer page's custom-field tab leads to the edit page.
  assert.equal(await open(page, 'qvMntCustomers.asp?cust_no=1'), 200);
  await follow(page, tab(page, 'Customer Extras'));
  assert.match(page.url(), /qvCustomFields\.asp\?system_type=C&system_no=1$/);
  await checkLayout(page);
  await field(page, 'num_value_2').fill('abc');
  await Promise.all([page.waitForEvent('dialog'), field(page, 'value_1').click()]);
  assert.ok(dialogs.includes("Invalid 'Employees'"), dialogs.join('|'));
  assert.equal(await field(page, 'num_value_2').inputValue(), '0');
  await field(page, 'num_value_2').fill('12');
  await submit(page);
  const [row] = sql(`SELECT num_value_2 AS n FROM sys_fields_values WHERE system_type = 'C' AND system_no = 1`);
  assert.equal(row.n, 12);
  assert.deepEqual(errors, []);
});

test('customer: cannot edit a call\'s custom fields', async () => {
  const { page, errors } = await newPage();
  await logOn(page, 'CUSTOMER');
  const [{ n: call }] = sql(`SELECT MIN(call_no) AS n FROM logged_calls WHERE publish_to_web = 1`);
  assert.equal(await open(page, `qvCustomFields.asp?system_type=L&system_no=${call}`), 200);
  assert.match(await page.textContent('body'), /Insufficient Rights/);
  assert.equal(await page.locator('input[type=button][value=Submit]').count(), 0);
  // The call he may see is open to him read-only.
  assert.equal(await open(page, `qvViewCustomFields.asp?system_type=L&system_no=${call}`), 200);
  assert.match(await page.textContent('body'), /Asset Tag/);
  assert.deepEqual(errors, []);
});
