// The customer pages in headless Chromium on a fresh demo install: a
// technician with every right adds a customer, edits it, adds two contacts,
// edits the notes and deletes a contact; a technician without
// DELETECUSTOMER sees no Delete button and a delete posted anyway is
// refused; a customer is refused. What was saved is read straight from the
// install's database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recordSuite, NO_RIGHTS, follow, field, submit, checkLayout, tab } from './record_pages.mjs';

const { sql, newPage, logOn, open } = recordSuite('hd-customers-');
// The customer the first test added, for the tests after it.
let savedCustNo;

test('technician: customer, contacts and notes', async () => {
  const { page, errors, dialogs } = await newPage();
  await logOn(page, 'TECH');

  // The list's New link opens an empty form; a tab click before saving stays.
  assert.equal(await open(page, 'qvListCustomers.asp'), 200);
  await follow(page, page.getByText('New', { exact: true }));
  assert.match(page.url(), /qvAddCustomer\.asp$/);
  await field(page, 'cust_name').waitFor();
  await checkLayout(page);
  await Promise.all([page.waitForEvent('dialog'), tab(page, 'Customer Contacts').click()]);
  assert.match(dialogs.join('|'), /You must save this record before you continue\./);
  assert.match(page.url(), /qvAddCustomer\.asp$/);

  // The name is required in the browser.
  dialogs.length = 0;
  await Promise.all([page.waitForEvent('dialog'), page.click('input[type=button][value=Submit]')]);
  assert.match(dialogs.join('|'), /Please enter a value for 'Name'/);

  const name = `O'Neil <Partners> & Co`;
  await field(page, 'cust_name').fill(name);
  await field(page, 'address_1').fill('1 Quay Street');
  await field(page, 'group_description').selectOption({ label: 'Retail' });
  await submit(page);
  const url = new URL(page.url());
  assert.equal(url.pathname, '/qvMntCustomers.asp', page.url());
  const custNo = +url.searchParams.get('cust_no');
  let [row] = sql(`SELECT * FROM customers WHERE cust_no = ${custNo}`);
  assert.equal(row.CUST_NAME, name);
  assert.equal(row.ADDRESS_1, '1 Quay Street');
  assert.equal(row.GROUP_NO, 1);
  assert.equal(row.USER_CREATED, 1);
  assert.ok((await page.content()).includes(`Customer Details - O'Neil &lt;Partners&gt; &amp; Co`) ||
            (await page.textContent('body')).includes(`Customer Details - ${name}`));

  // Edit: the group back to none, a phone number.
  await field(page, 'phone_no').fill('0123 456');
  await field(page, 'group_description').selectOption({ label: '(None)' });
  await submit(page);
  [row] = sql(`SELECT * FROM customers WHERE cust_no = ${custNo}`);
  assert.equal(row.PHONE_NO, '0123 456');
  assert.equal(row.GROUP_NO, null);
  assert.equal(row.CUST_NAME, name);

  // Two contacts through the contacts tab and its Add link.
  await follow(page, tab(page, 'Customer Contacts'));
  assert.match(page.url(), new RegExp(`qvListCustomerContacts\\.asp\\?cust_no=${custNo}$`));
  for (const contact of ['Ann Lee', `Bob "Bobby" O'Hara`]) {
    await follow(page, page.getByText('Add Contact', { exact: true }));
    await field(page, 'contact_name').fill(contact);
    await field(page, 'email').fill('x@example.com');
    await submit(page);
    assert.match(page.url(), /qvListCustomerContacts\.asp/);
  }
  assert.deepEqual(sql(`SELECT contact_name AS n FROM contacts WHERE cust_no = ${custNo} ORDER BY 1`).map((r) => r.n),
                   ['Ann Lee', `Bob "Bobby" O'Hara`]);

  // Notes, saved whole.
  await follow(page, tab(page, 'Customer Notes'));
  const notes = `First line with 'quotes' & <tags>\nSecond line`;
  await field(page, 'notes').fill(notes);
  await submit(page);
  [row] = sql(`SELECT notes FROM customers WHERE cust_no = ${custNo}`);
  assert.equal(row.NOTES.replace(/\r\n/g, '\n'), notes);

  // Delete a contact: the prompt names it as written.
  await follow(page, tab(page, 'Customer Contacts'));
  await follow(page, page.getByText(`Bob "Bobby" O'Hara`, { exact: true }));
  dialogs.length = 0;
  await follow(page, page.locator('#CB_DELETE'));
  assert.ok(dialogs.includes(`Delete 'Bob "Bobby" O'Hara' from your list of contacts?`), dialogs.join('|'));
  assert.deepEqual(sql(`SELECT contact_name AS n FROM contacts WHERE cust_no = ${custNo}`).map((r) => r.n),
                   ['Ann Lee']);
  assert.deepEqual(errors, []);
  savedCustNo = custNo;
});

