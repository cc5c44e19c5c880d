// Runs the call page's client script beside the real client runtime, with a
// fake form and a fixed clock, and checks what the handlers do. Every case
// runs twice: on the page's own script files (calls/form/logged_calls.js and,
// for technicians, calls/common/stopwatch.js, duration.js and
// logged_calls_technician.js) fed by the data block
// the page writes, and on the script the automation members build with the
// values written in. Usage:
//   node call_script_check.js <client_runtime.js> <dir> <logged_calls.js> <stopwatch.js> <duration.js>
//        <logged_calls_technician.js>
// where <dir> holds <scenario>.data.json (the data block's text) and
// <scenario>.members.js for the scenarios tech_hms, tech_std and customer.
//
// With --pages the cases run instead on the call pages the component
// rendered (tests/call_script_test.cpp writes them from the real page code
// on a demo install, tests/page_model.js loads them): the client row with
// its withheld columns, the data block and the drawn inputs as the browser
// gets them, for every duration format. Usage:
//   node call_script_check.js --pages <dir>
// where <dir> holds <scenario>.html and <scenario>.members.js for the
// scenarios tech_new_<F> and tech_edit_<F> (F of FORMATS below; the stored
// call was logged on 4 March 2026, 09:00, and holds 120 and 150, or 3725
// and 5415 seconds), customer_new and tech_refused (a technician's new call
// of customer 1, product 1, serial number LJ4-1001, contract 1, no assignee
// and 1:02:03, refused by the server for its missing solution).
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const assert = require("assert");

if (process.argv[2] === "--pages") {
  renderedPages(process.argv[3]);
  return;
}

const [runtimeFile, dir, ...files] = process.argv.slice(2);
const runtime = fs.readFileSync(runtimeFile, "utf8");
const pageFiles = files.map((f) => fs.readFileSync(f, "utf8"));
const SCENARIOS = ["tech_hms", "tech_std", "customer"];
const flavours = {
  // The page: its data block, then its files (the technician's files only on a technician's page).
  page: Object.fromEntries(SCENARIOS.map((name) => {
    const data = fs.readFileSync(path.join(dir, name + ".data.json"), "utf8");
    const technician = JSON.parse(data).technician;
    return [name, { data, code: technician ? pageFiles : pageFiles.slice(0, 1) }];
  })),
  // The automation members' script.
  members: Object.fromEntries(SCENARIOS.map((name) =>
    [name, { data: null, code: [fs.readFileSync(path.join(dir, name + ".members.js"), "utf8")] }])),
};
let scripts = null;  // the flavour the cases run on

// The clock of every page: 10 March 2026, 12:00 local time.
const NOW = [2026, 2, 10, 12, 0, 30];

const COLUMNS = [
  ["call_no", "n"], ["cust_no", "n"], ["cust_name", "s"], ["contact_name", "s"],
  ["call_type", "n"], ["call_type_description", "s"], ["call_category", "n"], ["call_category_description", "s"],
  ["sub_category", "n"], ["sub_category_description", "s"], ["product_no", "n"], ["product_description", "s"],
  ["serial_no", "s"], ["customer_contract_no", "n"], ["contract_description", "s"], ["status_no", "n"],
  ["call_status_description", "s"], ["priority_no", "n"], ["call_priority_description", "s"], ["assigned_to", "n"],
  ["user_name", "s"], ["date_logged", "dt"], ["due_date", "dt"], ["cbx_due_date", "n"], ["date_closed", "dt"],
  ["call_closed", "n"], ["out_of_hours", "n"], ["call_description", "s"], ["problem", "s"], ["solution", "s"],
  ["call_duration", "n"], ["total_duration", "n"], ["cc_hours", "n"], ["cc_mins", "n"], ["cc_secs", "n"],
  ["cc_total_hours", "n"], ["cc_total_mins", "n"], ["cc_total_secs", "n"], ["system_durationformat", "s"],
  ["warn_message", "s"], ["allowance_message", "s"],
];

// A call that passes every check of the technician pages.
function goodRow(format) {
  return {
    call_no: 7, cust_no: 1, cust_name: "1", contact_name: "Carol", call_type: 1, call_type_description: "1",
    call_category: 1, call_category_description: "1", sub_category: 2, sub_category_description: "2",
    product_no: 1, product_description: "1", serial_no: null, customer_contract_no: null,
    contract_description: "-1", status_no: 1, call_status_description: "1", priority_no: 2,
    call_priority_description: "2", assigned_to: 1, user_name: "1", date_logged: "2026-03-04 09:00:00",
    due_date: null, cbx_due_date: 0, date_closed: null, call_closed: 0, out_of_hours: 0,
    call_description: "Printer jams", problem: "Paper jam", solution: null, call_duration: 60,
    total_duration: 60, cc_hours: 0, cc_mins: 1, cc_secs: 0, cc_total_hours: 0, cc_total_mins: 1,
    cc_total_secs: 0, system_durationformat: format, warn_message: null, allowance_message: null,
  };
}

