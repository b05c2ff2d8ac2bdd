// Reads the entries of an Access dictionary with mdb-reader (loaded only when an Access file is
// chosen: it is most of the page's script), by the rules the desktop reader
// follows: the table Data and its columns PName and CName are found without regard to letter
// case, rows come in stored order, a null value stays null (and reads as empty text), numbers
// come in their text form, and a missing column is an error as soon as there is a first row to
// read it from (CName is read before PName, so it is the one named when both are missing).

import "./buffer-shim.js";
import MDBReader from "mdb-reader";

// An error the user reads as it is: it names the file and what is wrong.
class DictionaryError extends Error {
  name = "DictionaryError";
}

function textOf(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "bigint") return String(value);
  if (typeof value === "boolean") return value ? "1" : "0";
  if (value instanceof Date) return value.toISOString();
  return String(value);
}

// Returns [{pname, cname}] with null for a null value.
export function readAccessEntries(bytes, name) {
  let reader, table;
  try {
    reader = new MDBReader(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    const tableName = reader.getTableNames().find((t) => t.toLowerCase() === "data");
    if (tableName === undefined) throw new DictionaryError(`词典 ${name} 中没有表 Data`);
    table = reader.getTable(tableName);
  } catch (e) {
    if (e instanceof DictionaryError) throw e;
    throw new DictionaryError(`无法打开词典 ${name}：不是 Access 数据库，或文件已损坏（${e.message}）`);
  }
  try {
    if (table.rowCount === 0) return [];
    const columns = table.getColumnNames();
    const find = (wanted) => columns.find((c) => c.toLowerCase() === wanted.toLowerCase());
    const cname = find("CName");
    const pname = find("PName");
    const missing = cname === undefined ? "CName" : pname === undefined ? "PName" : null;
    if (missing) throw new DictionaryError(`词典 ${name} 的表 Data 缺少列 ${missing}`);
    const rows = table.getData({ columns: [cname, pname] });
    return rows.map((row) => ({ cname: textOf(row[cname]), pname: textOf(row[pname]) }));
  } catch (e) {
    if (e instanceof DictionaryError) throw e;
    throw new DictionaryError(`读取词典 ${name} 时出错：文件已损坏（${e.message}）`);
  }
}

// Packs entries for the WebAssembly module (teochew_load_rows): per row a flags byte (1: PName
// null, 2: CName null), then PName and CName, each as a 4-byte little-endian length and UTF-8.
export function packRows(entries) {
  const encoder = new TextEncoder();
  const parts = [];
  let size = 0;
  for (const e of entries) {
    const p = e.pname === null ? new Uint8Array(0) : encoder.encode(e.pname);
    const c = e.cname === null ? new Uint8Array(0) : encoder.encode(e.cname);
    parts.push([(e.pname === null ? 1 : 0) | (e.cname === null ? 2 : 0), p, c]);
    size += 9 + p.length + c.length;
  }
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let at = 0;
  for (const [flags, p, c] of parts) {
    out[at++] = flags;
    for (const field of [p, c]) {
      view.setUint32(at, field.length, true);
      at += 4;
      out.set(field, at);
      at += field.length;
    }
  }
  return out;
}
