// Runs the record pages' own scripts (records/list_new.js, list_buttons.js,
// record_form.js, each fed by the data block its page wrote) and the same
// files without a data block followed by the script the contract members
// return, with a fake client object, and checks both do the same.
// Usage: node record_script_check.js <records source dir> <dir with list.json, form.json,
//        list.members.js, buttons.members.js, form.members.js>
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const assert = require("assert");

const [sources, dir] = process.argv.slice(2);
const read = (folder, name) => fs.readFileSync(path.join(folder, name), "utf8");

// A sandbox with one file (none: null) and its data block, then any further code.
function load(file, data, more) {
  const seen = [];
  const item = { description: null };
  const sandbox = {
    alert: (m) => seen.push(["alert", m]),
    confirm: (m) => { seen.push(["confirm", m]); return true; },
    window: { parent: { document: { location: {} } } },
    document: { getElementById: () => ({ textContent: data }) },
    dwClient: {
      GetItem: (row, column) => (Object.prototype.hasOwnProperty.call(item, column) ? item[column] : null),
      SetItem: (row, column, value) => seen.push(["SetItem", row, column, value]),
      GetRow: () => 1,
      GetItemStatus: () => 0,
      SetItemStatus: () => {},
      ScrollNextPage: () => seen.push(["next"]),
      ScrollPriorPage: () => seen.push(["prior"]),
    },
    dwClient_dataForm: new Proxy({}, { get: (t, name) => ({ focus: () => seen.push(["focus", name]) }) }),
  };
  vm.createContext(sandbox);
  vm.runInContext((file ? read(sources, file) : "") + "\n" + more, sandbox);
  // Each case: its result, what it called and where it went.
  return (run) => {
    seen.length = 0;
    sandbox.window.parent.document.location = {};
    const result = run(sandbox, item);
    return { result, seen: seen.slice(), href: sandbox.window.parent.document.location.href };
  };
}

// The product list's page does not load list_buttons.js: its paging member
// must page without it.
const suites = [
  {
    file: "list_new.js", data: read(dir, "list.json"), members: read(dir, "list.members.js"),
    cases: [
      (s) => s.dwClient_Clicked(1, "t_newproduct"),
      (s) => s.dwClient_Clicked(1, "description"),
      (s) => s.dwClient_Clicked(1, "toString"),
    ],
  },
  {
    file: "list_buttons.js", data: "{}", members: read(dir, "buttons.members.js"), membersAlone: true,
    cases: [
      (s) => s.dwClient_ButtonClicked(1, "cb_next"),
      (s) => s.dwClient_ButtonClicked(1, "cb_previous"),
      (s) => s.dwClient_ButtonClicked(1, "cb_other"),
    ],
  },
  {
    file: "record_form.js", data: read(dir, "form.json"), members: read(dir, "form.members.js"),
    cases: [
      (s, item) => { item.description = ""; return s.dwClient_OnSubmit(); },
      (s, item) => { item.description = "Printer"; return s.dwClient_OnSubmit(); },
      (s) => s.dwClient_ItemChanged(1, "status_description", "(Not Assigned)"),
      (s) => s.dwClient_ItemChanged(1, "status_description", "-1"),
      (s) => s.dwClient_ItemChanged(1, "status_description", "2"),
      (s) => s.dwClient_ItemChanged(1, "description", "x"),
      (s) => s.f_setfocus(),
    ],
  },
];
for (const suite of suites) {
  const page = load(suite.file, suite.data, "");
  const members = load(suite.membersAlone ? null : suite.file, "null", suite.members);
  suite.cases.forEach((run, i) => {
    const want = page(run);
    assert.deepStrictEqual(members(run), want, `${suite.file} case ${i}`);
  });
}
// The cases do what the pages need, not only the same thing twice.
const list = load("list_new.js", read(dir, "list.json"), "");
assert.deepStrictEqual(list((s) => s.dwClient_Clicked(1, "t_newproduct")),
                       { result: false, seen: [], href: "qvAddProduct.asp" });
const buttons = load("list_buttons.js", "{}", "");
assert.deepStrictEqual(buttons((s) => s.dwClient_ButtonClicked(1, "cb_next")).seen, [["next"]]);
const form = load("record_form.js", read(dir, "form.json"), "");
const refused = form((s, item) => { item.description = ""; return s.dwClient_OnSubmit(); });
assert.equal(refused.result, 1);
assert.equal(refused.seen[0][0], "alert");
assert.deepStrictEqual(form((s) => s.dwClient_ItemChanged(1, "status_description", "(Not Assigned)")).seen,
                       [["SetItem", 1, "status_no", null]]);

// The product form on the page the component rendered (form.html, loaded
// by tests/page_model.js as the browser gets it): every column a submit
// check reads reaches the browser, and each check refuses its field left
// empty in a drawn input; filled in, the form posts. On the page's own
// script and on the file without a data block beside the members' script.
const model = require("./page_model.js");
const formPage = read(dir, "form.html");
const checks = JSON.parse(model.parse(formPage).data.record_form_data).checks;
assert.ok(checks.length > 0, "the product form has submit checks");
for (const flavour of ["page", "members"]) {
  const open = () => flavour === "page" ? model.load(formPage)
    : model.load(formPage, { code: [read(sources, "record_form.js"), read(dir, "form.members.js")],
                             data: { record_form_data: "null" } });
  for (const [column, field, message] of checks) {
    const p = open();
    p.load();
    assert.equal(p.withheld(column), false, `${flavour}: ${column}, read by a submit check, reaches the page`);
    const input = field.replace(/_0$/, "");
    if (!p.drawn(input)) continue;
    p.type(input, "");
    assert.notEqual(p.submit(), 1, `${flavour}: ${column} empty`);
    assert.deepStrictEqual(p.alerts, [message], `${flavour}: ${column} empty`);
    assert.equal(p.posted, null);
  }
  const p = open();
  p.load();
  p.type("description", "Printer, renamed");
  assert.equal(p.submit(), 1, `${flavour}: ${p.alerts.join("|")}`);
  assert.equal(p.postedValues().description_0, "Printer, renamed");
}
console.log("ok");