function element(name, page) {
  return {
    name, value: "", disabled: false, checked: true, options: [],
    add(o) { this.options.push(o); },
    remove(i) { this.options.splice(i, 1); },
    focus() { if (!this.disabled) page.document.activeElement = this; page.focused.push(name); },
  };
}

// A page: the runtime, a dwClient over one row (status 2, new, unless
// given), a fake form, then the script.
function page(script, row, status = 2) {
  const page = { alerts: [], focused: [], timers: [] };
  const form = {};
  for (const [c] of COLUMNS) form[c + "_0"] = element(c + "_0", page);
  page.document = {
    forms: {}, activeElement: null,
    getElementById(id) {
      return id === "logged_calls_data" && script.data !== null ? { textContent: script.data } : null;
    },
    createElement(tag) { return { tag, value: "", text: "" }; },
  };
  // The host's answers with a customer's lists: the test answers each
  // request when it chooses (page.answer).
  page.asked = [];
  const sandbox = {
    fetch(url, options) {
      return new Promise((resolve) => page.asked.push({ url, options, resolve }));
    },
    document: page.document, dwClient_dataForm: form,
    alert(t) { page.alerts.push(String(t)); }, confirm() { return true; },
    setTimeout(fn, ms) { page.timers.push({ fn, ms, live: true }); return page.timers.length; },
    clearTimeout(id) { if (page.timers[id - 1]) page.timers[id - 1].live = false; },
  };
  sandbox.window = sandbox;
  const ctx = vm.createContext(sandbox);
  vm.runInContext(`(function(){ const Real = Date; const at = new Real(${NOW.join(",")}).getTime();
    class Fixed extends Real { constructor(...a) { if (a.length === 0) super(at); else super(...a); }
      static now() { return at; } }
    globalThis.Date = Fixed; })();`, ctx);
  vm.runInContext(runtime, ctx);
  const values = COLUMNS.map(([c]) => (row[c] === undefined ? null : row[c]));
  ctx.dwClient = ctx.DW_Runtime.create({
    name: "dwClient", cols: COLUMNS.map(([c, t]) => [c, t, "", ""]),
    rows: [[1, status, "0".repeat(COLUMNS.length), values]], ctrls: [], first: 1, last: 1, row: 1, events: 1,
    ctx: "",
  });
  for (const code of script.code) vm.runInContext(code, ctx);
  page.ctx = ctx;
  page.form = form;
  page.run = (code) => vm.runInContext(code, ctx);
  page.item = (c) => vm.runInContext(`dwClient.GetItem(1, ${JSON.stringify(c)})`, ctx);
  page.text = (c) => { const v = page.item(c); return v === null ? null : String(v); };
  // Answers the request asked n-th (from 0) with the lists of the customer it
  // names, or with the status given, and lets the script take the answer.
  page.answer = async (n, status = 200) => {
    const { url, resolve } = page.asked[n];
    const customer = /[?&]cust_no=([^&]*)/.exec(url)[1];
    const body = status === 200 ? fs.readFileSync(path.join(dir, `lists-${customer}.json`), "utf8") : "refused";
    resolve({ ok: status === 200, status, json: async () => JSON.parse(body) });
    for (let i = 0; i < 5; ++i) await new Promise((r) => setImmediate(r));
  };
  page.options = (name) => page.form[name + "_0"].options.map((o) => o.text);
  return page;
}

const failures = [];
let flavour = "";
function check(name, fn) {
  try { fn(); } catch (e) { failures.push(`${flavour}: ${name}: ${e.message}`); }
}

function cases() {

// ---- durations ---------------------------------------------------------------
check("CalcDuration", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  for (const [args, want] of [["null,5,null", 300], ["1,2,3", 3723], ["'1','2','3'", 3723], ["99,59,59", 359999],
                              ["null,null,null", 0]])
    assert.strictEqual(p.run(`CalcDuration(${args})`), want, args);
});

check("f_Convert_From_Seconds", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  for (const [s, want] of [[3600, "1 hour"], [3660, "1 hour and 1 minute"], [7380, "2 hours and 3 minutes"],
                           [150, "2 minutes"], [60, "1 minute"], [59, ""], [7200, "2 hours"]])
    assert.strictEqual(p.run(`f_Convert_From_Seconds(${s})`), want, String(s));
});

check("submit converts hours, minutes and seconds and stops the watch", () => {
  const row = Object.assign(goodRow("hh:mm:ss"), { cc_hours: 1, cc_mins: 2, cc_secs: 3, cc_total_hours: 2,
                                                    cc_total_mins: 0, cc_total_secs: 0 });
  const p = page(scripts.tech_hms, row);
  assert.strictEqual(p.run("dwClient_OnSubmit()"), 0, p.alerts.join("|"));
  assert.deepStrictEqual(p.alerts, []);
  assert.strictEqual(p.item("call_duration"), 3723);
  assert.strictEqual(p.item("total_duration"), 7200);
  assert.strictEqual(p.run("ii_stop"), 1);
});

