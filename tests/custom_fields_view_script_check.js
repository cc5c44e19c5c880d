// Runs the custom-field view page's click handler twice, on the page's own
// script (frame/custom_fields_view.js fed by the data block the page wrote)
// and on the text of the contract member of_getclickedjavascript after the
// same file without a data block, and checks both do the same; then clicks
// every tab cell of the page (its onClick attribute, of_gettabsjava) and
// checks it goes to its target of the data block.
// Usage: node custom_fields_view_script_check.js <page.html> <custom_fields_view.js> <members.js>
"use strict";
const fs = require("fs");
const vm = require("vm");
const assert = require("assert");

const [pageFile, scriptFile, membersFile] = process.argv.slice(2);
const html = fs.readFileSync(pageFile, "utf8");
const script = fs.readFileSync(scriptFile, "utf8");
const open = '<script type="application/json" id="custom_fields_view_data">';
const from = html.indexOf(open);
assert.ok(from >= 0, "the page has its data block");
const dataText = html.substring(from + open.length, html.indexOf("</script>", from));
const data = JSON.parse(dataText);

function sandbox(blockText, code) {
  const box = {
    window: { parent: { document: { location: { href: "(here)" } } } },
    document: { getElementById: () => ({ textContent: blockText }) },
  };
  vm.createContext(box);
  vm.runInContext(code, box);
  return box;
}

const flavours = {
  page: sandbox(dataText, script),
  members: sandbox("null", script + "\n" + fs.readFileSync(membersFile, "utf8")),
};
for (const [name, box] of Object.entries(flavours)) {
  for (const [objName, want] of [["t_details", data.details], ["value_1", "(here)"], ["", "(here)"]]) {
    box.window.parent.document.location.href = "(here)";
    box.dwClient_Clicked(1, objName);
    assert.strictEqual(box.window.parent.document.location.href, want, `${name}: ${objName}`);
  }
}

// The cells in the strip's order, each with the position it passes.
const cells = [...html.matchAll(/<td [^>]*onClick="([^"]*)"/g)].map((m) => m[1]);
const targets = data.tabs.filter((t) => t !== "");
assert.strictEqual(cells.length, targets.length, "one cell per target");
cells.forEach((code, i) => {
  const box = flavours.page;
  box.window.parent.document.location.href = "(here)";
  vm.runInContext(`(function(){ ${code} })()`, box);
  assert.strictEqual(box.window.parent.document.location.href, targets[i], code);
});
console.log("ok");
