// Runs the further-call page's and the call activity page's client scripts
// on the pages the components rendered (tests/further_calls_script_test.cpp
// writes them from the real page code on a demo install): the client
// runtime, the client row with its withheld columns, the data block and the
// inputs exactly as the page drew them (tests/page_model.js), with a fixed
// clock. A case types into drawn inputs and submits through the client
// object; what the browser would post is checked. Every case runs twice:
// on the page's own script as the page wrote it, and on the pages' script
// files without a data block ("null") followed by the script the same
// component's automation members returned, which writes the values in
// itself. Usage:
//   node further_calls_script_check.js <dir> <additional_call.js> <additional_call_technician.js>
//        <call_activity.js> <stopwatch.js> <duration.js>
// where <dir> holds <scenario>.html (the page) and <scenario>.members.js
// (of_getjavascript's script, without its element) for the scenarios
//   add_new_<F>, add_edit_<F>   the further-call page, a new and a stored entry
//   act_new_<F>, act_edit_<F>   the activity page, a new and a stored record
// for each duration format F of FORMATS, and add_customer (a customer's new
// entry), add_long (a stored entry whose comment holds 4000 characters,
// format "Standard") and add_refused (a new entry of 1:02:03 for SUPPORT,
// refused by the server for its date in 2999). The call was logged on 4 March 2026, 09:00; stored
// entries on 10 March, 11:00, with a duration of 120 (standard formats) or
// 3725 seconds (the others); the page clock is 10 March 2026, 12:00:30.
"use strict";
const fs = require("fs");
const path = require("path");
const assert = require("assert");
const model = require("./page_model.js");

const [dir, addCommon, addTechnician, activityFile, stopwatch, duration] = process.argv.slice(2);
const read = (f) => fs.readFileSync(f, "utf8");

// The duration formats: scenario suffix, SYSPARAMS.SYSTEM_DURATIONFORMAT (null: NULL), standard.
const FORMATS = [
  ["hms", "hh:mm:ss", false], ["Standard", "Standard", true], ["standard", "standard", true],
  ["STANDARD", "STANDARD", true], ["null", null, false], ["empty", "", false],
];
const SCENARIOS = ["add_customer", "add_long", "add_refused"];
for (const [f] of FORMATS) SCENARIOS.push(`add_new_${f}`, `add_edit_${f}`, `act_new_${f}`, `act_edit_${f}`);

// The files in the order the pages write them, for the members' flavour.
const technicianFiles = [read(addCommon), read(stopwatch), read(duration), read(addTechnician)];
const activityFiles = [read(duration), read(activityFile)];
function filesOf(name, html) {
  if (name.startsWith("act_")) return { id: "call_activity_data", files: activityFiles };
  const technician = JSON.parse(model.parse(html).data.additional_call_data).technician;
  return { id: "additional_call_data", files: technician ? technicianFiles : [read(addCommon)] };
}
const pages = Object.fromEntries(SCENARIOS.map((name) => [name, {
  html: read(path.join(dir, name + ".html")),
  members: read(path.join(dir, name + ".members.js")),
}]));

let flavour = "";
// A page of the scenario in the current flavour.
function open(name) {
  const { html, members } = pages[name];
  if (flavour === "page") return model.load(html);
  const { id, files } = filesOf(name, html);
  return model.load(html, { code: [...files, members], data: { [id]: "null" } });
}

const failures = [];
function check(name, fn) {
  try { fn(); } catch (e) { failures.push(`${flavour}: ${name}: ${e.stack.split("\n").slice(0, 3).join(" / ")}`); }
}

// Submits and expects the post to go: no alert, the posted values.
function posts(p, what) {
  const rc = p.submit();
  assert.deepStrictEqual(p.alerts, [], `${what}: no alert`);
  assert.strictEqual(rc, 1, `${what}: posted`);
  return p.postedValues();
}
// Submits and expects the refusal: the alert, the focus, nothing posted.
function refused(p, text, focus, what) {
  const rc = p.submit();
  assert.deepStrictEqual(p.alerts, [text], what);
  if (focus) assert.strictEqual(p.focused[p.focused.length - 1], focus, what);
  assert.notStrictEqual(rc, 1, what);
  assert.strictEqual(p.posted, null, what);
}

