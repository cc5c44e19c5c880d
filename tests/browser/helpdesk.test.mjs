// The help desk in headless Chromium: a fresh demo install, the web host on
// a free loopback port, and a person's logon, menus, about page, log-off and
// refusals. Uses the system's chromium; never downloads one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHelpdesk, stopHelpdesk, watchErrors, openBrowser } from './helpdesk_fixture.mjs';

const SESSION_ENDED = 'Your session has been terminated.';
const LOGON_REFUSED = 'Either the username and/or password entered are incorrect.';
const NEEDS_SCRIPT = 'These pages need JavaScript. Please turn it on in your browser.';

let fx, base, context, passwords;

before(async () => {
  fx = await startHelpdesk({ prefix: 'hd-helpdesk-' });
  ({ base, context, passwords } = fx);
});

after(() => stopHelpdesk(fx));

async function newPage() {
  const page = await context.newPage();
  const errors = [];
  watchErrors(page, errors);
  return { page, errors };
}

// Fills and posts the logon form; resolves once the answer page has loaded.
async function logOn(page, user, password) {
  await page.goto(`${base}/qvLogon.asp`);
  await page.fill('[name=sle_username]', user);
  await page.fill('[name=sle_password]', password);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#INPUT1')]);
}

const sessionCookie = async () => (await context.cookies(base)).find((c) => c.name === 'hd_session');

// Every picture of the page was served and decoded (the host maps the
// pages' .gif/.jpg names to its drawings).
async function brokenPictures(page) {
  return page.$$eval('img', (imgs) => imgs.filter((i) => !i.complete || i.naturalWidth === 0)
    .map((i) => i.getAttribute('src')));
}

const menuHeadings = (page) => page.$$eval('#mainmenu td.qvMenu', (tds) => tds.map((t) => t.textContent.trim()));

// The drop-down opens when the pointer rests on its heading and stays open
// while the pointer moves into it, so its entries can be clicked.
async function checkDropDown(page, heading, menuId, entryHref) {
  const menu = page.locator(`#${menuId}`);
  assert.equal(await menu.isVisible(), false, `${menuId} starts hidden`);
  await page.hover(`#mainmenu td.qvMenu:text-is("${heading}")`);
  await menu.waitFor({ state: 'visible' });
  const entry = menu.locator(`a[href="${entryHref}"]`);
  await entry.hover();
  assert.equal(await entry.isVisible(), true, `${entryHref} reachable in ${menuId}`);
  await page.mouse.move(900, 700);
  await menu.waitFor({ state: 'hidden' });
}

const cases = [
  { user: 'TECH', maintenance: true },
  { user: 'CUSTOMER', maintenance: false },
];