// ---- submit refusals: [script, row changes, expected alert, focused element] ---
const refusals = [
  ["tech_hms", { cust_no: null }, "Please enter a value for 'Customer'", "cust_name_0"],
  ["tech_hms", { problem: "" }, "Please enter a value for 'Problem'", "problem_0"],
  ["tech_hms", { call_description: null }, "Please enter a value for 'Call Description'", "call_description_0"],
  ["tech_hms", { call_closed: 1, date_closed: "2026-03-09 10:00:00" }, "Please enter a value for 'Solution'",
   "solution_0"],
  ["tech_std", { contact_name: null }, "Please enter a value for 'Contact Name'", "contact_name_0"],
  ["tech_std", { call_duration: 0 }, "Please enter a value for 'Call Duration'", "call_duration_0"],
  ["tech_std", { total_duration: -5 }, "Invalid 'Total Duration'", "total_duration_0"],
  ["tech_std", { date_logged: "2026-03-11 09:00:00" }, "Date Logged cannot be greater than current date",
   "date_logged_0"],
  ["tech_std", { date_logged: "2026-03-10 12:01:00" }, "Time Logged cannot be greater than current time",
   "date_logged_0"],
  ["tech_hms", { date_logged: "2026-03-06 09:00:00" },
   "Date Logged cannot be greater than Date Logged of first Additional Call", "date_logged_0"],
  ["tech_hms", { date_logged: "2026-03-05 10:00:00" },
   "Time Logged must be less than Time Logged of first Additional Call", "date_logged_0"],
  ["tech_std", { call_closed: 1, solution: "x", total_duration: 50, call_duration: 60,
                 date_closed: "2026-03-09 10:00:00" }, "Total Duration cannot be less than Call Duration",
   "total_duration_0"],
  ["tech_std", { call_closed: 1, solution: "x", date_closed: "2026-03-11 10:00:00" },
   "Date Closed cannot be greater than current date", "date_closed_0"],
  ["tech_std", { call_closed: 1, solution: "x", date_closed: "2026-03-10 12:01:00" },
   "Time Closed cannot be greater than current time", "date_closed_0"],
  ["tech_std", { call_closed: 1, solution: "x", date_closed: "2026-03-03 10:00:00" },
   "Date Closed cannot be less than Date Logged", "date_closed_0"],
  ["tech_std", { call_closed: 1, solution: "x", date_closed: "2026-03-04 08:59:00" },
   "Time Closed must be greater than Time Logged", "date_closed_0"],
  ["tech_hms", { call_closed: 1, solution: "x", date_closed: "2026-03-07 23:00:00" },
   "Date closed cannot be less than date logged of last additional call", "date_closed_0"],
  ["tech_hms", { call_closed: 1, solution: "x", date_closed: "2026-03-08 15:30:00" },
   "Time closed cannot be less than time logged of last additional call", "date_closed_0"],
];
// A row with the changes given; a date logged among them is typed (the
// column marked changed, as the browser marks what it posts), the others
// stored.
function changedPage(script, changes) {
  const { date_logged: typed, ...stored } = changes;
  const p = page(scripts[script], Object.assign(goodRow(script === "tech_std" ? "Standard" : "hh:mm:ss"), stored));
  if (typed !== undefined) p.run(`dwClient.SetItem(1, "date_logged", ${JSON.stringify(typed)})`);
  return p;
}
refusals.forEach(([script, changes, text, focus], i) => check(`refusal ${i} (${text})`, () => {
  const p = changedPage(script, changes);
  assert.strictEqual(p.run("dwClient_OnSubmit()"), 1);
  assert.deepStrictEqual(p.alerts, [text]);
  assert.deepStrictEqual(p.focused, [focus]);
  assert.strictEqual(p.run("ii_stop"), 0);
}));

// ---- submits that pass: the edges of the rules -------------------------------------
const passes = [
  ["tech_std", {}],
  ["tech_std", { date_logged: "2026-03-10 12:00:00" }],                       // the current minute
  ["tech_std", { date_logged: null }],                                        // no date: no date rules
  ["tech_std", { call_closed: 1, solution: "x", date_closed: null }],
  ["tech_std", { call_closed: 1, solution: "x", date_closed: "2026-03-04 09:00:00" }],  // equal to logged
  ["tech_std", { call_closed: 1, solution: "x", date_closed: "2026-03-09 13:00:00" }],  // later hour, earlier day
  ["tech_hms", { date_logged: "2026-03-05 09:59:00" }],
  ["tech_hms", { solution: null }],                                           // level 1, call open
  ["tech_hms", { call_closed: 1, solution: "x", date_closed: "2026-03-08 15:31:00" }],
  ["tech_hms", { cc_total_hours: null, cc_total_mins: 5 }],
];
passes.forEach(([script, changes], i) => check(`pass ${i}`, () => {
  const p = changedPage(script, changes);
  assert.strictEqual(p.run("dwClient_OnSubmit()"), 0, p.alerts.join("|"));
  assert.deepStrictEqual(p.alerts, []);
}));