test('technician without DELETECUSTOMER: no Delete button, a posted delete is refused', async () => {
  const custNo = savedCustNo;
  assert.ok(custNo, 'the first test made a customer');
  // SUPPORT gets a profile with every maintenance right but DELETECUSTOMER.
  const rights = Array.from({ length: 112 }, (_, i) => (i >= 40 && i <= 80 && i !== 42) || i >= 100 ? '1' : '0').join('');
  sql(`INSERT INTO profiles (profile_no, description, access_rights) VALUES (9, 'No delete', '${rights}')`);
  sql(`UPDATE users SET profile_no = 9 WHERE user_name = 'SUPPORT'`);

  const { page, errors } = await newPage();
  await logOn(page, 'SUPPORT');
  assert.equal(await open(page, `qvMntCustomers.asp?cust_no=${custNo}`), 200);
  await field(page, 'cust_name').waitFor();
  assert.equal(await page.locator('#CB_SUBMIT').count(), 1);
  assert.equal(await page.locator('#CB_DELETE').count(), 0);

  // The client object posts the delete all the same.
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
                     page.evaluate(() => dwClient.DeleteRow(dwClient.GetRow()))]);
  assert.ok((await page.textContent('body')).includes(NO_RIGHTS));
  assert.equal(sql(`SELECT COUNT(*) AS n FROM customers WHERE cust_no = ${custNo}`)[0].n, 1);
  assert.deepEqual(errors, []);
});

// A save the server refuses (a field made mandatory while the form was
// open) shows the form again with every choice as posted, not as stored;
// submitted again with the field given and the choices untouched, it
// stores what was chosen.
test('technician: a refused save keeps every choice; the server checks mandatory fields', async () => {
  sql('UPDATE customers SET group_no = 1, status_no = 1, account_manager = 2 WHERE cust_no = 2');
  const { page, errors, dialogs } = await newPage();
  await logOn(page, 'TECH');
  assert.equal(await open(page, 'qvMntCustomers.asp?cust_no=2'), 200);
  const chosen = { group_description: '(None)', status_description: 'Former', account_manager_name: 'TECH' };
  for (const [name, label] of Object.entries(chosen)) await field(page, name).selectOption({ label });
  const values = {};
  for (const name of Object.keys(chosen)) values[name] = await field(page, name).inputValue();
  await field(page, 'fax_no').fill('');
  const [{ M: flags }] = sql('SELECT cust_mandatory_fields AS M FROM sysparams');
  sql("UPDATE sysparams SET cust_mandatory_fields = '00000010'");
  try {
    await submit(page);
    assert.equal(await page.locator('#hd_refusal').innerText(), "Please enter a value for 'Fax'");
    for (const [name, value] of Object.entries(values)) assert.equal(await field(page, name).inputValue(), value, name);
    await field(page, 'fax_no').fill('0123 999');
    await submit(page);
  } finally {
    sql(`UPDATE sysparams SET cust_mandatory_fields = ${flags === null ? 'NULL' : `'${flags}'`}`);
  }
  assert.equal(await page.locator('#hd_refusal').count(), 0);
  const [row] = sql('SELECT group_no, status_no, account_manager, fax_no FROM customers WHERE cust_no = 2');
  assert.deepEqual(row, { GROUP_NO: null, STATUS_NO: 3, ACCOUNT_MANAGER: 1, FAX_NO: '0123 999' });
  assert.deepEqual(dialogs, []);
  assert.deepEqual(errors, []);
});

test('customer: every customer page is refused', async () => {
  const { page, errors } = await newPage();
  await logOn(page, 'CUSTOMER');
  for (const address of ['qvListCustomers.asp', `qvMntCustomers.asp?cust_no=${savedCustNo}`, 'qvAddCustomer.asp',
                         `qvListCustomerContacts.asp?cust_no=${savedCustNo}`, `qvMntCustomerNotes.asp?cust_no=${savedCustNo}`]) {
    assert.equal(await open(page, address), 200, address);
    assert.ok((await page.textContent('body')).includes(NO_RIGHTS), address);
    assert.equal(await page.locator('input[type=button][value=Submit]').count(), 0, address);
  }
  assert.deepEqual(errors, []);
});
