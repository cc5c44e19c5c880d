// The change-password page in headless Chromium on a fresh demo install: a
// technician reaches it from the menu, the browser check stops an empty
// box and new passwords that differ, a change is saved, the technician's
// other browser is logged off, and the logon then takes the new password
// and refuses the old one. No password the user typed comes back in a page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHelpdesk, stopHelpdesk, watchErrors, openBrowser } from './helpdesk_fixture.mjs';

const SESSION_ENDED = 'Your session has been terminated.';
const LOGON_REFUSED = 'Either the username and/or password entered are incorrect.';
const CHANGED = 'Your password has been successfully changed.';
let fx, base, context, passwords;

before(async () => {
  fx = await startHelpdesk({ prefix: 'hd-changepass-' });
  ({ base, context, passwords } = fx);
});

after(() => stopHelpdesk(fx));

async function logOn(page, user, password) {
  await page.context().clearCookies();
  await page.goto(`${base}/qvLogon.asp`);
  await page.fill('[name=sle_username]', user);
  await page.fill('[name=sle_password]', password);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#INPUT1')]);
}

// Clicks Submit when the browser check is to stop the post: the alert's text.
// The alert is accepted as it opens: the click ends only once it is closed.
async function refusedSubmit(page) {
  const shown = new Promise((resolve) => page.once('dialog', (d) => { resolve(d.message()); d.accept(); }));
  await page.click('input[type=button][value=Submit]');
  return shown;
}

test('a technician changes the password and logs on with the new one', async () => {
  const page = await context.newPage();
  const errors = [];
  watchErrors(page, errors);
  await logOn(page, 'TECH', passwords.TECH);
  assert.match(page.url(), /qvUserInfoPage\.asp/);

  // A second browser of the same user, which the change logs off.
  const other = await openBrowser(fx, 'other');
  try {
    const elsewhere = await other.newPage();
    await logOn(elsewhere, 'TECH', passwords.TECH);
    assert.match(elsewhere.url(), /qvUserInfoPage\.asp/);

    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
      page.locator('#mainmenu a[href="qvChangePass.asp"]').click()]);
    assert.match(page.url(), /qvChangePass\.asp/);
    for (const box of ['old_password_0', 'new_password_0', 'confirm_password_0'])
      assert.equal(await page.getAttribute(`[name=${box}]`, 'type'), 'password', box);

    // The browser check: the boxes in order, then the two new ones agreeing.
    assert.equal(await refusedSubmit(page), 'Please enter your old password.');
    await page.fill('[name=old_password_0]', passwords.TECH);
    assert.equal(await refusedSubmit(page), 'Please enter your new password.');
    await page.fill('[name=new_password_0]', 'first choice');
    assert.equal(await refusedSubmit(page), 'Please enter your new password.');
    await page.fill('[name=confirm_password_0]', 'other choice');
    assert.equal(await refusedSubmit(page), 'The new password is incorrect.');
    assert.equal(await page.inputValue('[name=new_password_0]'), '');
    assert.equal(await page.inputValue('[name=confirm_password_0]'), '');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'new_password_0');

    // A wrong old password reaches the server and is refused there.
    await page.fill('[name=old_password_0]', 'not the password');
    await page.fill('[name=new_password_0]', 'brand new secret');
    await page.fill('[name=confirm_password_0]', 'brand new secret');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
      page.click('input[type=button][value=Submit]')]);
    assert.ok((await page.content()).includes('The old password is incorrect.'));
    for (const box of ['old_password_0', 'new_password_0', 'confirm_password_0'])
      assert.equal(await page.inputValue(`[name=${box}]`), '', box);

    await page.fill('[name=old_password_0]', passwords.TECH);
    await page.fill('[name=new_password_0]', 'brand new secret');
    await page.fill('[name=confirm_password_0]', 'brand new secret');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
      page.click('input[type=button][value=Submit]')]);
    const saved = await page.content();
    assert.ok(saved.includes(CHANGED));
    assert.ok(!saved.includes('brand new secret'));
    assert.ok(!saved.includes(passwords.TECH));
    assert.ok(!saved.includes('$argon2'));

    // This browser goes on; the other one's session has ended.
    await page.goto(`${base}/qvUserInfoPage.asp`);
    assert.match(page.url(), /qvUserInfoPage\.asp/);
    await elsewhere.goto(`${base}/qvUserInfoPage.asp`);
    assert.ok((await elsewhere.content()).includes(SESSION_ENDED));
  } finally {
    await other.close();
  }

  await logOn(page, 'TECH', passwords.TECH);
  assert.ok((await page.content()).includes(LOGON_REFUSED));
  await logOn(page, 'TECH', 'brand new secret');
  assert.match(page.url(), /qvUserInfoPage\.asp/);
  assert.deepEqual(errors, []);
  await page.close();
});
