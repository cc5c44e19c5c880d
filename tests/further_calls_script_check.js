// Runs the further-call page's and the call activity page's client scripts
// beside the real client runtime, with a fake form and a fixed clock, and
// checks what the handlers do. Every case runs twice: on the pages' own
// script files fed by the data block the page writes, and on the same files
// without a data block ("null") followed by the script the automation
// members return, which writes the values in itself. Usage:
//   node further_calls_script_check.js <client_runtime.js> <dir> <additional_call.js>
//        <additional_call_technician.js> <call_activity.js> <stopwatch.js> <duration.js>
// where <dir> holds <scenario>.data.json and <scenario>.members.js for the
// scenarios add_hms (an existing entry), add_std (a new entry; its stored
// comment counts 4000 characters), add_customer, act_hms and act_std.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const assert = require("assert");

const [runtimeFile, dir, addCommon, addTechnician, activityFile, stopwatch, duration] = process.argv.slice(2);
const runtime = fs.readFileSync(runtimeFile, "utf8");
const read = (f) => fs.readFileSync(f, "utf8");
// The files in the order the pages write them.
const technicianFiles = [read(addCommon), read(stopwatch), read(duration), read(addTechnician)];
const activityFiles = [read(duration), read(activityFile)];
const PAGES = {
  add_hms: { id: "additional_call_data", files: technicianFiles },
  add_std: { id: "additional_call_data", files: technicianFiles },
  add_customer: { id: "additional_call_data", files: [read(addCommon)] },
  act_hms: { id: "call_activity_data", files: activityFiles },
  act_std: { id: "call_activity_data", files: activityFiles },
};
const flavours = {
  page: Object.fromEntries(Object.entries(PAGES).map(([name, p]) =>
    [name, { id: p.id, data: read(path.join(dir, name + ".data.json")), code: p.files }])),
  members: Object.fromEntries(Object.entries(PAGES).map(([name, p]) =>
    [name, { id: p.id, data: "null", code: [...p.files, read(path.join(dir, name + ".members.js"))] }])),
};
let scripts = null;

// The clock of every page: 10 March 2026, 12:00:30 local time.
const NOW = [2026, 2, 10, 12, 0, 30];

const ADD_COLUMNS = [
  ["additional_call_no", "n"], ["call_no", "n"], ["date_logged", "dt"], ["call_duration", "n"], ["comments", "s"],
  ["user_name", "s"], ["assigned_to", "n"], ["cc_hours", "n"], ["cc_mins", "n"], ["cc_secs", "n"],
  ["system_durationformat", "s"],
];
const ACT_COLUMNS = [
  ["call_activity_id", "n"], ["activity_date", "dt"], ["call_no", "n"], ["activity_duration", "n"],
  ["activity_comment", "s"], ["c_duration_hh", "n"], ["c_duration_mm", "n"], ["c_duration_ss", "n"],
  ["system_durationformat", "s"],
];

// A further call that passes every check (the call was logged on 4 March, 09:00).
function addRow(format) {
  return { additional_call_no: null, call_no: 7, date_logged: "2026-03-10 11:00:00", call_duration: 60,
           comments: "Rang back", user_name: "-1", assigned_to: null, cc_hours: 0, cc_mins: 1, cc_secs: 0,
           system_durationformat: format };
}
function actRow(format) {
  return { call_activity_id: null, activity_date: null, call_no: 7, activity_duration: 0, activity_comment: "",
           c_duration_hh: 0, c_duration_mm: 0, c_duration_ss: 0, system_durationformat: format };
}

function element(name, page) {
  return {
    name, value: "",
    focus() { page.document.activeElement = this; page.focused.push(name); },
  };
}