// The page's own script, as the save does on the server (the members keep
// their contract's text): a text of blanks is no entry; a date logged left
// as stored is held to no logged-date rule, and a stored date (logged, or
// the last further call's) after now to no closing rule. [script, stored
// row changes, the last further call as the data block gives it, expected
// alert or null].
if (flavour === "page") {
  const closedNow = { call_closed: 1, solution: "x", date_closed: "2026-03-10 12:00:00" };
  const stored = [
    ["tech_hms", { problem: "   " }, undefined, "Please enter a value for 'Problem'"],
    ["tech_hms", { call_description: "\t\r\n \v\f" }, undefined, "Please enter a value for 'Call Description'"],
    ["tech_hms", { call_closed: 1, date_closed: "2026-03-09 10:00:00", solution: " " }, undefined,
     "Please enter a value for 'Solution'"],
    ["tech_hms", { problem: "\u00a0" }, undefined, null],                       // no blank of the trim rule
    ["tech_std", { date_logged: "2026-03-11 09:00:00" }, undefined, null],        // after today
    ["tech_std", { date_logged: "2026-03-10 12:01:00" }, undefined, null],        // after now
    ["tech_hms", { date_logged: "2026-03-06 09:00:00" }, undefined, null],        // after the first further call
    ["tech_hms", Object.assign({ date_logged: "2026-03-11 09:00:00" }, closedNow), undefined, null],
    ["tech_hms", Object.assign({ date_logged: "2026-03-10 12:01:00" }, closedNow), undefined, null],
    ["tech_hms", Object.assign({ date_logged: "2026-03-10 12:00:00" }, closedNow, { date_closed: "2026-03-10 11:59:00" }),
     undefined, "Time Closed must be greater than Time Logged"],
    ["tech_hms", closedNow, [2026, 2, 11, 9, 0], null],
    ["tech_hms", closedNow, [2026, 2, 10, 12, 1], null],
    ["tech_hms", Object.assign({}, closedNow, { date_closed: "2026-03-10 11:59:00" }), [2026, 2, 10, 12, 0],
     "Time closed cannot be less than time logged of last additional call"],
  ];
  stored.forEach(([script, changes, last, text], i) => check(`stored ${i} (${text})`, () => {
    const p = page(scripts[script], Object.assign(goodRow(script === "tech_std" ? "Standard" : "hh:mm:ss"), changes));
    if (last !== undefined) p.run(`hd_call.last_additional_call = ${JSON.stringify(last)}`);
    assert.strictEqual(p.run("dwClient_OnSubmit()"), text ? 1 : 0, p.alerts.join("|"));
    assert.deepStrictEqual(p.alerts, text ? [text] : []);
  }));
}

// ---- field events ----------------------------------------------------------------------
check("none entries store null; codes follow their lists", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  for (const [col, data, code, want] of [["call_type_description", "(Nobody's \"none\")", "call_type", null],
                                         ["call_status_description", "-1", "status_no", null],
                                         ["call_priority_description", "3", "priority_no", 3],
                                         ["user_name", "2", "assigned_to", 2],
                                         ["contract_description", "", "customer_contract_no", null],
                                         ["serial_no", "", "serial_no", ""]]) {
    p.run(`dwClient_ItemChanged(1, ${JSON.stringify(col)}, ${JSON.stringify(data)})`);
    assert.strictEqual(p.item(code), want, col);
  }
});

check("a category lists only its sub-categories", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  p.run(`dwClient_ItemChanged(1, "call_category_description", "1")`);
  const opts = p.form.sub_category_description_0.options.map((o) => o.value + "=" + o.text).sort();
  assert.deepStrictEqual(opts, ["1=Printer", "2=Laptop", "3=Server", "=(Nobody's \"none\")"].sort());
  assert.strictEqual(p.item("sub_category"), null);
  assert.strictEqual(p.item("call_category"), 1);
  p.run(`dwClient_ItemChanged(1, "call_category_description", "-1")`);
  assert.strictEqual(p.form.sub_category_description_0.options.length, 1);
});

check("due date box fills now and enables; unchecking disables and keeps", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  p.run(`dwClient_ItemChanged(1, "cbx_due_date", "1")`);
  assert.strictEqual(p.text("due_date"), "2026-03-10 12:00:30");
  assert.strictEqual(p.form.due_date_0.disabled, false);
  p.run(`dwClient_ItemChanged(1, "cbx_due_date", "0")`);
  assert.strictEqual(p.form.due_date_0.disabled, true);
  assert.strictEqual(p.text("due_date"), "2026-03-10 12:00:30");
});

check("item errors: own text for dates and durations, silent for the contract", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  for (const [col, answer, text] of [["date_logged", 1, "Invalid 'Date Logged'"], ["cc_mins", 1, "Invalid 'Call Duration'"],
                                     ["total_duration", 1, "Invalid 'Total Duration'"], ["contract_description", 1, null],
                                     ["problem", 0, null]]) {
    p.alerts.length = 0;
    assert.strictEqual(p.run(`dwClient_ItemError(1, ${JSON.stringify(col)}, "x")`), answer, col);
    assert.deepStrictEqual(p.alerts, text ? [text] : [], col);
  }
});

