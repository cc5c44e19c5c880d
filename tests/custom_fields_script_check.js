// Runs the custom-field edit page's item-error handler twice, on the page's
// own script (frame/custom_fields_edit.js fed by the data block the page
// wrote) and on the script of the contract member
// of_getitemerrorjavascript after the same file without a data block, with
// a fake form, and checks both do the same.
// A date resets to today, whichever day the page was made on.
// Usage: node custom_fields_script_check.js <data.json> <custom_fields_edit.js> <members.js>
"use strict";
const fs = require("fs");
const vm = require("vm");
const assert = require("assert");

const [dataFile, pageFile, membersFile] = process.argv.slice(2);
const TODAY = /^\d{4}-\d{2}-\d{2}$/;
const flavours = {
  page: { data: fs.readFileSync(dataFile, "utf8"), code: fs.readFileSync(pageFile, "utf8") },
  members: { data: "null", code: fs.readFileSync(pageFile, "utf8") + "\n" + fs.readFileSync(membersFile, "utf8") },
};

function run(flavour) {
  const alerts = [], items = [];
  const sandbox = {
    alert: (m) => alerts.push(m),
    dwClient: { SetItem: (row, column, value) => items.push([row, column, value]) },
    document: { getElementById: () => ({ textContent: flavour.data }) },
  };
  vm.createContext(sandbox);
  vm.runInContext(flavour.code, sandbox);
  return (column) => {
    alerts.length = 0;
    items.length = 0;
    const result = sandbox.dwClient_ItemError(1, column, "abc");
    return { result, alerts: alerts.slice(), items: items.slice() };
  };
}

// The demo customer definition as the test changes it: field 1 text,
// field 2 a number labelled with quotes, field 3 a date.
const cases = [
  ["num_value_2", { result: 1, alerts: [`Invalid 'Staff "all' </script>'`], items: [[1, "num_value_2", 0]] }],
  ["date_value_3", { result: 1, alerts: ["Invalid 'Since'"], items: [[1, "date_value_3", "today"]] }],
  ["value_1", { result: 0, alerts: [], items: [] }],
  ["num_value_4", { result: 0, alerts: [], items: [] }],
  ["toString", { result: 0, alerts: [], items: [] }],
];
for (const [name, flavour] of Object.entries(flavours)) {
  const itemError = run(flavour);
  for (const [column, want] of cases) {
    const got = itemError(column);
    for (const item of got.items) {
      if (typeof item[2] === "string" && TODAY.test(item[2])) item[2] = "today";
    }
    assert.deepStrictEqual(got, want, `${name}: ${column}`);
  }
}
console.log("ok");
