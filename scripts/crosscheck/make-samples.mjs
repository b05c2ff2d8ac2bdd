// Writes the TSV dictionaries the cross-check builds into Access files.
//
//   node make-samples.mjs OUTDIR
//
// special.tsv  nulls, empty values, tabs, line breaks and backslashes inside values,
//              characters beyond U+FFFF, a value starting with U+FEFF, a 300-character value
// memo.tsv     a 100,000-character value (300,000 bytes of UTF-8) and some short ones
// mixed.tsv    20,000 entries, some with 3,000-character values
// random.tsv   2,000 entries of random sizes and scripts
// many.tsv     500,000 entries

import { writeFileSync } from "node:fs";
import { join } from "node:path";

const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: node make-samples.mjs OUTDIR");
  process.exit(2);
}

const escape = (v) =>
  v === null
    ? "\\N"
    : v.replace(/[\\\t\n\r]/g, (ch) => ({ "\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r" })[ch]);
const tsv = (entries) => entries.map(([p, c]) => `${escape(p)}\t${escape(c)}\n`).join("");

const special = [
  [null, "无"],
  ["你们", null],
  ["", "空"],
  ["空", ""],
  [null, null],
  ["", ""],
  ["硬", "𠕆"],
  ["足够", "𤰉"],
  ["妈妈", "阿𡟓"],
  ["tab\there", "line\nbreak\r\nend"],
  ["back\\slash", "\\N"],
  ["\uFEFF前导", "\uFEFF"],
  ["ASCII only", "Ünïcödé ÿ"],
  ["长".repeat(300), "短"],
  ["一", "\u4E00\u0100\u2000"],
  ["𠀀".repeat(200), "边界"],
];
writeFileSync(join(outDir, "special.tsv"), tsv(special));

const long = Array.from({ length: 100000 }, (_, i) => String.fromCodePoint(0x4e00 + (i % 20000))).join("");
writeFileSync(
  join(outDir, "memo.tsv"),
  tsv([
    ["说", "呾"],
    ["长", long],
    [long.slice(0, 5000), "中"],
    ["𤰉".repeat(3000), null],
    ["尾", ""],
    // Around the sizes where a value moves from the row to one LVAL row to a chain of them.
    ...[512, 513, 2040, 2041, 4076, 4077].map((n) => ["中".repeat(n), `${n}`]),
  ]),
);

// Long values on LVAL pages between the data pages.
const mixed = [];
for (let i = 0; i < 20000; ++i) {
  let c = `替换${i}`;
  if (i % 997 === 0) c += "长".repeat(3000);
  if (i % 7 === 0) c += "𤰉";
  mixed.push([i % 1000 === 1 ? null : `词${i}`, c]);
}
writeFileSync(join(outDir, "mixed.tsv"), tsv(mixed));

// Random values of every size and script, from a fixed seed.
let seed = 20261215;
const next = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const pick = (low, high) => low + Math.floor(next() * (high - low + 1));
const character = () => {
  switch (pick(0, 5)) {
    case 0: return String.fromCodePoint(pick(0x20, 0x7e));
    case 1: return String.fromCodePoint(pick(0xa0, 0x24f));
    case 2: return String.fromCodePoint(pick(0x4e00, 0x9fff));
    case 3: return String.fromCodePoint(pick(0x20000, 0x2a6df));
    case 4: return ["\t", "\n", "\r", "\\", "\u0100", "\u4e00", "\ufffd", "\u{10ffff}"][pick(0, 7)];
    default: return String.fromCodePoint(pick(0xe000, 0xfffd));
  }
};
const randomValue = () => {
  if (pick(0, 19) === 0) return null;
  const kind = pick(0, 9);
  const length = kind === 0 ? pick(200, 600) : kind === 1 ? pick(600, 3000) : kind === 2 ? pick(3000, 12000) : pick(0, 20);
  let s = "";
  for (let i = 0; i < length; ++i) s += character();
  return s;
};
const random = Array.from({ length: 2000 }, () => [randomValue(), randomValue()]);
// A first pattern that starts with U+FEFF would be taken for a byte order mark in the TSV.
if (random[0][0] !== null) random[0][0] = "x" + random[0][0];
writeFileSync(join(outDir, "random.tsv"), tsv(random));

const many = [];
for (let i = 0; i < 500000; ++i) {
  many.push([`词${i}`, i % 1000 === 0 ? null : `替换${i}${i % 7 === 0 ? "𠕆" : ""}`]);
}
writeFileSync(join(outDir, "many.tsv"), tsv(many));