// ---- lookups: the arrays hold the bakery's rows (customer 1) ---------------------------------
check("serial numbers follow the product, hostile text intact", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  p.run(`GetSerialNos(1, 1)`);
  assert.deepStrictEqual(p.form.serial_no_0.options.map((o) => o.value), ["", "LJ4-1001"]);
  p.run(`GetSerialNos(1, 4)`);
  assert.deepStrictEqual(p.form.serial_no_0.options.map((o) => o.value).sort(),
                         ["", "X\"</script><b>'\\\n\u2028"]);
  p.run(`GetSerialNos(1, -1)`);
  assert.strictEqual(p.form.serial_no_0.options.length, 1);
});

check("contracts follow the product; warnings", () => {
  const p = page(scripts.tech_hms, goodRow("hh:mm:ss"));
  const cases = [  // customer, product, contract texts, warning
    ["1", "4", ["Gold Support"], ""],
    ["1", "-1", ["Gold Support"], ""],
    ["1", "5", [], "This customer has no contract for this product."],
  ];
  for (const [cust, prod, texts, warn] of cases) {
    p.run(`GetContracts(${JSON.stringify(cust)}, ${JSON.stringify(prod)})`);
    assert.deepStrictEqual(p.form.contract_description_0.options.slice(1).map((o) => o.text), texts, cust + "/" + prod);
    assert.strictEqual(p.item("warn_message") || "", warn, cust + "/" + prod);
  }
  p.run(`arrCustomersToWarn = [["8","0","0"],["9","0","2"]]`);
  p.run(`GetContracts(8, -1)`);
  assert.strictEqual(p.item("warn_message"), "This customer has no contract.");
  p.run(`GetContracts(9, -1)`);
  assert.strictEqual(p.item("warn_message"), "This customer is currently out of contract.");
});

check("allowance texts", () => {
  const cases = [  // format, type, allowed, calls used, duration used, text
    ["hh:mm:ss", "C", 5, 4, 0, "There is 1 call remaining under this contract"],
    ["hh:mm:ss", "C", 5, 2, 0, "There are 3 calls remaining under this contract"],
    ["hh:mm:ss", "C", 5, 5, 0, "The allowance for this contract has already been reached"],
    ["hh:mm:ss", "H", 2, 0, 3599, "There is 1 hour remaining under this contract"],
    ["hh:mm:ss", "H", 2, 0, 7170, "The allowance for this contract has already been reached"],
    ["Standard", "U", 10, 0, 9, "There is 1 unit remaining under this contract"],
    ["Standard", "U", 10, 0, 4, "There are 6 units remaining under this contract"],
    ["standard", "U", 10, 0, 4, ""],
    ["Standard", "H", 2, 0, 0, ""],
  ];
  for (const [format, type, allowed, calls, used, text] of cases) {
    const p = page(scripts.tech_hms, goodRow(format));
    p.run(`arrContracts = [["1","Gold","55","1",1,${JSON.stringify(type)},${allowed},${calls},${used}]]`);
    p.run(`CheckAllowance("55")`);
    assert.strictEqual(p.item("allowance_message") || "", text, `${format} ${type} ${allowed} ${calls} ${used}`);
  }
});

// ---- stopwatch ---------------------------------------------------------------------------------
check("stopwatch counts on from the fields, carries, toggles with one tick pending", () => {
  const p = page(scripts.tech_hms, Object.assign(goodRow("hh:mm:ss"), { cc_hours: 0, cc_mins: 2, cc_secs: 5 }));
  const live = () => p.timers.filter((t) => t.live);
  p.run("Stopwatch()");
  assert.deepStrictEqual([p.item("cc_hours"), p.item("cc_mins"), p.item("cc_secs")], [0, 2, 6]);
  assert.strictEqual(live().length, 1);
  p.run("dwClient.SetItem(1,'cc_mins',59); dwClient.SetItem(1,'cc_secs',59)");
  p.run("Stopwatch(); Stopwatch()");   // stop, then start within the same second
  assert.strictEqual(live().length, 1);
  assert.deepStrictEqual([p.item("cc_hours"), p.item("cc_mins"), p.item("cc_secs")], [1, 0, 0]);
  const t = live()[0]; t.live = false; t.fn();
  assert.strictEqual(p.item("cc_secs"), 1);
  p.run("Stopwatch()");                // stop
  assert.strictEqual(live().length, 0);
});

// ---- page load --------------------------------------------------------------------------------------
check("f_setfocus fills the logged date and focuses the first field", () => {
  const p = page(scripts.tech_std, Object.assign(goodRow("Standard"), { date_logged: null, call_closed: 0 }));
  p.run("f_setfocus()");
  assert.strictEqual(p.text("date_logged"), "2026-03-10 12:00:30");
  assert.strictEqual(p.document.activeElement && p.document.activeElement.name, "cust_name_0");
  assert.strictEqual(p.form.call_closed_0.checked, false);
  assert.strictEqual(p.form.date_closed_0.disabled, true);
  assert.deepStrictEqual(p.form.serial_no_0.options.map((o) => o.value), ["", "LJ4-1001"]);
});

