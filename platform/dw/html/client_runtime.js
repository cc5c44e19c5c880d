// Client runtime of the DataWindow pages. Every generated fragment loads
// it by its versioned address; the guard keeps one copy per page, shared
// by all client objects on it ("dwClient", "dwSearch", ...). Each object
// keeps its own rows and state.
// Page scripts' hooks (<object>_ItemChanged, ...) are looked up by name when
// the event happens, so they may be defined after the fragment.
(function () {
  "use strict";
  if (window.DW_Runtime) return;

  var MAX_DEPTH = 64, MAX_TOKENS = 4000;

  // Presses of a pointer on the page, counted before the press moves the
  // focus: an entry refused as a press left its field is told once for that
  // press, whether or not the browser then delivers the press's click.
  var presses = 0;
  if (document.addEventListener) document.addEventListener("pointerdown", function () { presses++; }, true);

  function pad(n, w) { var s = String(n); while (s.length < w) s = "0" + s; return s; }
  function trim(s) { return String(s).replace(/^\s+|\s+$/g, ""); }

  // ---- client dates: year counted from 1900, month from 0 ----------------
  function isoOf(o, type) {
    var d = pad(o.year + 1900, 4) + "-" + pad(o.month + 1, 2) + "-" + pad(o.day, 2);
    var t = pad(o.hour || 0, 2) + ":" + pad(o.min || 0, 2) + ":" + pad(o.sec || 0, 2);
    return type === "d" ? d : type === "t" ? t : d + " " + t;
  }
  function DW_DatetimeClass2(date, time) {
    date = date || {}; time = time || {};
    this.year = date.year; this.month = date.month; this.day = date.day;
    this.hour = time.hour || 0; this.min = time.min || 0; this.sec = time.sec || 0;
  }
  DW_DatetimeClass2.prototype.toString = function () { return isoOf(this, "dt"); };
  function DW_Today() {
    var n = new Date();
    var d = new DW_DatetimeClass2({ year: n.getFullYear() - 1900, month: n.getMonth(), day: n.getDate() });
    d.toString = function () { return isoOf(this, "d"); };
    return d;
  }
  function DW_Now() {
    var n = new Date();
    return { hour: n.getHours(), min: n.getMinutes(), sec: n.getSeconds(),
             toString: function () { return isoOf(this, "t"); } };
  }
  // Model text "yyyy-mm-dd[ hh:mm:ss]" or "hh:mm:ss" as a client date.
  function dateObject(iso, type) {
    var m = /^(\d{4})-(\d\d)-(\d\d)(?:[ T](\d\d):(\d\d)(?::(\d\d))?)?/.exec(iso);
    var o = new DW_DatetimeClass2();
    if (m) {
      o.year = +m[1] - 1900; o.month = +m[2] - 1; o.day = +m[3];
      o.hour = +(m[4] || 0); o.min = +(m[5] || 0); o.sec = +(m[6] || 0);
    } else if ((m = /^(\d\d?):(\d\d)(?::(\d\d))?/.exec(iso))) {
      o.year = 0; o.month = 0; o.day = 1; o.hour = +m[1]; o.min = +m[2]; o.sec = +(m[3] || 0);
    }
    o.toString = function () { return isoOf(this, type); };
    return o;
  }
  function validParts(p) {
    if (p.mo < 1 || p.mo > 12 || p.d < 1 || p.h > 23 || p.mi > 59 || p.s > 59) return false;
    return p.d <= new Date(p.y, p.mo, 0).getDate();
  }
  function partsIso(p, type) {
    return isoOf({ year: p.y - 1900, month: p.mo - 1, day: p.d, hour: p.h, min: p.mi, sec: p.s }, type);
  }
  // ISO and "dd/mm/yyyy[ hh:mm[:ss]]" texts, as the server reads them.
  function parseDateText(text) {
    var m = /^(\d{4})-(\d\d?)-(\d\d?)(?:[ T](\d\d?):(\d\d)(?::(\d\d)(?:\.\d+)?)?)?$/.exec(text), p;
    if (m) p = { y: +m[1], mo: +m[2], d: +m[3], h: +(m[4] || 0), mi: +(m[5] || 0), s: +(m[6] || 0) };
    else if ((m = /^(\d\d?)\/(\d\d?)\/(\d{4})(?: (\d\d?):(\d\d)(?::(\d\d))?)?$/.exec(text)))
      p = { y: +m[3], mo: +m[2], d: +m[1], h: +(m[4] || 0), mi: +(m[5] || 0), s: +(m[6] || 0) };
    else if ((m = /^(\d\d?):(\d\d)(?::(\d\d))?$/.exec(text)))
      p = { y: 1900, mo: 1, d: 1, h: +m[1], mi: +m[2], s: +(m[3] || 0) };
    return p && validParts(p) ? p : null;
  }

  // ---- masks and display formats ------------------------------------------
  function dateTokens(mask) {
    var toks = [], i = 0, sawHour = false;
    while (i < mask.length) {
      var c = mask.charAt(i), lc = c.toLowerCase(), j = i;
      if ("dmyhs".indexOf(lc) >= 0) {
        while (j < mask.length && mask.charAt(j).toLowerCase() === lc) j++;
        var kind = lc;
        if (lc === "m" && sawHour) kind = "n";  // mm after hh is minutes
        if (lc === "h") sawHour = true;
        toks.push({ k: kind, w: j - i });
      } else {
        toks.push({ k: "l", t: c }); j = i + 1;
      }
      i = j;
    }
    return toks;
  }
  function isDateMask(mask) { return /[dyhs]/i.test(mask.replace(/'[^']*'|"[^"]*"/g, "")); }
  function parseWithMask(text, mask) {
    var toks = dateTokens(mask), p = { y: 1900, mo: 1, d: 1, h: 0, mi: 0, s: 0 }, i = 0;
    text = trim(text);
    for (var k = 0; k < toks.length; k++) {
      var t = toks[k];
      if (t.k === "l") { if (text.charAt(i) !== t.t) return null; i++; continue; }
      var min = t.k === "y" ? (t.w <= 2 ? 2 : 4) : 1, max = t.k === "y" ? min : 2;
      var m = new RegExp("^\\d{" + min + "," + max + "}").exec(text.substring(i));
      if (!m) return null;
      var v = +m[0]; i += m[0].length;
      if (t.k === "d") p.d = v; else if (t.k === "m") p.mo = v; else if (t.k === "n") p.mi = v;
      else if (t.k === "y") p.y = t.w <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : v;
      else if (t.k === "h") p.h = v; else if (t.k === "s") p.s = v;
    }
    return i === text.length && validParts(p) ? p : null;
  }
  function fitsNumberMask(text, mask) {
    var ints = 0, fracs = 0, after = false, signed = false, i;
    for (i = 0; i < mask.length; i++) {
      var c = mask.charAt(i);
      if (c === ".") after = true; else if (c === "-") signed = true;
      else if (c === "#" || c === "0") { if (after) fracs++; else ints++; }
    }
    var t = trim(text);
    if (t.charAt(0) === "-") { if (!signed) return false; t = t.substring(1); }
    var m = /^([\d,]*)(?:\.(\d*))?$/.exec(t);
    if (!m) return false;
    var id = m[1].replace(/,/g, "").length, fd = m[2] ? m[2].length : 0;
    if (id + fd === 0 || (m[2] !== undefined && fracs === 0)) return false;
    return id <= ints && fd <= fracs;
  }
  function fitsMask(text, mask) {
    if (text === "" || trim(mask) === "") return true;
    if (isDateMask(mask)) return parseWithMask(text, mask) !== null;
    if (/^-?[#0,.%]+$/.test(mask)) return fitsNumberMask(text, mask);
    if (text.length !== mask.length) return false;
    for (var i = 0; i < mask.length; i++) {
      var m = mask.charAt(i).toLowerCase(), c = text.charAt(i);
      if (m === "#" || m === "0") { if (!/\d/.test(c)) return false; }
      else if (m === "a") { if (!/[a-z0-9]/i.test(c)) return false; }
      else if (m !== "x" && m !== "!" && m !== "^" && c !== mask.charAt(i)) return false;
    }
    return true;
  }
  function formatNumber(v, fmt) {
    var sec = fmt.split(";"), f = v < 0 && sec.length > 1 ? sec[1] : sec[0];
    if (/general/i.test(f) || !/[#0]/.test(f)) return String(v);
    var x = Math.abs(v) * (f.indexOf("%") >= 0 ? 100 : 1), dot = f.indexOf(".");
    var decimals = dot < 0 ? 0 : (f.substring(dot + 1).match(/[#0]/g) || []).length;
    var minInt = ((dot < 0 ? f : f.substring(0, dot)).match(/0/g) || []).length;
    var parts = x.toFixed(decimals).split("."), ip = parts[0];
    while (ip.length < minInt) ip = "0" + ip;
    if (minInt === 0 && ip === "0" && decimals > 0) ip = "";
    if (f.indexOf(",") >= 0) ip = ip.replace(/\B(?=(\d{3})+(?!\d))/g, ",");
    var s = ip + (decimals ? "." + parts[1] : "");
    return (v < 0 && sec.length < 2 ? "-" : "") + s + (f.indexOf("%") >= 0 ? "%" : "");
  }
  function formatDate(iso, fmt) {
    var o = dateObject(iso, "dt"), toks = dateTokens(fmt.replace(/\[shortdate\]|\[date\]/ig, "dd/mm/yyyy")), s = "";
    for (var i = 0; i < toks.length; i++) {
      var t = toks[i];
      if (t.k === "l") s += t.t;
      else if (t.k === "y") s += t.w <= 2 ? pad((o.year + 1900) % 100, 2) : pad(o.year + 1900, 4);
      else {
        var v = t.k === "d" ? o.day : t.k === "m" ? o.month + 1 : t.k === "n" ? o.min : t.k === "h" ? o.hour : o.sec;
        s += t.w >= 2 ? pad(v, 2) : String(v);
      }
    }
    return s;
  }
  function formatValue(v, type, fmt) {
    if (v === null || v === undefined) return "";
    if (!fmt || !trim(fmt)) return String(v);
    if (type === "n") return formatNumber(v, fmt);
    if (type !== "s" && isDateMask(fmt)) return formatDate(v, fmt);
    return String(v);
  }

  // ---- the validation rule subset (docs/html-context.md) -------------------
  function Unsupported(why) { this.why = why; }
  function tokenize(src) {
    var toks = [], re = /\s*(?:(\d+(?:\.\d+)?)|('(?:~.|[^'~])*'|"(?:~.|[^"~])*")|([A-Za-z_][\w$#%]*)|(<=|>=|<>|!=|[-+*\/^=<>(),]))/y, m;
    re.lastIndex = 0;
    while (re.lastIndex < src.length) {
      if (/^\s*$/.test(src.substring(re.lastIndex))) break;
      m = re.exec(src);
      if (!m || toks.length > MAX_TOKENS) throw new Unsupported("syntax");
      if (m[1] !== undefined) toks.push({ t: "num", v: +m[1] });
      else if (m[2] !== undefined) toks.push({ t: "str", v: m[2].slice(1, -1).replace(/~(.)/g, "$1") });
      else if (m[3] !== undefined) toks.push({ t: "id", v: m[3].toLowerCase() });
      else toks.push({ t: "op", v: m[4] });
    }
    return toks;
  }
  function toNum(v) {
    if (v === null || typeof v === "number") return v;
    var s = trim(v);
    return s !== "" && /^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(s) ? +s : null;
  }
  function compare(a, b, op) {
    if (a === null || b === null) return null;
    if (typeof a !== typeof b) { var na = toNum(a), nb = toNum(b); if (na !== null && nb !== null) { a = na; b = nb; } else { a = String(a); b = String(b); } }
    var r = op === "=" ? a === b : op === "<>" || op === "!=" ? a !== b : op === "<" ? a < b :
            op === ">" ? a > b : op === "<=" ? a <= b : a >= b;
    return r ? 1 : 0;
  }
  function truth(v) { return v !== null && v !== 0 && v !== "" && v !== false; }
  var FUNCS = {
    gettext: function (a, ctx) { return ctx.text; },
    integer: function (a) { var n = toNum(a[0]); return n === null || n !== Math.floor(n) ? null : n; },
    number: function (a) { return toNum(a[0]); },
    len: function (a) { return a[0] === null ? null : String(a[0]).length; },
    trim: function (a) { return a[0] === null ? null : trim(a[0]); },
    upper: function (a) { return a[0] === null ? null : String(a[0]).toUpperCase(); },
    lower: function (a) { return a[0] === null ? null : String(a[0]).toLowerCase(); },
    isnull: function (a) { return a[0] === null ? 1 : 0; },
    isnumber: function (a) { return a[0] !== null && toNum(a[0]) !== null ? 1 : 0; },
    isdate: function (a) { return a[0] !== null && parseDateText(trim(a[0])) ? 1 : 0; },
    string: function (a) { return a[0] === null ? null : String(a[0]); },
    abs: function (a) { var n = toNum(a[0]); return n === null ? null : Math.abs(n); },
    left: function (a) { return a[0] === null ? null : String(a[0]).substring(0, toNum(a[1])); },
    right: function (a) { if (a[0] === null) return null; var s = String(a[0]); return s.substring(Math.max(0, s.length - toNum(a[1]))); },
    mid: function (a) { return a[0] === null ? null : String(a[0]).substr(toNum(a[1]) - 1, a.length > 2 ? toNum(a[2]) : undefined); },
    pos: function (a) { return a[0] === null || a[1] === null ? null : String(a[0]).indexOf(String(a[1])) + 1; },
    match: function (a) {
      if (a[0] === null || a[1] === null) return null;
      try { return new RegExp(String(a[1])).test(String(a[0])) ? 1 : 0; } catch (e) { throw new Unsupported("pattern"); }
    }
  };
  FUNCS.long = FUNCS.int = FUNCS.integer; FUNCS.real = FUNCS.dec = FUNCS.double = FUNCS.number;
  // Evaluates rule for one entry: 1/0, or undefined when the rule uses more
  // than this subset (the server then decides).
  function evalRule(rule, ctx) {
    var toks, pos = 0, depth = 0;
    try { toks = tokenize(rule); } catch (e) { return undefined; }
    function peek(v) { var t = toks[pos]; return t && (t.t === "op" || t.t === "id") && t.v === v; }
    function take(v) { if (!peek(v)) throw new Unsupported("expected " + v); pos++; }
    function enter() { if (++depth > MAX_DEPTH) throw new Unsupported("depth"); }
    function orE() { enter(); var v = andE(); while (peek("or")) { pos++; var r = andE(); v = truth(v) || truth(r) ? 1 : (v === null || r === null ? null : 0); } depth--; return v; }
    function andE() { var v = notE(); while (peek("and")) { pos++; var r = notE(); v = v === null || r === null ? (v === 0 || r === 0 ? 0 : null) : (truth(v) && truth(r) ? 1 : 0); } return v; }
    function notE() { if (peek("not")) { pos++; enter(); var v = notE(); depth--; return v === null ? null : (truth(v) ? 0 : 1); } return cmpE(); }
    function cmpE() {
      var a = addE(), t = toks[pos];
      if (peek("between")) { pos++; var lo = addE(); take("and"); var hi = addE(); var x = compare(a, lo, ">="), y = compare(a, hi, "<="); return x === null || y === null ? null : x && y; }
      if (t && t.t === "op" && /^(=|<>|!=|<|>|<=|>=)$/.test(t.v)) { pos++; return compare(a, addE(), t.v); }
      return a;
    }
    function addE() {
      var v = mulE();
      while (peek("+") || peek("-")) {
        var op = toks[pos++].v, r = mulE();
        if (v === null || r === null) v = null;
        else if (op === "+" && (typeof v === "string" || typeof r === "string")) v = String(v) + String(r);
        else { var a = toNum(v), b = toNum(r); v = a === null || b === null ? null : (op === "+" ? a + b : a - b); }
      }
      return v;
    }
    function mulE() {
      var v = unary();
      while (peek("*") || peek("/")) {
        var op = toks[pos++].v, a = toNum(v), b = toNum(unary());
        v = a === null || b === null ? null : op === "*" ? a * b : (b === 0 ? null : a / b);
      }
      return v;
    }
    function unary() { if (peek("-")) { pos++; enter(); var n = toNum(unary()); depth--; return n === null ? null : -n; } return primary(); }
    function primary() {
      var t = toks[pos++];
      if (!t) throw new Unsupported("end");
      if (t.t === "num" || t.t === "str") return t.v;
      if (t.t === "op" && t.v === "(") { var v = orE(); take(")"); return v; }
      if (t.t !== "id") throw new Unsupported("token");
      if (peek("(")) {
        pos++;
        var args = [];
        if (!peek(")")) { args.push(orE()); while (peek(",")) { pos++; args.push(orE()); } }
        take(")");
        if (t.v === "if") return args.length === 3 ? (truth(args[0]) ? args[1] : args[2]) : null;
        if (!FUNCS.hasOwnProperty(t.v)) throw new Unsupported("function " + t.v);
        return FUNCS[t.v](args, ctx);
      }
      var v = ctx.lookup(t.v);
      if (v === undefined) throw new Unsupported("name " + t.v);
      return v;
    }
    try {
      var r = orE();
      if (pos !== toks.length) return undefined;
      return truth(r) ? 1 : 0;
    } catch (e) {
      if (e instanceof Unsupported) return undefined;
      throw e;
    }
  }

  // ---- the client object -------------------------------------------------
  // cfg: name, ctx (sealed context), post (self link), first/last (shown
  // rows), row (current row), page, pages, rowCount, events, validate,
  // cols [name, type, rule, message], ctrls [name, column, edit style,
  // format, mask, on, off, empty-is-null], rows [row, status, flags, values,
  // withheld]: withheld (optional) marks with "1" the columns the server
  // kept back, which read as null until the page sets them.
  function Client(cfg) {
    var self = this;
    this.name = cfg.name; this.cfg = cfg; this.posting = false;
    this.currentRow = cfg.row; this.currentCol = 0;
    this.colIndex = {}; this.rows = {}; this.shown = {};
    // The entry last refused as it was left ({key, text, press}): told once.
    this.refused = null;
    cfg.cols.forEach(function (c, i) { self.colIndex[c[0].toLowerCase()] = i; });
    cfg.rows.forEach(function (r) {
      self.rows[r[0]] = { s: r[1], m: r[2].split("").map(Number), v: r[3],
                          w: r[4] ? r[4].split("").map(Number) : [] };
    });
    this.ctrls = cfg.ctrls.map(function (c) {
      return { name: c[0], col: c[1], kind: c[2], fmt: c[3], mask: c[4], on: c[5], off: c[6], nil: c[7] };
    });
    this.form = document.forms[cfg.name + "_dataForm"] || document.getElementById(cfg.name + "_dataForm");
    this.bind();
    fillLists(this.form);
  }
  var C = Client.prototype;

  // Drop-downs the form drew with their chosen option alone (data-hd-list):
  // the list comes from its versioned address, once per page however many
  // drop-downs share it, and from the browser's cache on later pages. The
  // chosen value stays chosen; one that the list does not hold stays first,
  // as the server draws it. A list that cannot be read leaves the choice.
  var listFetches = {};
  function fetchList(url) {
    if (!listFetches[url])
      listFetches[url] = fetch(url, { credentials: "same-origin" }).then(function (r) {
        if (!r.ok) throw new Error("list " + r.status);
        return r.json();
      });
    return listFetches[url];
  }
  function fillSelect(el, options) {
    var chosen = el.value, found = false, kept = null;
    var all = document.createDocumentFragment();
    options.forEach(function (o) {
      var opt = document.createElement("option");
      opt.value = o[0]; opt.text = o[1];
      if (!found && o[0] === chosen) { opt.selected = true; found = true; }
      all.appendChild(opt);
    });
    if (!found && el.options.length) kept = el.options[el.selectedIndex >= 0 ? el.selectedIndex : 0];
    while (el.firstChild) el.removeChild(el.firstChild);
    if (kept) el.appendChild(kept);
    el.appendChild(all);
    el.value = chosen;
    el.setAttribute("data-hd-filled", "1");
  }
  function fillLists(form) {
    if (!form || typeof form.querySelectorAll !== "function" || typeof fetch !== "function") return;
    Array.prototype.forEach.call(form.querySelectorAll("select[data-hd-list]"), function (el) {
      fetchList(el.getAttribute("data-hd-list")).then(function (list) {
        fillSelect(el, list.options);
      }, function () {});
    });
  }

  C.hook = function (ev) {
    if (!this.cfg.events) return null;
    var f = window[this.name + "_" + ev];
    return typeof f === "function" ? f : null;
  };
  C.element = function (row, ctrl) {
    if (!this.form) return null;
    var el = this.form.elements[ctrl.name + "_" + (row - this.cfg.first)];
    return el || null;
  };
  // Radio buttons come as a list, or as one element when there is one.
  function nodes(el) { return el.tagName ? [el] : Array.prototype.slice.call(el); }
  C.elementText = function (el, ctrl) {
    if (ctrl.kind === "checkbox") return el.checked ? ctrl.on : ctrl.off;
    if (ctrl.kind === "radio") {
      var list = nodes(el);
      for (var i = 0; i < list.length; i++) if (list[i].checked) return list[i].value;
      return "";
    }
    return el.value;
  };
  C.forShown = function (fn) {
    for (var r = this.cfg.first; r <= this.cfg.last; r++)
      for (var k = 0; k < this.ctrls.length; k++) {
        var el = this.element(r, this.ctrls[k]);
        if (el) fn(r, this.ctrls[k], el);
      }
  };
  C.bind = function () {
    var self = this, box = document.getElementById(this.name + "_dw");
    this.forShown(function (r, ctrl, el) {
      var key = ctrl.name + "_" + (r - self.cfg.first);
      self.shown[key] = self.elementText(el, ctrl);
      nodes(el).forEach(function (n) {
        n.addEventListener("change", function () { self.entered(r, ctrl); });
        n.addEventListener("focus", function () { self.currentRow = r; self.currentCol = ctrl.col + 1; });
      });
    });
    if (!box) return;
    box.addEventListener("click", function (e) {
      var t = e.target && e.target.closest ? e.target.closest("[data-dwbutton],[data-dwclick],[data-dwrow]") : null;
      if (!t) return;
      var row = parseInt(t.getAttribute("data-dwrow"), 10) || 0;
      if (row > 0 && self.rows[row]) self.currentRow = row;
      var button = t.getAttribute("data-dwbutton"), clicked = t.getAttribute("data-dwclick");
      if (button) {
        // The pointer press that left a refused entry was told of it then:
        // its click does nothing more (a keyboard's click, detail 0, is a
        // press of its own).
        if (e.detail > 0 && self.refused && self.refused.press === presses) return;
        var h = self.hook("ButtonClicked");
        if (h) h(row, button);
        var action = t.getAttribute("data-dwaction");
        if (action && !self.posting) self.buttonAction(action, row);
      } else if (clicked) {
        var c = self.hook("Clicked");
        if (c) c(row, clicked);
      }
    });
  };
  C.buttonAction = function (action, row) {
    if (action === "pagenext") this.ScrollNextPage();
    else if (action === "pageprior") this.ScrollPriorPage();
    else if (action === "update") this.Update();
    else if (action === "deleterow") this.DeleteRow(row || this.currentRow);
  };

  // Text typed or written into an element, as a model value: {ok, v}.
  C.fromText = function (text, ctrl) {
    var type = this.cfg.cols[ctrl.col][1], t = trim(text), p;
    if (type === "s") return { ok: true, v: text === "" ? null : text };
    if (t === "") return { ok: type !== "n" || !!ctrl.nil, v: null };
    if (ctrl.mask && !fitsMask(t, ctrl.mask)) return { ok: false };
    if (type === "n") {
      var n = toNum(t.replace(/,/g, "").replace(/%$/, ""));
      return n === null ? { ok: false } : { ok: true, v: n };
    }
    var mask = ctrl.mask || ctrl.fmt;
    p = mask && isDateMask(mask) ? parseWithMask(t, mask) : null;
    if (!p) p = parseDateText(t);
    return p ? { ok: true, v: partsIso(p, type) } : { ok: false };
  };
  // A value given to SetItem, as a model value: {ok, v}.
  C.fromValue = function (value, c) {
    var type = this.cfg.cols[c][1];
    if (value === null || value === undefined) return { ok: true, v: null };
    if (type === "s") return { ok: true, v: String(value) };
    if (type === "n") {
      if (typeof value === "number") return isFinite(value) ? { ok: true, v: value } : { ok: false };
      if (trim(value) === "") return { ok: true, v: null };
      var n = toNum(String(value).replace(/,/g, ""));
      return n === null ? { ok: false } : { ok: true, v: n };
    }
    if (typeof value === "object" && value.year !== undefined) {
      var o = { year: value.year, month: value.month, day: value.day, hour: value.hour, min: value.min, sec: value.sec };
      return { ok: true, v: isoOf(o, type) };
    }
    if (value instanceof Date)
      return { ok: true, v: partsIso({ y: value.getFullYear(), mo: value.getMonth() + 1, d: value.getDate(),
                                       h: value.getHours(), mi: value.getMinutes(), s: value.getSeconds() }, type) };
    if (trim(value) === "") return { ok: true, v: null };
    var p = parseDateText(trim(value));
    return p ? { ok: true, v: partsIso(p, type) } : { ok: false };
  };
  C.modelText = function (v) { return v === null || v === undefined ? "" : String(v); };

  // An entry in an element: converted, checked against the mask and the
  // validation rule, then either taken (ItemChanged) or refused (ItemError).
  C.entered = function (row, ctrl) {
    var el = this.element(row, ctrl), key = ctrl.name + "_" + (row - this.cfg.first);
    if (!el || !this.rows[row]) return true;
    var text = this.elementText(el, ctrl), col = this.cfg.cols[ctrl.col];
    this.currentRow = row;
    var conv = this.fromText(text, ctrl), ok = conv.ok;
    if (ok && this.cfg.validate && col[2]) {
      var self = this, data = this.rows[row];
      var verdict = evalRule(col[2], { text: text, lookup: function (name) {
        var c = self.colIndex[name];
        // A column kept back is unknown here: the rule is left unchecked.
        if (c === undefined || (c !== ctrl.col && data.w[c])) return undefined;
        return c === ctrl.col ? conv.v : (data.v[c] === undefined ? null : data.v[c]);
      } });
      ok = verdict !== 0;
    }
    if (!ok) {
      this.refused = { key: key, text: text, press: presses };
      var h = this.hook("ItemError"), answer = h ? h(row, col[0], text) : 0;
      if (answer != 1) alert(col[3] || "Item '" + text + "' does not pass validation test.");
      return false;
    }
    this.refused = null;
    this.store(row, ctrl.col, conv.v);
    this.shown[key] = text;
    this.refresh(row, ctrl.col, ctrl);
    var changed = this.hook("ItemChanged");
    if (changed) changed(row, col[0], text);
    return true;
  };
  C.store = function (row, c, v) {
    var r = this.rows[row];
    r.v[c] = v; r.m[c] = 1; r.w[c] = 0;
    if (r.s === 0) r.s = 1; else if (r.s === 2) r.s = 3;
  };
  // Shows the model value of column c in every control of the row on it
  // (but the one the entry came from).
  C.refresh = function (row, c, except) {
    var v = this.rows[row].v[c], type = this.cfg.cols[c][1], i = row - this.cfg.first;
    for (var k = 0; k < this.ctrls.length; k++) {
      var ctrl = this.ctrls[k];
      if (ctrl.col !== c || ctrl === except) continue;
      var el = this.element(row, ctrl), text = this.modelText(v);
      if (el) {
        if (ctrl.kind === "checkbox") el.checked = text === ctrl.on;
        else if (ctrl.kind === "radio") nodes(el).forEach(function (n) { n.checked = n.value === text; });
        else if (ctrl.kind === "password") el.value = "";
        else if (el.tagName === "SELECT") {
          el.value = text;
          if (el.value !== text) { var o = document.createElement("option"); o.value = text; o.text = text; el.add(o); el.value = text; }
        } else el.value = formatValue(v, type, ctrl.mask || ctrl.fmt);
        this.shown[ctrl.name + "_" + i] = this.elementText(el, ctrl);
        continue;
      }
      var span = document.getElementById(this.name + "_" + ctrl.name + "_" + i);
      if (!span) continue;
      if (ctrl.kind === "checkbox") { var box = span.querySelector("input"); if (box) box.checked = text === ctrl.on; }
      else if (ctrl.kind !== "password") span.textContent = formatValue(v, type, ctrl.fmt);
    }
  };
  C.col = function (column) {
    if (typeof column === "number") return column >= 1 && column <= this.cfg.cols.length ? column - 1 : -1;
    var c = this.colIndex[String(column).toLowerCase()];
    return c === undefined ? -1 : c;
  };

  // ---- what page scripts call ---------------------------------------------
  C.GetRow = function () { return this.currentRow; };
  C.GetItem = function (row, column) {
    var r = this.rows[row], c = this.col(column);
    if (!r || c < 0) return null;
    var v = r.v[c], type = this.cfg.cols[c][1];
    if (v === null || v === undefined) return null;
    return type === "d" || type === "dt" || type === "t" ? dateObject(v, type) : v;
  };
  C.SetItem = function (row, column, value) {
    var c = this.col(column);
    if (!this.rows[row] || c < 0) return -1;
    var conv = this.fromValue(value, c);
    if (!conv.ok) return -1;
    this.store(row, c, conv.v);
    this.refresh(row, c, null);
    return 1;
  };
  C.GetItemStatus = function (row, column) {
    var r = this.rows[row];
    if (!r) return 0;
    if (!column) return r.s;
    var c = this.col(column);
    return c >= 0 && r.m[c] ? 1 : 0;
  };
  // Sets the row's status (column 0 or ""): 0 not modified, 1 modified, 2
  // new, 3 new and modified. The columns' flags, which decide what is
  // posted, stay: a page that sets the status back after its own set-up
  // still posts what the set-up wrote.
  C.SetItemStatus = function (row, column, status) {
    var r = this.rows[row], s = Number(status);
    if (!r || column || !(s === 0 || s === 1 || s === 2 || s === 3)) return -1;
    r.s = s;
    return 1;
  };
  C.SetColumn = function (column) {
    var c = this.col(column);
    if (c < 0) return -1;
    this.currentCol = c + 1;
    for (var k = 0; k < this.ctrls.length; k++) {
      var el = this.ctrls[k].col === c ? this.element(this.currentRow, this.ctrls[k]) : null;
      if (el) { nodes(el)[0].focus(); return 1; }
    }
    return 1;
  };
  // Takes every element whose text changed since it was shown or taken. An
  // entry refused as the user left it, and not changed since, was told
  // then: the first AcceptText after it within the same press (the Submit
  // whose click left the field) stops again without telling it twice. A
  // later press tells it again: the alert may have swallowed the click.
  C.AcceptText = function () {
    var pending = [], self = this;
    this.forShown(function (r, ctrl, el) {
      if (self.elementText(el, ctrl) !== self.shown[ctrl.name + "_" + (r - self.cfg.first)]) pending.push([r, ctrl, el]);
    });
    var told = this.refused;
    this.refused = null;
    for (var i = 0; i < pending.length; i++) {
      var r = pending[i][0], ctrl = pending[i][1], el = pending[i][2];
      if (told && told.press === presses && told.key === ctrl.name + "_" + (r - this.cfg.first) &&
          told.text === this.elementText(el, ctrl)) {
        try { nodes(el)[0].focus(); } catch (e) { /* a field that cannot take the focus */ }
        return -1;
      }
      if (!this.entered(r, ctrl)) return -1;
    }
    return 1;
  };
  C.Update = function () {
    if (this.posting || this.AcceptText() !== 1) return -1;
    var start = this.hook("UpdateStart");
    if (start && start() == 1) return 0;
    var submit = this.hook("OnSubmit");
    if (submit && submit() == 1) return 0;
    return this.post("Update", this.currentRow);
  };
  C.DeleteRow = function (row) {
    if (this.posting) return -1;
    return this.post("DeleteRow", row || this.currentRow);
  };
  C.ScrollNextPage = function () {
    if (this.posting || this.AcceptText() !== 1) return -1;
    return this.post("PageNext", this.currentRow);
  };
  C.ScrollPriorPage = function () {
    if (this.posting || this.AcceptText() !== 1) return -1;
    return this.post("PagePrior", this.currentRow);
  };
  // Posts the action with the sealed context and the browser's part: the
  // row and the changed values of the inputs shown ("!name=" for null).
  C.post = function (action, row) {
    var parts = ["row=" + (row > 0 ? row : 0)], self = this;
    if (!(row > 0)) parts = [];
    this.forShown(function (r, ctrl, el) {
      var data = self.rows[r];
      if (!data || !data.m[ctrl.col]) return;
      var name = encodeURIComponent(ctrl.name + "_" + (r - self.cfg.first)), v = data.v[ctrl.col];
      if (ctrl.kind === "password" && v === null) return;
      parts.push(v === null ? "!" + name + "=" : name + "=" + encodeURIComponent(self.modelText(v)));
    });
    if (!this.form) return -1;
    this.form.elements[this.name + "_action"].value = action;
    this.form.elements[this.name + "_context"].value = this.cfg.ctx + "|" + parts.join("&");
    this.posting = true;
    this.form.submit();
    return 1;
  };

  window.DW_DatetimeClass2 = DW_DatetimeClass2;
  window.DW_Today = DW_Today;
  window.DW_Now = DW_Now;
  window.DW_Runtime = {
    create: function (cfg) { return new Client(cfg); },
    // For tests of the rule subset and masks.
    lib: { evalRule: evalRule, fitsMask: fitsMask, parseWithMask: parseWithMask, formatValue: formatValue }
  };
})();