// A page: the runtime, a dwClient over one row (status 2, new, unless
// given), a fake form with the inputs named, then the script.
function page(script, columns, row, inputs, status = 2) {
  const page = { alerts: [], focused: [], timers: [] };
  const form = {};
  for (const name of inputs) form[name + "_0"] = element(name + "_0", page);
  page.document = {
    forms: {}, activeElement: null,
    getElementById(id) { return id === script.id && script.data !== null ? { textContent: script.data } : null; },
  };
  const sandbox = {
    document: page.document, dwClient_dataForm: form,
    alert(t) { page.alerts.push(String(t)); },
    setTimeout(fn, ms) { page.timers.push({ fn, ms }); return page.timers.length; },
    clearTimeout() {},
  };
  sandbox.window = sandbox;
  const ctx = vm.createContext(sandbox);
  vm.runInContext(`(function(){ const Real = Date; const at = new Real(${NOW.join(",")}).getTime();
    class Fixed extends Real { constructor(...a) { if (a.length === 0) super(at); else super(...a); }
      static now() { return at; } }
    globalThis.Date = Fixed; })();`, ctx);
  vm.runInContext(runtime, ctx);
  const values = columns.map(([c]) => (row[c] === undefined ? null : row[c]));
  ctx.dwClient = ctx.DW_Runtime.create({
    name: "dwClient", cols: columns.map(([c, t]) => [c, t, "", ""]),
    rows: [[1, status, "0".repeat(columns.length), values]], ctrls: [], first: 1, last: 1, row: 1, events: 1, ctx: "",
  });
  for (const code of script.code) vm.runInContext(code, ctx);
  page.run = (code) => vm.runInContext(code, ctx);
  page.item = (c) => vm.runInContext(`dwClient.GetItem(1, ${JSON.stringify(c)})`, ctx);
  return page;
}

const HMS_INPUTS = ["date_logged", "cc_hours", "cc_mins", "cc_secs", "user_name", "comments"];
const STD_INPUTS = ["date_logged", "call_duration", "user_name", "comments"];
const addPage = (name, changes = {}, status = 2) =>
  page(scripts[name], ADD_COLUMNS, Object.assign(addRow(name === "add_std" ? "Standard" : "hh:mm:ss"), changes),
       name === "add_std" ? STD_INPUTS : name === "add_customer" ? ["comments"] : HMS_INPUTS, status);
const actPage = (name, changes = {}, status = 2) =>
  page(scripts[name], ACT_COLUMNS, Object.assign(actRow(name === "act_std" ? "standard" : "hh:mm:ss"), changes),
       name === "act_std" ? ["activity_duration", "activity_comment"]
                          : ["c_duration_hh", "c_duration_mm", "c_duration_ss", "activity_comment"], status);

const failures = [];
let flavour = "";
function check(name, fn) {
  try { fn(); } catch (e) { failures.push(`${flavour}: ${name}: ${e.message}`); }
}

