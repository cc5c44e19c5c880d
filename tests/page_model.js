// A page as the browser gets it, run in node without a browser: the client
// runtime and the client object (`window.dwClient = DW_Runtime.create(...)`)
// exactly as the page wrote them, so a column the page withheld arrives
// null and marked withheld; the page's data blocks; the inputs the page drew
// (and only those), with the values they show; then the page's own script,
// or script text given in its place. A fixed clock stands in for the
// browser's. The script checks (tests/*_script_check.js) build their cases
// on it: a user types into a drawn input (`type`), never sets a column the
// page did not draw, and submits through the client object (`submit`),
// which posts what a browser would post.
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

// The runtime a page names by its address ("/dwruntime.<hash>.js", the web
// host serves it): this tree's runtime, when the address is its version.
function namedRuntime(html) {
  const m = /<script src="\/dwruntime\.([0-9a-f]{16})\.js"><\/script>/.exec(html);
  if (!m) return null;
  const text = fs.readFileSync(path.join(__dirname, "..", "platform", "dw", "html", "client_runtime.js"), "utf8");
  const hash = crypto.createHash("sha256").update(text, "utf8").digest("hex").slice(0, 16);
  if (hash !== m[1]) throw new Error(`the page names runtime ${m[1]}, the tree holds ${hash}`);
  return text;
}

// 10 March 2026, 12:00:30 local time: the clock of every page.
const NOW = [2026, 2, 10, 12, 0, 30];