check("the customer's script has no submit check and no lists", () => {
  const p = page(scripts.customer, goodRow("hh:mm:ss"));
  assert.strictEqual(p.run("typeof dwClient_OnSubmit"), "undefined");
  assert.strictEqual(p.run("typeof Stopwatch"), "undefined");
  assert.strictEqual(p.run("typeof GetSerialNos"), "undefined");
  p.run(`dwClient_ItemChanged(1, "call_category_description", "2")`);
  assert.strictEqual(p.form.sub_category_description_0.options.length, 0);
  assert.strictEqual(p.item("call_category"), 2);
  p.run(`dwClient_ItemChanged(1, "product_description", "3")`);
  assert.strictEqual(p.item("product_no"), 3);
  p.run("f_setfocus()");
  assert.ok(p.run("arrCategories.length") > 0);
});

// ---- the row's status: the page's own set-up is not a change ----------------------------
// The server's set-up (drop-downs, formats, stamps) already marks the row it
// sends: an existing row arrives as 1, a new one as 3.
check("set-up leaves the row unchanged; the user's edit changes it", () => {
  for (const [script, status, unchanged] of [["tech_hms", 1, 0], ["tech_hms", 0, 0], ["customer", 1, 0],
                                             ["customer", 3, 2], ["customer", 2, 2]]) {
    const p = page(scripts[script], Object.assign(goodRow("hh:mm:ss"), { date_logged: null }), status);
    p.run("f_setfocus()");
    assert.strictEqual(p.run("dwClient.GetItemStatus(1,0)"), unchanged, script);
    assert.notStrictEqual(p.item("date_logged"), null, "the set-up's own values stay");
    assert.strictEqual(p.run("dwClient.GetItemStatus(1,'date_logged')"), 1, "and are still posted");
    p.run(`dwClient_ItemChanged(1, "call_type_description", "2"); dwClient.SetItem(1, "problem", "x")`);
    assert.strictEqual(p.run("dwClient.GetItemStatus(1,0)"), unchanged + 1, script);
  }
});
}

async function checkAsync(name, fn) {
  try { await fn(); } catch (e) { failures.push(`${flavour}: ${name}: ${e.message}`); }
}

// ---- the page's own script: another customer's lists come from the host -----------------
async function customerCases() {
  const NONE = "(Nobody's \"none\")";
  await checkAsync("picking a customer asks the host for his lists", async () => {
    const p = page(scripts.tech_hms, Object.assign(goodRow("hh:mm:ss"), { product_no: 2, product_description: "2" }));
    p.run("f_setfocus()");
    assert.strictEqual(p.asked.length, 0, "the call's own customer's lists are in the data block");
    p.run(`dwClient_ItemChanged(1, "cust_name", "2")`);
    assert.strictEqual(p.asked.length, 1);
    assert.strictEqual(p.asked[0].url, "qvCallCustomerLists.asp?cust_no=2");
    // Until the answer comes the lists offer nothing of the customer before.
    assert.deepStrictEqual(p.options("serial_no"), [NONE]);
    assert.deepStrictEqual(p.options("contract_description"), [NONE]);
    await p.answer(0);
    assert.deepStrictEqual(p.options("serial_no"), [NONE, "PB-2001", "PB-2002"]);
    assert.deepStrictEqual(p.options("contract_description"), [NONE]);
    assert.strictEqual(p.item("warn_message"), "This customer has no contract for this product.");
    // The product is filtered in the page: nothing more is asked.
    p.run(`dwClient_ItemChanged(1, "product_description", "1")`);
    assert.strictEqual(p.asked.length, 1);
    assert.deepStrictEqual(p.options("serial_no"), [NONE]);
    assert.deepStrictEqual(p.options("contract_description"), [NONE, "Silver Support"]);
    assert.strictEqual(p.item("warn_message") || "", "");
    p.run(`dwClient_ItemChanged(1, "contract_description", "2")`);
    assert.strictEqual(p.item("customer_contract_no"), 2);
    // Forty hours, 16,200 seconds booked.
    assert.strictEqual(p.item("allowance_message"), "There is 35 hours and 30 minutes remaining under this contract");
    p.run(`dwClient_ItemChanged(1, "serial_no", "PB-2001")`);
    // A customer who is not warned, and back to none: nothing is asked for
    // none. The last customer's choices go with him.
    p.run(`dwClient_ItemChanged(1, "cust_name", "3")`);
    for (const column of ["serial_no", "contract_description", "customer_contract_no"])
      assert.strictEqual(p.item(column), null, column);
    await p.answer(1);
    assert.deepStrictEqual(p.options("serial_no"), [NONE, "LJ4-3001"]);
    assert.deepStrictEqual(p.options("contract_description"), [NONE]);
    assert.strictEqual(p.item("warn_message") || "", "");
    p.run(`dwClient_ItemChanged(1, "cust_name", "-1")`);
    assert.strictEqual(p.asked.length, 2);
    assert.deepStrictEqual(p.options("serial_no"), [NONE]);
    assert.deepStrictEqual(p.options("contract_description"), [NONE]);
  });

  await checkAsync("the page's own customer keeps the call's choices", async () => {
    const p = page(scripts.tech_hms, Object.assign(goodRow("hh:mm:ss"), { serial_no: "LJ4-1001",
                                                                         customer_contract_no: 1,
                                                                         contract_description: "1" }));
    p.run("f_setfocus()");
    assert.strictEqual(p.item("serial_no"), "LJ4-1001");
    assert.strictEqual(p.item("customer_contract_no"), 1);
    assert.deepStrictEqual(p.options("contract_description"), [NONE, "Gold Support"]);
  });

  await checkAsync("only the answer for the customer picked last is taken", async () => {
    const p = page(scripts.tech_std, Object.assign(goodRow("Standard"), { product_no: 1, product_description: "1" }));
    p.run("f_setfocus()");
    p.run(`dwClient_ItemChanged(1, "cust_name", "2")`);
    p.run(`dwClient_ItemChanged(1, "cust_name", "3")`);
    await p.answer(1);
    await p.answer(0);
    assert.deepStrictEqual(p.options("serial_no"), [NONE, "LJ4-3001"]);
    // Back to a customer whose answer is still to come, then to none: the late answer is dropped.
    p.run(`dwClient_ItemChanged(1, "cust_name", "2")`);
    p.run(`dwClient_ItemChanged(1, "cust_name", "-1")`);
    await p.answer(2);
    assert.deepStrictEqual(p.options("serial_no"), [NONE]);
    assert.deepStrictEqual(p.options("contract_description"), [NONE]);
  });

  await checkAsync("a refused answer leaves the lists empty; the customer can be asked again", async () => {
    const p = page(scripts.tech_std, Object.assign(goodRow("Standard"), { product_no: 1, product_description: "1" }));
    p.run("f_setfocus()");
    p.run(`dwClient_ItemChanged(1, "cust_name", "2")`);
    await p.answer(0, 403);
    assert.deepStrictEqual(p.options("serial_no"), [NONE]);
    assert.deepStrictEqual(p.options("contract_description"), [NONE]);
    p.run(`dwClient_ItemChanged(1, "cust_name", "3")`);
    p.run(`dwClient_ItemChanged(1, "cust_name", "2")`);
    assert.strictEqual(p.asked.length, 3);
    await p.answer(2);
    assert.deepStrictEqual(p.options("contract_description"), [NONE, "Silver Support"]);
  });
}

