// Reads an Access dictionary written by teochew with readers that are not ours and compares
// every value with the TSV dictionary it was built from.
//
//   node check.mjs DB.mdb WORDS.tsv [TABLE PATTERN_COLUMN REPLACEMENT_COLUMN]
//
// mdb-reader (npm) must give back every value exactly, nulls as nulls, the IDs 1..n in order.
// mdb-export (mdbtools) must give back every value too, within its known limits: characters
// beyond U+FFFF come out as "??" and an empty value looks like a null.
// Exit status 0 when all agree, 1 with the first differences on stderr.

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [dbFile, tsvFile, table = "Data", patternColumn = "PName", replacementColumn = "CName"] =
  process.argv.slice(2);
if (!dbFile || !tsvFile) {
  console.error("usage: node check.mjs DB.mdb WORDS.tsv [TABLE PATTERN REPLACEMENT]");
  process.exit(2);
}

// The TSV format of teochew: escapes \t \n \r \\, a field that is exactly \N is null.
function unescapeField(field) {
  if (field === "\\N") return null;
  return field.replace(/\\(.)/g, (_, c) => ({ t: "\t", n: "\n", r: "\r", "\\": "\\" })[c]);
}
function readTsv(file) {
  let text = readFileSync(file, "utf8");
  if (text.startsWith("\uFEFF")) text = text.slice(1);
  const lines = text.split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines.map((line) => {
    const fields = line.replace(/\r$/, "").split("\t");
    if (fields.length !== 2) throw new Error(`${file}: not two fields: ${line}`);
    return fields.map(unescapeField);
  });
}

const expected = readTsv(tsvFile);
let failures = 0;
function fail(message) {
  if (++failures <= 10) console.error(message);
}
const show = (v) => (v === null ? "null" : JSON.stringify(v.length > 60 ? v.slice(0, 60) + "…" : v));

// mdb-reader: exact.
const reader = new MDBReader(readFileSync(dbFile));
const names = reader.getTableNames();
if (!names.includes(table)) fail(`mdb-reader: no table ${table} among ${names.join(", ")}`);
const t = reader.getTable(table);
const columns = t.getColumns();
const columnNames = columns.map((c) => c.name);
for (const name of ["ID", patternColumn, replacementColumn])
  if (!columnNames.includes(name)) fail(`mdb-reader: no column ${name} among ${columnNames.join(", ")}`);
if (t.rowCount !== expected.length)
  fail(`mdb-reader: the table definition counts ${t.rowCount} rows, expected ${expected.length}`);
const rows = t.getData();
if (rows.length !== expected.length)
  fail(`mdb-reader: read ${rows.length} rows, expected ${expected.length}`);
for (let i = 0; i < Math.min(rows.length, expected.length); ++i) {
  const row = rows[i];
  const [p, c] = expected[i];
  if (row.ID !== i + 1) fail(`mdb-reader: row ${i + 1}: ID ${row.ID}`);
  if (row[patternColumn] !== p)
    fail(`mdb-reader: row ${i + 1}: ${patternColumn} ${show(row[patternColumn])}, expected ${show(p)}`);
  if (row[replacementColumn] !== c)
    fail(`mdb-reader: row ${i + 1}: ${replacementColumn} ${show(row[replacementColumn])}, expected ${show(c)}`);
}
const types = Object.fromEntries(columns.map((c) => [c.name, c.type]));
console.log(
  `mdb-reader: ${rows.length} rows, columns ${columns.map((c) => `${c.name} ${c.type}`).join(", ")}`,
);

// mdb-export: its own text form. -e escapes tab, line feed, carriage return and backslash the
// way our TSV does; -0 marks nulls.
const exported = execFileSync(
  "mdb-export",
  ["-H", "-d", "\t", "-Q", "-e", "-0", "N", dbFile, table],
  { maxBuffer: 1 << 30, encoding: "utf8" },
);
const exportedLines = exported.split("\n");
if (exportedLines[exportedLines.length - 1] === "") exportedLines.pop();
if (exportedLines.length !== expected.length)
  fail(`mdb-export: ${exportedLines.length} rows, expected ${expected.length}`);
const exportForm = (v) =>
  v === null || v === ""
    ? "N"
    : v
        .replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g, "??")
        .replace(/[\\\t\n\r]/g, (ch) => ({ "\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r" })[ch]);
let cut = 0;
for (let i = 0; i < Math.min(exportedLines.length, expected.length); ++i) {
  const want = `${i + 1}\t${exportForm(expected[i][0])}\t${exportForm(expected[i][1])}`;
  if (exportedLines[i] === want) continue;
  // mdb-export cuts a value at its bind size (200,000 bytes): accept a cut prefix then.
  const fields = exportedLines[i].split("\t");
  const wantFields = want.split("\t");
  const isCut = fields.length === 3 && fields.every((f, k) => wantFields[k].startsWith(f)) &&
    fields.some((f) => Buffer.byteLength(f) >= 199000);
  if (isCut) {
    ++cut;
    continue;
  }
  fail(`mdb-export: row ${i + 1}: ${show(exportedLines[i])}, expected ${show(want)}`);
}
console.log(`mdb-export: ${exportedLines.length} rows${cut ? ` (${cut} cut at mdb-export's 200,000-byte limit)` : ""}`);

if (failures) {
  console.error(`${failures} difference(s) in ${dbFile} (${Object.entries(types).map(([k, v]) => `${k}:${v}`).join(" ")})`);
  process.exit(1);
}
console.log(`ok: ${dbFile}`);