function cases() {

// ---- the further-call page -----------------------------------------------------

check("a good entry passes, its parts become seconds and the watch stops", () => {
  const p = addPage("add_hms", { cc_hours: 1, cc_mins: 2, cc_secs: 3 });
  assert.strictEqual(p.run("dwClient_OnSubmit()"), 0, p.alerts.join("|"));
  assert.deepStrictEqual(p.alerts, []);
  assert.strictEqual(p.item("call_duration"), 3723);
  assert.strictEqual(p.run("ii_stop"), 1);
});

// [scenario, row changes, alert, focused element]
const refusals = [
  ["add_hms", { cc_hours: 0, cc_mins: 0, cc_secs: 0 }, "Please enter a value for 'Call Duration'", "cc_hours_0"],
  ["add_hms", { cc_hours: null, cc_mins: null, cc_secs: null }, "Please enter a value for 'Call Duration'",
   "cc_hours_0"],
  ["add_std", { call_duration: 0 }, "Please enter a value for 'Call Duration'", "call_duration_0"],
  ["add_std", { call_duration: -5 }, "Please enter a value for 'Call Duration'", "call_duration_0"],
  ["add_std", { call_duration: null }, "Please enter a value for 'Call Duration'", "call_duration_0"],
  ["add_std", { date_logged: null }, "Invalid 'Date Logged'", "date_logged_0"],
  ["add_std", { date_logged: "2026-03-11 09:00:00" }, "Date Logged cannot be greater than current date",
   "date_logged_0"],
  ["add_std", { date_logged: "2026-03-10 12:01:00" }, "Time Logged cannot be greater than current time",
   "date_logged_0"],
  ["add_hms", { date_logged: "2026-03-03 23:00:00" },
   "Date Logged must be greater than the Date Logged of the initial call.", "date_logged_0"],
  ["add_hms", { date_logged: "2026-03-04 09:00:00" },
   "Time Logged must be greater than the Time Logged of the initial call.", "date_logged_0"],
  ["add_hms", { date_logged: "2026-03-04 08:30:00" },
   "Time Logged must be greater than the Time Logged of the initial call.", "date_logged_0"],
];
refusals.forEach(([name, changes, text, focus], i) => check(`refusal ${i} (${text})`, () => {
  const p = addPage(name, changes);
  assert.strictEqual(p.run("dwClient_OnSubmit()"), 1);
  assert.deepStrictEqual(p.alerts, [text]);
  assert.deepStrictEqual(p.focused, [focus]);
  assert.strictEqual(p.run("ii_stop"), 0);
}));

check("the edges of the date rules pass", () => {
  for (const date of ["2026-03-10 12:00:00", "2026-03-04 09:01:00", "2026-03-05 08:00:00"]) {
    const p = addPage("add_std", { date_logged: date });
    assert.strictEqual(p.run("dwClient_OnSubmit()"), 0, date + ": " + p.alerts.join("|"));
  }
});

check("new comment text is cut to 2000 characters, a longer stored one never", () => {
  for (const [name, length, kept] of [["add_customer", 2001, 2000], ["add_customer", 2000, 2000],
                                      ["add_hms", 2500, 2000], ["add_std", 4500, 4000], ["add_std", 3999, 3999]]) {
    const p = addPage(name, { comments: "x".repeat(length) });
    assert.strictEqual(p.run("dwClient_OnSubmit()"), 0, name);
    assert.strictEqual(p.item("comments").length, kept, `${name} ${length}`);
  }
});

check("the customer's script is the comment check alone", () => {
  const p = addPage("add_customer", { cc_hours: 0, cc_mins: 0, cc_secs: 0, call_duration: 0, date_logged: null });
  for (const absent of ["f_setfocus", "Stopwatch", "dwClient_ItemChanged", "dwClient_ItemError",
                        "hd_addcall_technician_submit"])
    assert.strictEqual(p.run(`typeof ${absent}`), "undefined", absent);
  assert.strictEqual(p.run("dwClient_OnSubmit()"), 0);
  assert.deepStrictEqual(p.alerts, []);
});

check("the assigned-to choice: the not-assigned entry stores null", () => {
  const p = addPage("add_hms");
  for (const [data, want] of [["2", 2], ["-1", null], ["(Not Assigned)", null], ["1", 1]]) {
    p.run(`dwClient_ItemChanged(1, "user_name", ${JSON.stringify(data)})`);
    assert.strictEqual(p.item("assigned_to"), want, data);
  }
  p.run(`dwClient_ItemChanged(1, "comments", "2")`);
  assert.strictEqual(p.item("assigned_to"), 1, "other columns leave it alone");
});

check("item errors: the date and the durations have their own text", () => {
  const p = addPage("add_hms");
  for (const [column, answer, text] of [["date_logged", 1, "Invalid 'Date Logged'"],
                                        ["cc_mins", 1, "Invalid 'Call Duration'"],
                                        ["call_duration", 1, "Invalid 'Call Duration'"],
                                        ["comments", 0, null]]) {
    p.alerts.length = 0;
    assert.strictEqual(p.run(`dwClient_ItemError(1, "${column}", "x")`), answer, column);
    assert.deepStrictEqual(p.alerts, text ? [text] : [], column);
  }
});

check("page load: an empty date takes now, the hours box the focus, the row stays unchanged", () => {
  const p = addPage("add_hms", { date_logged: null, comments: "c" }, 2);
  p.run("f_setfocus()");
  assert.strictEqual(String(p.item("date_logged").year + 1900), "2026");
  assert.strictEqual(p.item("date_logged").hour, 12);
  assert.strictEqual(p.run("dwClient_dataForm.comments_0.value"), "c");
  assert.strictEqual(p.run("dwClient_dataForm.cc_mins_0.value"), 1);
  assert.deepStrictEqual(p.focused.slice(-1), ["cc_hours_0"]);
  assert.strictEqual(p.run("dwClient.GetItemStatus(1,0)"), 2);
  const s = addPage("add_std", {}, 1);
  s.run("f_setfocus()");
  assert.deepStrictEqual(s.focused, ["call_duration_0"]);
  assert.strictEqual(s.run("dwClient.GetItemStatus(1,0)"), 0);
});

check("a new entry's stopwatch runs from the page's load; the button toggles it", () => {
  assert.strictEqual(addPage("add_hms").timers.length, 0, "an existing entry's watch waits");
  const p = addPage("add_std", { cc_hours: 0, cc_mins: 0, cc_secs: 58 });
  assert.strictEqual(p.timers.length, 1, "started at load");
  p.timers[0].fn();
  assert.deepStrictEqual([p.item("cc_hours"), p.item("cc_mins"), p.item("cc_secs")], [0, 1, 0]);
  p.run(`dwClient_ButtonClicked(1, "cb_stopwatch")`);
  assert.strictEqual(p.run("ii_stop"), 1);
  p.run(`dwClient_ButtonClicked(1, "cb_stopwatch")`);
  assert.strictEqual(p.run("ii_stop"), 0);
  assert.strictEqual(p.run("CalcDuration(null,5,null)"), 300);
  assert.strictEqual(p.run("CalcDuration('1','2','3')"), 3723);
});

// ---- the call activity page ---------------------------------------------------------

check("activity: hours, minutes and seconds become the duration; 0 is a duration", () => {
  for (const [changes, want] of [[{ c_duration_hh: 1, c_duration_mm: 2, c_duration_ss: 3 }, 3723], [{}, 0],
                                 [{ c_duration_hh: null, c_duration_mm: 30, c_duration_ss: null }, 1800]]) {
    const p = actPage("act_hms", changes);
    assert.strictEqual(p.run("dwClient_OnSubmit()"), 0, p.alerts.join("|"));
    assert.strictEqual(p.item("activity_duration"), want);
  }
});

check("activity: the standard format refuses an empty or negative duration", () => {
  for (const [value, refused] of [[null, true], [-1, true], [0, false], [90, false]]) {
    const p = actPage("act_std", { activity_duration: value });
    assert.strictEqual(p.run("dwClient_OnSubmit()"), refused ? 1 : 0, String(value));
    assert.deepStrictEqual(p.alerts, refused ? ["Please enter a value for 'Activity Duration'"] : [], String(value));
    assert.deepStrictEqual(p.focused, refused ? ["activity_duration_0"] : [], String(value));
  }
});

check("activity: item errors and page load", () => {
  const p = actPage("act_hms");
  assert.strictEqual(p.run(`dwClient_ItemError(1, "c_duration_mm", "75")`), 1);
  assert.deepStrictEqual(p.alerts, ["Invalid 'Call Duration'"]);
  assert.strictEqual(p.run(`dwClient_ItemError(1, "activity_comment", "x")`), 0);
  p.run("f_setfocus()");
  assert.strictEqual(p.item("activity_date").hour, 12, "an empty date shows now");
  assert.deepStrictEqual(p.focused, ["c_duration_hh_0"]);
  assert.strictEqual(p.run("dwClient.GetItemStatus(1,0)"), 2);
  const s = actPage("act_std", {}, 1);
  s.run("f_setfocus()");
  assert.deepStrictEqual(s.focused, ["activity_duration_0"]);
  for (const empty of ["dwClient_ButtonClicked(1,'x')", "dwClient_UpdateStart()", "dwClient_ItemChanged(1,'a','b')"])
    assert.strictEqual(s.run(empty), undefined, empty);
});
}

for (flavour of Object.keys(flavours)) {
  scripts = flavours[flavour];
  cases();
}

if (failures.length) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log("further-call script checks passed");