(async () => {
  for (flavour of Object.keys(flavours)) {
    scripts = flavours[flavour];
    cases();
    if (flavour === "page") await customerCases();
  }
  if (failures.length) {
    console.error(failures.join("\n"));
    process.exit(1);
  }
  console.log("client script checks passed");
})();

// ---- the pages the call page component rendered --------------------------------------
function renderedPages(pagesDir) {
  const model = require("./page_model.js");
  const FORMATS = [
    ["hms", "hh:mm:ss", false], ["Standard", "Standard", true], ["standard", "standard", true],
    ["STANDARD", "STANDARD", true], ["null", null, false],
  ];
  const read = (name, ext) => fs.readFileSync(path.join(pagesDir, name + ext), "utf8");
  const failed = [];
  let kind = "";
  const open = (name) => kind === "page" ? model.load(read(name, ".html"))
    : model.load(read(name, ".html"), { code: [read(name, ".members.js")], data: { logged_calls_data: "null" } });
  const checkPage = (name, fn) => {
    try { fn(); } catch (e) { failed.push(`${kind}: ${name}: ${e.stack.split("\n").slice(0, 3).join(" / ")}`); }
  };
  const posts = (p, what) => {
    const rc = p.submit();
    assert.deepStrictEqual(p.alerts, [], `${what}: no alert`);
    assert.strictEqual(rc, 1, `${what}: posted`);
    return p.postedValues();
  };
  const PARTS = { call_duration: ["cc_hours", "cc_mins", "cc_secs"],
                  total_duration: ["cc_total_hours", "cc_total_mins", "cc_total_secs"] };
  const typeDuration = (p, column, seconds, standard) => {
    if (standard) return p.type(column, String(seconds));
    const [h, m, s] = PARTS[column];
    p.type(h, String(Math.floor(seconds / 3600)));
    p.type(m, String(Math.floor(seconds % 3600 / 60)));
    p.type(s, String(seconds % 60));
  };
  const postedDuration = (sent, column, standard) => {
    if (standard) return sent[column + "_0"] === undefined ? undefined : Number(sent[column + "_0"]);
    const [h, m, s] = PARTS[column].map((c) => sent[c + "_0"]);
    if (h === undefined && m === undefined && s === undefined) return undefined;
    return Number(h || 0) * 3600 + Number(m || 0) * 60 + Number(s || 0);
  };
  const withhold = (p, column) => p.run(`(function(){ var r = dwClient.rows[1], c = dwClient.col(${JSON.stringify(column)});
    r.v[c] = null; r.w[c] = 1; })()`);

  for (kind of ["page", "members"]) {
    for (const [f, format, standard] of FORMATS) {
      checkPage(`${f}: the page sends the duration format and draws its fields`, () => {
        for (const name of [`tech_new_${f}`, `tech_edit_${f}`]) {
          const p = open(name);
          assert.strictEqual(p.item("system_durationformat"), format, name);
          assert.strictEqual(p.drawn("call_duration"), standard, name);
          assert.strictEqual(p.drawn("total_duration"), standard, name);
          assert.strictEqual(p.drawn("cc_hours"), !standard, name);
          assert.strictEqual(p.drawn("cc_total_secs"), !standard, name);
        }
      });
      checkPage(`${f}: a new call posts the durations typed`, () => {
        const p = open(`tech_new_${f}`);
        p.load();
        if (!standard) p.run("dwClient_ButtonClicked(1,'cb_stopwatch')");  // stopped: the parts are the user's
        p.choose("cust_name", "1");
        p.type("call_description", "Printer jams");
        p.type("problem", "Paper jam");
        typeDuration(p, "call_duration", 120, standard);
        typeDuration(p, "total_duration", 150, standard);
        p.second(); p.second();
        const sent = posts(p, f);
        assert.strictEqual(postedDuration(sent, "call_duration", standard), 120);
        assert.strictEqual(postedDuration(sent, "total_duration", standard), 150);
        assert.strictEqual(p.item("call_duration"), 120);
        assert.strictEqual(p.item("total_duration"), 150);
      });
      checkPage(`${f}: a stored call saves without its durations touched, and with them typed`, () => {
        const p = open(`tech_edit_${f}`);
        p.load();
        p.type("call_description", "Edited");
        const sent = posts(p, f);
        assert.strictEqual(sent.call_description_0, "Edited");
        // The parts the page filled in from the row are posted as they are, or nothing.
        assert.ok([undefined, standard ? 120 : 3725].includes(postedDuration(sent, "call_duration", standard)));
        assert.ok([undefined, standard ? 150 : 5415].includes(postedDuration(sent, "total_duration", standard)));
        const q = open(`tech_edit_${f}`);
        q.load();
        typeDuration(q, "call_duration", 300, standard);
        typeDuration(q, "total_duration", 400, standard);
        const again = posts(q, f);
        assert.strictEqual(postedDuration(again, "call_duration", standard), 300);
        assert.strictEqual(postedDuration(again, "total_duration", standard), 400);
      });
      // Only the page's own script guards against a withheld format: the
      // members' conversion is their contract's text byte for byte (it reads
      // the row's format, which the call page sends).
      if (kind === "page") checkPage(`${f}: a withheld format never rewrites a typed duration`, () => {
        const p = open(`tech_edit_${f}`);
        withhold(p, "system_durationformat");
        p.load();
        typeDuration(p, "call_duration", 300, standard);
        assert.strictEqual(postedDuration(posts(p, f), "call_duration", standard), 300);
        assert.strictEqual(p.item("call_duration"), 300);
      });
    }
    checkPage("standard: a negative duration is refused as the page words it", () => {
      const p = open("tech_edit_STANDARD");
      p.load();
      p.type("total_duration", "-5");
      assert.notStrictEqual(p.submit(), 1);
      assert.deepStrictEqual(p.alerts, ["Invalid 'Total Duration'"]);
      assert.strictEqual(p.posted, null);
    });
    checkPage("a refused new call keeps the chosen customer's serial number and contract, its watch stopped", () => {
      const p = open("tech_refused");
      p.load();
      assert.deepStrictEqual(p.asked, [], "the lists are the chosen customer's: nothing asked of the host");
      assert.strictEqual(p.input("serial_no").value, "LJ4-1001");
      assert.strictEqual(p.input("contract_description").value, "1");
      assert.strictEqual(p.input("user_name").value, "-1");
      const parts = () => ["cc_hours", "cc_mins", "cc_secs"].map((c) => Number(p.input(c).value));
      assert.deepStrictEqual(parts(), [1, 2, 3], "the duration typed");
      p.second(); p.second();
      assert.deepStrictEqual(parts(), [1, 2, 3], "the watch stays stopped");
      p.type("solution", "Cleaned");
      posts(p, "refused");
      assert.deepStrictEqual(["cust_no", "product_no", "serial_no", "customer_contract_no", "assigned_to",
                              "call_duration"].map((c) => p.item(c)), [1, 1, "LJ4-1001", 1, null, 3723]);
    });
    checkPage("the customer's page withholds the format and draws no duration", () => {
      const p = open("customer_new");
      assert.strictEqual(p.item("system_durationformat"), null);
      for (const c of ["call_duration", "cc_hours", "total_duration", "cc_total_hours"])
        assert.strictEqual(p.drawn(c), false, c);
    });
  }
  if (failed.length) {
    console.error(failed.join("\n"));
    process.exit(1);
  }
  console.log("call page script checks on the rendered pages passed");
}
