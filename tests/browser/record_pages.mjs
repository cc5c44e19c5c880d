// What the browser suites of the record pages (customers, products,
// customer products, custom fields) share: a fresh demo install served by
// the host for the suite (started before its tests, stopped after), its
// database read straight with sqlite3, pages that record script errors and
// dialogs, and the steps every test takes (log on, open, follow, submit).
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startHelpdesk, stopHelpdesk, watchErrors } from './helpdesk_fixture.mjs';

export const NO_RIGHTS = 'Insufficient Rights';

// Starts the suite's install (prefix names its temporary folder) and
// answers its helpers.
export function recordSuite(prefix) {
  let fx, dbFile;
  before(async () => {
    fx = await startHelpdesk({
      prefix,
      browserOptions: { viewport: { width: 1280, height: 1000 } },
      afterInstall: (dir) => {
        dbFile = path.join(dir, 'helpdesk.db');
        assert.ok(fs.existsSync(dbFile), 'the demo install keeps its data in helpdesk.db');
      },
    });
  });
  after(() => stopHelpdesk(fx));

  // The rows of a query on the install's database.
  function sql(query) {
    const out = execFileSync('sqlite3', ['-json', dbFile, query], { encoding: 'utf8' }).trim();
    return out ? JSON.parse(out) : [];
  }

  // A page that records script errors and refusals of the host's content
  // security policy, and answers every dialog with `answer`.
  async function newPage(answer = true) {
    const page = await fx.context.newPage();
    const errors = [], dialogs = [];
    watchErrors(page, errors);
    page.on('dialog', (d) => { dialogs.push(d.message()); if (answer) d.accept(); else d.dismiss(); });
    return { page, errors, dialogs };
  }

  async function logOn(page, user) {
    await page.context().clearCookies();
    await page.goto(`${fx.base}/qvLogon.asp`);
    await page.fill('[name=sle_username]', user);
    await page.fill('[name=sle_password]', fx.passwords[user]);
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#INPUT1')]);
  }

  // Opens a page of the host; its status.
  async function open(page, address) {
    const res = await page.goto(`${fx.base}/${address}`, { waitUntil: 'load' });
    return res.status();
  }

  return { sql, newPage, logOn, open };
}

// Clicks something that navigates and waits for the page it leads to.
export async function follow(page, locator) {
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), locator.click()]);
}

export const field = (page, name) => page.locator(`[name=${name}_0]`);
export const submit = (page) => follow(page, page.locator('input[type=button][value=Submit]'));
// The cell of the tab strip labelled label.
export const tab = (page, label) => page.locator('td', { hasText: new RegExp(`^\\s*${label}\\s*$`) }).last();

// The visible entry fields of a form: none lies on another.
export async function checkLayout(page) {
  const boxes = await page.$$eval('#dwClient_dw input:not([type=hidden]), #dwClient_dw select, #dwClient_dw textarea',
    (els) => els.filter((e) => e.offsetParent !== null).map((e) => {
      const r = e.getBoundingClientRect();
      return { name: e.name, x: r.x, y: r.y, r: r.right, b: r.bottom };
    }));
  assert.ok(boxes.length > 0, 'the form shows its fields');
  for (const a of boxes) for (const b of boxes) {
    if (a === b || a.name === b.name) continue;
    const overlap = a.x < b.r - 1 && b.x < a.r - 1 && a.y < b.b - 1 && b.y < a.b - 1;
    assert.ok(!overlap, `${a.name} and ${b.name} overlap`);
  }
}