// The duration a post carries, in seconds (undefined: none posted): the
// plain field in the standard format, else the parts.
const ADD_PARTS = ["call_duration", "cc_hours", "cc_mins", "cc_secs"];
const ACT_PARTS = ["activity_duration", "c_duration_hh", "c_duration_mm", "c_duration_ss"];
function postedSeconds(sent, [plain, h, m, s], standard) {
  if (standard) return sent[plain + "_0"] === undefined ? undefined : Number(sent[plain + "_0"]);
  if ([h, m, s].every((c) => sent[c + "_0"] === undefined)) return undefined;
  return Number(sent[h + "_0"] || 0) * 3600 + Number(sent[m + "_0"] || 0) * 60 + Number(sent[s + "_0"] || 0);
}

const MUST = "Please enter a value for 'Call Duration'";
const MUST_ACTIVITY = "Please enter a value for 'Activity Duration'";

function cases() {

// ---- every duration format ---------------------------------------------------------

for (const [f, format, standard] of FORMATS) {
  check(`further call, ${f}: the page sends the duration format its script reads`, () => {
    for (const name of [`add_new_${f}`, `add_edit_${f}`, `act_new_${f}`, `act_edit_${f}`]) {
      const p = open(name);
      assert.strictEqual(p.item("system_durationformat"), format, name);
      assert.strictEqual(p.drawn(name.startsWith("act_") ? "activity_duration" : "call_duration"), standard, name);
      assert.strictEqual(p.drawn(name.startsWith("act_") ? "c_duration_hh" : "cc_hours"), !standard, name);
    }
  });

  check(`further call, ${f}: a new entry posts the duration typed`, () => {
    const p = open(`add_new_${f}`);
    p.load();
    assert.strictEqual(p.run("ii_stop"), 0, "the watch runs from the page's load");
    if (standard) {
      p.type("call_duration", "120");
      p.second(); p.second(); p.second();  // the watch runs on, unseen
      const sent = posts(p, f);
      assert.strictEqual(sent.call_duration_0, "120");
      assert.strictEqual(p.item("call_duration"), 120);
    } else {
      p.run(`dwClient_ButtonClicked(1,"cb_stopwatch")`);  // stopped: the parts are the user's
      p.type("cc_hours", "0"); p.type("cc_mins", "2"); p.type("cc_secs", "0");
      const sent = posts(p, f);
      assert.deepStrictEqual([sent.cc_hours_0, sent.cc_mins_0, sent.cc_secs_0], ["0", "2", "0"]);
      assert.strictEqual(sent.call_duration_0, undefined, "no input: never posted");
      assert.strictEqual(p.item("call_duration"), 120);
    }
    assert.strictEqual(p.run("ii_stop"), 1, "an accepted submit stops the watch");
  });

  check(`further call, ${f}: a stored entry saves without its duration touched, and with it typed`, () => {
    const p = open(`add_edit_${f}`);
    p.load();
    assert.strictEqual(p.timers.length, 0, "a stored entry's watch waits");
    if (standard) assert.strictEqual(p.input("call_duration").value, "120");
    else assert.deepStrictEqual(["cc_hours", "cc_mins", "cc_secs"].map((c) => Number(p.input(c).value)), [1, 2, 5]);
    p.type("comments", "Edited");
    const sent = posts(p, f);
    assert.strictEqual(sent.comments_0, "Edited");
    assert.ok([undefined, standard ? 120 : 3725].includes(postedSeconds(sent, ADD_PARTS, standard)),
              "the duration as stored, or nothing");

    const q = open(`add_edit_${f}`);
    q.load();
    if (standard) {
      q.type("call_duration", "300");
      assert.strictEqual(posts(q, f).call_duration_0, "300");
    } else {
      q.type("cc_mins", "10");
      assert.strictEqual(posts(q, f).cc_mins_0, "10");
      assert.strictEqual(q.item("call_duration"), 4205);
    }
  });

  check(`further call, ${f}: a duration of 0 is refused`, () => {
    const p = open(`add_edit_${f}`);
    p.load();
    if (standard) {
      p.type("call_duration", "0");
      refused(p, MUST, "call_duration_0", f);
    } else {
      for (const c of ["cc_hours", "cc_mins", "cc_secs"]) p.type(c, "0");
      refused(p, MUST, "cc_hours_0", f);
    }
  });

  check(`activity, ${f}: a new record posts the duration typed`, () => {
    const p = open(`act_new_${f}`);
    p.load();
    if (standard) {
      p.type("activity_duration", "120");
      assert.strictEqual(posts(p, f).activity_duration_0, "120");
    } else {
      p.type("c_duration_mm", "2");
      const sent = posts(p, f);
      assert.strictEqual(sent.c_duration_mm_0, "2");
      assert.strictEqual(sent.activity_duration_0, undefined, "no input: never posted");
      assert.strictEqual(p.item("activity_duration"), 120);
    }
  });

  check(`activity, ${f}: a stored record saves without its duration touched, and with it typed`, () => {
    const p = open(`act_edit_${f}`);
    p.load();
    p.type("activity_comment", "Again");
    const sent = posts(p, f);
    assert.strictEqual(sent.activity_comment_0, "Again");
    assert.ok([undefined, standard ? 120 : 3725].includes(postedSeconds(sent, ACT_PARTS, standard)),
              "the duration as stored, or nothing");
    const q = open(`act_edit_${f}`);
    q.load();
    if (standard) {
      q.type("activity_duration", "0");
      assert.strictEqual(posts(q, f).activity_duration_0, "0", "0 is a duration here");
    } else {
      q.type("c_duration_ss", "6");
      assert.strictEqual(posts(q, f).c_duration_ss_0, "6");
      assert.strictEqual(q.item("activity_duration"), 3726);
    }
  });
}

// A page that did not send the format (the column withheld, as the
// further-call page sent it before it named it): the script never makes
// the duration from parts the page did not draw.
check("a withheld format never rewrites a typed duration", () => {
  for (const name of ["add_new_Standard", "add_edit_STANDARD", "act_new_standard", "act_edit_Standard"]) {
    const p = open(name);
    p.run(`(function(){ var r = dwClient.rows[1], c = dwClient.col("system_durationformat");
      r.v[c] = null; r.w[c] = 1; })()`);
    assert.strictEqual(p.item("system_durationformat"), null);
    p.load();
    const column = name.startsWith("act_") ? "activity_duration" : "call_duration";
    p.type(column, "120");
    p.second(); p.second();
    assert.strictEqual(posts(p, name)[column + "_0"], "120", name);
  }
  for (const name of ["add_edit_hms", "act_edit_hms"]) {
    const p = open(name);
    p.run(`(function(){ var r = dwClient.rows[1], c = dwClient.col("system_durationformat");
      r.v[c] = null; r.w[c] = 1; })()`);
    p.load();
    const part = name.startsWith("act_") ? "c_duration_mm" : "cc_mins";
    p.type(part, "7");
    assert.strictEqual(posts(p, name)[part + "_0"], "7", name);
  }
});

// ---- the further-call page's other checks ------------------------------------------

// [scenario, {input: typed text}, alert, focused element]
const refusals = [
  ["add_new_Standard", { call_duration: "-5" }, MUST, "call_duration_0"],
  ["add_new_standard", { call_duration: "60", date_logged: "" }, "Invalid 'Date Logged'", "date_logged_0"],
  ["add_new_STANDARD", { call_duration: "60", date_logged: "11/03/2026 09:00" },
   "Date Logged cannot be greater than current date", "date_logged_0"],
  ["add_new_Standard", { call_duration: "60", date_logged: "10/03/2026 12:01" },
   "Time Logged cannot be greater than current time", "date_logged_0"],
  ["add_edit_hms", { date_logged: "03/03/2026 23:00" },
   "Date Logged must be greater than the Date Logged of the initial call.", "date_logged_0"],
  ["add_edit_hms", { date_logged: "04/03/2026 09:00" },
   "Time Logged must be greater than the Time Logged of the initial call.", "date_logged_0"],
  ["add_edit_null", { date_logged: "04/03/2026 08:30" },
   "Time Logged must be greater than the Time Logged of the initial call.", "date_logged_0"],
];
refusals.forEach(([name, typed, text, focus], i) => check(`refusal ${i} (${text})`, () => {
  const p = open(name);
  p.load();
  for (const [input, value] of Object.entries(typed)) p.type(input, value);
  refused(p, text, focus, name);
  assert.strictEqual(p.run("ii_stop"), 0);
}));

check("an entry the engine refuses is told once, as the field's own", () => {
  const p = open("add_edit_Standard");
  p.load();
  p.type("call_duration", "");
  assert.deepStrictEqual(p.alerts, ["Invalid 'Call Duration'"]);
  p.alerts.length = 0;
  assert.notStrictEqual(p.submit(), 1);
  assert.strictEqual(p.posted, null);
});

check("the edges of the date rules pass", () => {
  for (const date of ["10/03/2026 12:00", "04/03/2026 09:01", "05/03/2026 08:00"]) {
    const p = open("add_edit_Standard");
    p.load();
    p.type("date_logged", date);
    assert.ok(posts(p, date).date_logged_0, date);
  }
});

check("new comment text is cut to 2000 characters, a longer stored one never", () => {
  for (const [name, length, kept] of [["add_customer", 2001, 2000], ["add_customer", 2000, 2000],
                                      ["add_edit_hms", 2500, 2000], ["add_long", 4500, 4000],
                                      ["add_long", 3999, 3999]]) {
    const p = open(name);
    p.load();
    p.type("comments", "x".repeat(length));
    assert.strictEqual(posts(p, name).comments_0.length, kept, `${name} ${length}`);
  }
});

check("the customer's page: the comment check alone, on his one input", () => {
  const p = open("add_customer");
  for (const absent of ["f_setfocus", "Stopwatch", "dwClient_ItemChanged", "dwClient_ItemError",
                        "hd_addcall_technician_submit"])
    assert.strictEqual(p.run(`typeof ${absent}`), "undefined", absent);
  assert.deepStrictEqual(p.parsed.form.inputs.map((i) => i.name).filter((n) => !n.startsWith("dwClient_")),
                         ["comments_0"]);
  assert.strictEqual(p.item("system_durationformat"), null, "a customer's page withholds it");
  p.type("comments", "Any news?");
  assert.strictEqual(posts(p, "customer").comments_0, "Any news?");
});

check("the assigned-to choice: the not-assigned entry stores null", () => {
  const p = open("add_edit_hms");
  p.load();
  for (const [data, want] of [["2", 2], ["-1", null], ["1", 1]]) {
    p.choose("user_name", data);
    assert.strictEqual(p.item("assigned_to"), want, data);
  }
  p.run(`dwClient_ItemChanged(1, "user_name", "(Not Assigned)")`);
  assert.strictEqual(p.item("assigned_to"), null, "the none text");
  p.choose("user_name", "2");
  p.type("comments", "2");
  assert.strictEqual(p.item("assigned_to"), 2, "other columns leave it alone");
});

check("item errors: the date and the durations have their own text", () => {
  const p = open("add_edit_hms");
  for (const [column, answer, text] of [["date_logged", 1, "Invalid 'Date Logged'"],
                                        ["cc_mins", 1, "Invalid 'Call Duration'"],
                                        ["call_duration", 1, "Invalid 'Call Duration'"],
                                        ["comments", 0, null]]) {
    p.alerts.length = 0;
    assert.strictEqual(p.run(`dwClient_ItemError(1, "${column}", "x")`), answer, column);
    assert.deepStrictEqual(p.alerts, text ? [text] : [], column);
  }
  p.alerts.length = 0;
  p.type("cc_mins", "75");
  assert.deepStrictEqual(p.alerts, ["Invalid 'Call Duration'"], "the form's rule, told in the page's words");
});

check("page load: an empty date takes now, the first duration input the focus, the row stays unchanged", () => {
  const p = open("add_new_hms");
  assert.strictEqual(p.item("date_logged"), null);
  p.load();
  assert.strictEqual(String(p.item("date_logged").year + 1900), "2026");
  assert.strictEqual(p.item("date_logged").hour, 12);
  assert.deepStrictEqual(p.focused.slice(-1), ["cc_hours_0"]);
  assert.strictEqual(p.run("dwClient.GetItemStatus(1,0)"), 2);
  const s = open("add_edit_Standard");
  s.load();
  assert.deepStrictEqual(s.focused, ["call_duration_0"]);
  assert.strictEqual(s.run("dwClient.GetItemStatus(1,0)"), 0);
  assert.strictEqual(s.input("comments").value, "Rang back");
});

check("a new entry's stopwatch runs from the page's load; the button toggles it", () => {
  const p = open("add_new_hms");
  assert.strictEqual(p.timers.filter((t) => t.live).length, 1, "started at load");
  p.second();
  assert.deepStrictEqual(["cc_hours", "cc_mins", "cc_secs"].map((c) => p.input(c).value), ["00", "00", "02"]);
  p.run(`dwClient_ButtonClicked(1, "cb_stopwatch")`);
  assert.strictEqual(p.run("ii_stop"), 1);
  p.run(`dwClient_ButtonClicked(1, "cb_stopwatch")`);
  assert.strictEqual(p.run("ii_stop"), 0);
  assert.strictEqual(p.run("CalcDuration(null,5,null)"), 300);
  assert.strictEqual(p.run("CalcDuration('1','2','3')"), 3723);
});

check("a refused new entry keeps the assignee chosen and its watch stopped at the duration typed", () => {
  const p = open("add_refused");
  p.load();
  assert.strictEqual(p.timers.filter((t) => t.live).length, 0, "not started at load");
  const parts = () => ["cc_hours", "cc_mins", "cc_secs"].map((c) => Number(p.input(c).value));
  assert.deepStrictEqual(parts(), [1, 2, 3]);
  p.second();
  assert.deepStrictEqual(parts(), [1, 2, 3]);
  assert.strictEqual(p.input("user_name").value, "2");
  p.type("date_logged", "10/03/2026 11:30");
  posts(p, "mended");
  assert.strictEqual(p.item("call_duration"), 3723);
  assert.strictEqual(p.item("user_name"), "2", "the choice the server takes the code from");
});

// ---- the call activity page's other checks -------------------------------------------

check("activity: the standard format refuses a negative duration; 0 is one", () => {
  const p = open("act_new_Standard");
  p.load();
  p.type("activity_duration", "-1");
  refused(p, MUST_ACTIVITY, "activity_duration_0", "-1");
  // A new record's 0 shows as an empty box (the format "######") and is posted as it is.
  const q = open("act_new_STANDARD");
  q.load();
  assert.strictEqual(q.item("activity_duration"), 0);
  assert.strictEqual(q.input("activity_duration").value, "0", "f_setfocus writes the row's value in");
  posts(q, "the form's 0");
});

check("activity: item errors and page load", () => {
  const p = open("act_new_hms");
  assert.strictEqual(p.run(`dwClient_ItemError(1, "c_duration_mm", "75")`), 1);
  assert.deepStrictEqual(p.alerts, ["Invalid 'Call Duration'"]);
  assert.strictEqual(p.run(`dwClient_ItemError(1, "activity_comment", "x")`), 0);
  p.load();
  assert.strictEqual(p.item("activity_date").hour, 12, "an empty date shows now");
  assert.deepStrictEqual(p.focused, ["c_duration_hh_0"]);
  assert.strictEqual(p.run("dwClient.GetItemStatus(1,0)"), 2);
  const s = open("act_edit_standard");
  s.load();
  assert.deepStrictEqual(s.focused, ["activity_duration_0"]);
  assert.strictEqual(s.run("dwClient.GetItemStatus(1,0)"), 0);
  for (const empty of ["dwClient_ButtonClicked(1,'x')", "dwClient_UpdateStart()", "dwClient_ItemChanged(1,'a','b')"])
    assert.strictEqual(s.run(empty), undefined, empty);
});
}

for (flavour of ["page", "members"]) cases();

if (failures.length) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log("further-call script checks passed");