for (const c of cases) {
  test(`${c.user}: logon, about page in the menu, log-off, old cookie refused`, async () => {
    await context.clearCookies();
    const { page, errors } = await newPage();
    await logOn(page, c.user, passwords[c.user]);
    // The home page; the about page stands in for it until it is built.
    assert.match(new URL(page.url()).pathname, /^\/qv(UserInfoPage|About)\.asp$/i);
    assert.equal(await page.locator('#mainmenu').count(), 1, 'the page behind the logon has the menu');
    const cookie = await sessionCookie();
    assert.ok(cookie, 'the logon sets the session cookie');
    assert.equal(cookie.httpOnly, true);

    // The menu's About entry.
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#mainmenu a[href="qvAbout.asp"]')]);
    assert.match(new URL(page.url()).pathname, /^\/qvAbout\.asp$/i);
    // Really on screen: neither clipped by its layer nor covered by the menu.
    const shown = await page.$eval('#LayerPage img[src*="quibsplash" i]', (img) => {
      const r = img.getBoundingClientRect();
      return r.width > 0 && document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === img;
    });
    assert.equal(shown, true, 'the about picture is visible');
    assert.match(await page.textContent('#LayerPage'), /Version/);
    assert.deepEqual(await brokenPictures(page), []);
    const headings = await menuHeadings(page);
    assert.ok(headings.includes('Support'), headings.join('|'));
    assert.equal(headings.includes('Maintenance'), c.maintenance, headings.join('|'));
    assert.equal(await page.locator('#maintenancemenu').count(), c.maintenance ? 1 : 0);
    const menuFont = await page.evaluate(() => getComputedStyle(document.querySelector('td.qvMenu')).fontFamily);
    assert.match(menuFont, /verdana|arial/i, 'the style sheet applies');

    await checkDropDown(page, 'Support', 'supportmenu', 'qvLogACall.asp');
    if (c.maintenance) await checkDropDown(page, 'Maintenance', 'maintenancemenu', 'qvListProducts.asp');

    // Log-off is a posted form whose button looks like the menu's links.
    const look = (sel) => page.$eval(sel, (e) => {
      const s = getComputedStyle(e);
      return [s.color, s.fontFamily, s.fontSize, s.fontWeight, s.textDecorationLine, s.backgroundColor,
              s.borderTopWidth, s.paddingLeft].join('|');
    });
    assert.equal(await look('#LogOff'), await look('#mainmenu a[href="qvChangePass.asp"]'));
    assert.equal(await page.$eval('#LogOff', (b) => b.form.method), 'post');
    const menuHeight = (await page.locator('td.qvMenu').first().boundingBox()).height;
    assert.equal((await page.locator('td.qvMenu:has(#LogOff)').boundingBox()).height, menuHeight);
    // Opening its address does not log off.
    const onPage = page.url();
    await page.goto(`${base}/qvLogOff.asp`);
    assert.equal((await sessionCookie())?.value, cookie.value, 'a GET of the log-off keeps the session');
    await page.goto(onPage);
    assert.equal(await page.locator('#mainmenu').count(), 1);

    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#LogOff')]);
    await page.locator('[name=sle_username]').waitFor();
    const after = await sessionCookie();
    assert.ok(!after || after.value !== cookie.value, 'log-off drops the session cookie');

    // The old cookie, replayed, finds no session.
    await context.addCookies([cookie]);
    await page.goto(`${base}/qvAbout.asp`);
    assert.ok((await page.textContent('body')).includes(SESSION_ENDED));
    assert.equal((await page.textContent('#A1')).trim(), 'Re-Enter');
    assert.equal(await page.getAttribute('#A1', 'href'), 'qvLogon.asp');
    assert.equal(await page.locator('#mainmenu').count(), 0, 'no menu without a session');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('refused logons show the logon-failure page and set no session', async () => {
  const refusals = [
    { user: 'TECH', password: 'not-the-password' },
    { user: 'TECH', password: '' },
    { user: 'NOBODY', password: 'whatever' },
  ];
  for (const r of refusals) {
    await context.clearCookies();
    const { page, errors } = await newPage();
    await logOn(page, r.user, r.password);
    const body = await page.textContent('body');
    assert.ok(body.includes(LOGON_REFUSED), `${r.user}/${r.password}: ${body.slice(0, 200)}`);
    assert.equal((await page.textContent('#A1')).trim(), 'Try Again');
    assert.equal(await sessionCookie(), undefined);
    assert.deepEqual(await brokenPictures(page), []);
    // Try Again leads back to a working logon form.
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#A1')]);
    await page.locator('[name=sle_username]').waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// Without JavaScript the drop-downs hold their chosen option only: every
// page says why, and only then.
test('with JavaScript off every page says it needs JavaScript', async () => {
  const { page, errors } = await newPage();
  await page.goto(`${base}/qvLogon.asp`);
  // (Playwright's text search skips noscript elements: they are looked at directly.)
  const notice = (p) => p.locator('noscript strong');
  assert.equal(await notice(page).count(), 0, 'not shown with JavaScript on');
  assert.deepEqual(errors, []);
  await page.close();

  const off = await openBrowser(fx, 'profile-noscript', { javaScriptEnabled: false });
  try {
    const p = await off.newPage();
    await p.goto(`${base}/qvLogon.asp`);
    assert.equal(await notice(p).isVisible(), true, 'the logon page');
    assert.equal((await notice(p).textContent()).trim(), NEEDS_SCRIPT);
    await p.fill('[name=sle_username]', 'TECH');
    await p.fill('[name=sle_password]', passwords.TECH);
    await Promise.all([p.waitForNavigation({ waitUntil: 'load' }), p.click('#INPUT1')]);
    await p.goto(`${base}/qvViewAllCalls.asp`);
    assert.equal(await p.locator('#mainmenu').count(), 1);
    assert.equal(await notice(p).isVisible(), true, 'a page in the menu');
    assert.equal((await notice(p).textContent()).trim(), NEEDS_SCRIPT);
  } finally {
    await off.close();
  }
});

test('pictures are served under every spelling the pages use', async () => {
  const spellings = ['/Graphics/TopStrip.jpg', '/graphics/topstrip.JPG', '/Graphics%5CLogo.gif',
                     '/graphics/Quibsplash.jpg', '/Graphics/passwords.gif'];
  for (const s of spellings) {
    const res = await fetch(base + s);
    assert.equal(res.status, 200, s);
    assert.match(res.headers.get('content-type'), /^image\/svg\+xml/, s);
    assert.match(await res.text(), /<svg[\s>]/, s);
  }
  const missing = await fetch(`${base}/Graphics/no-such-picture.gif`);
  assert.equal(missing.status, 404);
  await missing.arrayBuffer();
});