function unescapeHtml(s) {
  return s.replace(/&(#x[0-9a-f]+|#\d+|amp|lt|gt|quot|apos|nbsp);/gi, (m, e) => {
    const k = e.toLowerCase();
    if (k[0] === "#") return String.fromCodePoint(k[1] === "x" ? parseInt(k.slice(2), 16) : parseInt(k.slice(1), 10));
    return { amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'", nbsp: "\u00a0" }[k];
  });
}

function attributes(text) {
  const out = {};
  for (const m of text.matchAll(/([A-Za-z_:][-\w:.]*)(?:\s*=\s*("([^"]*)"|'([^']*)'|[^\s"'>]+))?/g))
    out[m[1].toLowerCase()] = m[2] === undefined ? "" : unescapeHtml(m[3] ?? m[4] ?? m[2]);
  return out;
}

// What one rendered page holds: { runtime, client, data: {id: text},
// script (the page's own, after its data block), form: {name, inputs:
// [{tag, type, name, value, checked, options}]} }.
function parse(html) {
  const found = { data: {}, script: null, runtime: null, client: null, form: null };
  for (const m of html.matchAll(/<script type="application\/json" id="([^"]+)">([\s\S]*?)<\/script>(\n<SCRIPT language=JavaScript>\n([\s\S]*?)<\/SCRIPT>)?/g)) {
    found.data[unescapeHtml(m[1])] = m[2];
    if (m[4] !== undefined && found.script === null) found.script = m[4];
  }
  for (const m of html.matchAll(/<script>\n([\s\S]*?)\n<\/script>/g)) {
    if (/^window\.\w+=DW_Runtime\.create\(/.test(m[1])) found.client = m[1];
  }
  found.runtime = namedRuntime(html);
  const form = /<form name="(\w+)_dataForm"[^>]*>([\s\S]*?)<\/form>/.exec(html);
  if (form) {
    const inputs = [];
    for (const m of form[2].matchAll(/<(input|select|textarea)\b([^>]*)>/gi)) {
      const tag = m[1].toUpperCase(), a = attributes(m[2]);
      const input = { tag, type: (a.type || (tag === "INPUT" ? "text" : tag.toLowerCase())).toLowerCase(),
                      name: a.name, id: a.id, value: a.value ?? "", checked: "checked" in a,
                      disabled: "disabled" in a, options: [] };
      const rest = form[2].slice(m.index + m[0].length);
      if (tag === "TEXTAREA") input.value = unescapeHtml(rest.slice(0, rest.indexOf("</textarea>")));
      if (tag === "SELECT") {
        const body = rest.slice(0, rest.indexOf("</select>"));
        for (const o of body.matchAll(/<option\b([^>]*)>([\s\S]*?)<\/option>/gi)) {
          const oa = attributes(o[1]);
          input.options.push({ value: oa.value ?? unescapeHtml(o[2]), text: unescapeHtml(o[2]),
                               selected: "selected" in oa });
        }
        const chosen = input.options.find((o) => o.selected) || input.options[0];
        input.value = chosen ? chosen.value : "";
      }
      if (input.name) inputs.push(input);
    }
    found.form = { name: form[1], inputs };
  }
  return found;
}

// Loads a page: `html` the page's text; `options.code` script texts to run
// in place of the page's own script, `options.data` the data blocks' texts
// then (by id, "null" for none). Answers the page object the checks use.
function load(html, options = {}) {
  const parsed = parse(html);
  if (!parsed.runtime || !parsed.client || !parsed.form) throw new Error("not a page with a client form");
  const page = { alerts: [], confirms: [], focused: [], timers: [], posted: null, parsed };
  const elements = {};
  const element = (input) => {
    let value = input.value;
    const el = {
      tagName: input.tag, type: input.type, name: input.name, id: input.id,
      // An input's value is text, whatever a script assigns.
      get value() { return value; },
      set value(v) { value = v === null || v === undefined ? "" : String(v); },
      checked: input.checked, disabled: input.disabled, options: input.options.slice(), listeners: {},
      addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); },
      dispatch(type) { for (const fn of this.listeners[type] || []) fn({ target: this }); },
      focus() {
        if (this.disabled) return;
        page.document.activeElement = this;
        page.focused.push(this.name);
        this.dispatch("focus");
      },
      add(o) { this.options.push(o); },
      remove(i) { this.options.splice(i, 1); },
      closest() { return null; },
    };
    return el;
  };
  for (const input of parsed.form.inputs) {
    const el = element(input);
    if (input.type === "radio") {
      // A group: a list of its buttons.
      (elements[input.name] = elements[input.name] || []).push(el);
    } else {
      elements[input.name] = el;
    }
  }
  const formName = parsed.form.name + "_dataForm";
  const form = Object.assign(Object.create(null), elements, {
    name: formName, elements,
    submit() { page.posted = { action: elements[parsed.form.name + "_action"].value,
                               context: elements[parsed.form.name + "_context"].value }; },
  });
  const data = options.code ? options.data || {} : parsed.data;
  page.document = {
    forms: { [formName]: form }, activeElement: null,
    getElementById(id) {
      if (id === formName) return form;
      if (Object.prototype.hasOwnProperty.call(data, id)) return { textContent: data[id] };
      return null;
    },
    createElement(tag) { return { tagName: String(tag).toUpperCase(), value: "", text: "" }; },
  };
  page.asked = [];
  const sandbox = {
    document: page.document, [formName]: form,
    alert(t) { page.alerts.push(String(t)); },
    confirm(t) { page.confirms.push(String(t)); return true; },
    setTimeout(fn, ms) { page.timers.push({ fn, ms, live: true }); return page.timers.length; },
    clearTimeout(id) { if (page.timers[id - 1]) page.timers[id - 1].live = false; },
    fetch(url, opts) { return new Promise((resolve) => page.asked.push({ url, options: opts, resolve })); },
  };
  sandbox.window = sandbox;
  const ctx = vm.createContext(sandbox);
  vm.runInContext(`(function(){ const Real = Date; const at = new Real(${NOW.join(",")}).getTime();
    class Fixed extends Real { constructor(...a) { if (a.length === 0) super(at); else super(...a); }
      static now() { return at; } }
    globalThis.Date = Fixed; })();`, ctx);
  vm.runInContext(parsed.runtime, ctx);
  vm.runInContext(parsed.client, ctx);
  for (const code of options.code || [parsed.script]) if (code) vm.runInContext(code, ctx);
  page.ctx = ctx;
  page.form = form;
  page.run = (code) => vm.runInContext(code, ctx);
  page.item = (c) => vm.runInContext(`dwClient.GetItem(1, ${JSON.stringify(c)})`, ctx);
  page.text = (c) => { const v = page.item(c); return v === null ? null : String(v); };
  // Whether the page kept the column's value back (it reads null here).
  page.withheld = (column) =>
    page.run(`(function(){ var r = dwClient.rows[1], c = dwClient.col(${JSON.stringify(column)});
      return !!(r && c >= 0 && r.w[c]); })()`);
  page.drawn = (name) => Object.prototype.hasOwnProperty.call(elements, name + "_0");
  page.input = (name) => {
    if (!page.drawn(name)) throw new Error(`the page drew no input for ${name}`);
    return elements[name + "_0"];
  };
  // The user types text into a drawn input and leaves it.
  page.type = (name, text) => {
    const el = page.input(name);
    el.value = String(text);
    el.dispatch("change");
  };
  // The user picks an option of a drawn list (by its value).
  page.choose = (name, value) => page.type(name, value);
  // The user ticks or clears a drawn check box.
  page.tick = (name, on) => {
    const el = page.input(name);
    el.checked = !!on;
    el.dispatch("change");
  };
  // The host page's load handler.
  page.load = () => page.run("if(typeof f_setfocus==='function') f_setfocus()");
  // Submit as the page's button does (dwClient.Update()): answers the
  // client object's result; page.posted then holds what went to the server.
  page.submit = () => {
    page.posted = null;
    return page.run("dwClient.Update()");
  };
  // The posted browser part as name -> text ("!name" for null).
  page.postedValues = () => {
    if (!page.posted) return null;
    const part = page.posted.context.slice(page.posted.context.indexOf("|") + 1);
    const out = {};
    for (const pair of part.split("&")) {
      if (!pair) continue;
      const at = pair.indexOf("=");
      out[decodeURIComponent(pair.slice(0, at))] = decodeURIComponent(pair.slice(at + 1));
    }
    return out;
  };
  // Runs the page's timers that are due once (a second of the clock).
  page.second = () => {
    const due = page.timers.filter((t) => t.live);
    for (const t of due) {
      t.live = false;
      if (typeof t.fn === "function") t.fn();
      else page.run(String(t.fn));
    }
  };
  return page;
}

module.exports = { NOW, parse, load, unescapeHtml };
