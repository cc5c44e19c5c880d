// What one page's HTML is made of, in bytes: the client runtime (copies
// carried, script elements naming it), the client objects (of which sealed
// contexts and rows), data blocks, the pages' own scripts, style
// attributes and <style> blocks, and the rest of the markup; and the whole
// gzipped at the host's default level (node's zlib: within a few hundred
// bytes of the host's figure, which page_sizes.sh prints). Reads the page
// from a file:
//   node bench/page_parts.mjs <page.html> [gzip level]
import fs from 'node:fs';
import zlib from 'node:zlib';

const html = fs.readFileSync(process.argv[2], 'utf8');
const level = Number(process.argv[3] || 2);
const bytes = (s) => Buffer.byteLength(s, 'utf8');
const parts = { runtime: 0, runtime_src: 0, objects: 0, contexts: 0, rows: 0, data: 0, scripts: 0, styles: 0 };
let rest = html;

// Takes every match of re out of rest, adding its bytes to parts[name].
function take(name, re, inner) {
  rest = rest.replace(re, (m, ...groups) => {
    parts[name] += bytes(m);
    if (inner) inner(m, groups);
    return '';
  });
}

take('runtime', /<script>\n\/\/ Client runtime of the DataWindow pages[\s\S]*?\n<\/script>/g);
take('runtime_src', /<script src="[^"]*dwruntime[^"]*"><\/script>/g);
take('objects', /<script>\nwindow\.\w+=DW_Runtime\.create\([\s\S]*?\n<\/script>/g, (m) => {
  for (const c of m.matchAll(/,ctx:"([^"]*)"/g)) parts.contexts += bytes(c[1]);
  const rows = /,rows:(\[[\s\S]*)\}\);\n<\/script>$/.exec(m);
  if (rows) parts.rows += bytes(rows[1]);
});
take('data', /<script type="application\/json"[^>]*>[\s\S]*?<\/script>/g);
take('scripts', /<script\b[^>]*>[\s\S]*?<\/script>/gi);
rest.replace(/ style="[^"]*"|<style\b[^>]*>[\s\S]*?<\/style>/gi, (m) => { parts.styles += bytes(m); return m; });
const markup = bytes(rest) - parts.styles;

const total = bytes(html);
const gzip = zlib.gzipSync(html, { level }).length;
const out = { total, gzip, ...parts, markup };
console.log(Object.entries(out).map(([k, v]) => `${k}=${v}`).join(' '));
