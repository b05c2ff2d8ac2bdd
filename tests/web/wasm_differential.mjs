// Replays the cases that wasm-cases wrote (random dictionaries and texts with what the native
// one-by-one reference gives) through the WebAssembly engine under node, the module the web page
// runs, and fails on the first difference. Each case is also translated the way the page
// translates a long text, in pieces cut before characters that no pattern holds, with tiny pieces.
//
// Usage: node wasm_differential.mjs TEOCHEW_JS TEOCHEW_WASM CASES

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { Engine, Status } from "../../web/src/engine.js";

const [gluePath, wasmPath, casesPath] = process.argv.slice(2);
const createTeochewModule = createRequire(import.meta.url)(gluePath);
const engine = new Engine(await createTeochewModule({ wasmBinary: readFileSync(wasmPath) }));

const data = readFileSync(casesPath);
let at = 0;
const u32 = () => {
  const v = data.readUInt32LE(at);
  at += 4;
  return v;
};
const bytes = () => {
  const n = u32();
  const b = data.subarray(at, at + n);
  at += n;
  return new Uint8Array(b);
};
const show = (b) => JSON.stringify(Buffer.from(b).toString("latin1").length < 400 ? Buffer.from(b).toString() : "(long)");
const describe = (o) => (o.status === Status.ok ? show(o.bytes) : o.status === Status.tooLarge ? "OutputTooLarge" : `error ${o.message}`);
const same = (a, b) => a.status === b.status && (a.status !== Status.ok || Buffer.compare(Buffer.from(a.bytes), Buffer.from(b.bytes)) === 0);

let cases = 0;
let pieceRuns = 0;
let seed = 1;
const tiny = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return 1 + (seed % 8);
};
while (at < data.length) {
  const entryStart = at;
  const count = u32();
  for (let i = 0; i < count; ++i) {
    at += 1;  // flags
    for (let field = 0; field < 2; ++field) {
      const length = u32();
      at += length;
    }
  }
  const packed = new Uint8Array(data.subarray(entryStart + 4, at));
  const source = bytes();
  const limit = u32();
  const largePiece = u32();
  const longestRun = u32();
  const runStore = u32();
  const outcome = data[at++];
  const expected = outcome === 0 ? { status: Status.ok, bytes: bytes() } : { status: Status.tooLarge };
  const label = Buffer.from(bytes()).toString();

  const loaded = engine.loadRows(packed);
  if (loaded.status !== Status.ok) {
    console.error(`${label}: the module refused the entries: ${loaded.message}`);
    process.exit(1);
  }
  if (engine.entryCount() !== count) {
    console.error(`${label}: ${engine.entryCount()} entries held, ${count} given`);
    process.exit(1);
  }
  const actual = engine.translateTuned(source, limit, largePiece, longestRun, runStore);
  if (!same(actual, expected)) {
    console.error(`${label}: source ${show(source)}, limit ${limit}\n  one by one (native): ${describe(expected)}\n  WebAssembly engine:  ${describe(actual)}`);
    process.exit(1);
  }
  if (expected.status === Status.ok && limit >= 1 << 30) {
    const pieces = engine.translatePieces(source, limit, tiny(), null);
    if (!same(pieces, expected)) {
      console.error(`${label}: in pieces: source ${show(source)}\n  one by one (native): ${describe(expected)}\n  in pieces:           ${describe(pieces)}`);
      process.exit(1);
    }
    ++pieceRuns;
    // The page's own path: the text as a string, written into the module as UTF-8 and the
    // result read back as a string, in one piece and in tiny ones.
    let text = null;
    try {
      text = new TextDecoder("utf-8", { fatal: true }).decode(source);
    } catch {}
    if (text !== null) {
      const want = new TextDecoder().decode(expected.bytes);
      for (const pieceBytes of [1 << 30, tiny()]) {
        const r = engine.translateText(text, limit, pieceBytes, null);
        if (r.status !== Status.ok || r.text !== want) {
          console.error(`${label}: as a string in pieces of ${pieceBytes}: source ${show(source)}\n  one by one (native): ${JSON.stringify(want)}\n  as a string:         ${r.status === Status.ok ? JSON.stringify(r.text) : r.message}`);
          process.exit(1);
        }
      }
    }
  }
  ++cases;
}
// A text long enough that the page's path measures it before writing it into the module gives
// what the bytes give (with the last case's dictionary).
{
  const long = "ab我们\n𠕆".repeat(1 << 21);
  const asText = engine.translateText(long, 1 << 30, 1 << 30, null);
  const asBytes = engine.translatePieces(new TextEncoder().encode(long), 1 << 30, 1 << 30, null);
  const want = asBytes.status === Status.ok ? new TextDecoder().decode(asBytes.bytes) : null;
  if (asText.status !== asBytes.status || (want !== null && asText.text !== want)) {
    console.error(`a text of ${long.length} UTF-16 units: as a string ${asText.status}, as bytes ${asBytes.status}, ${want === null ? "" : "different results"}`);
    process.exit(1);
  }
}
if (cases === 0) {
  console.error(`no cases in ${casesPath}`);
  process.exit(1);
}
console.log(`${cases} cases: the WebAssembly engine gives what the native one-by-one reference gives (${pieceRuns} also in pieces)`);
