// The page's worker: holds the WebAssembly module and the dictionary, reads dictionaries and
// translates, so that the page itself never waits. Messages in: {id, type: "default" | "load" |
// "translate", ...}; out: {id, type: "loaded" | "progress" | "result" | "error", ...}.

import createTeochewModule from "teochew-module";
import defaultDictionary from "../../app/Data.tsv";
import { DictionaryError, looksLikeAccess, packRows, readAccessEntries } from "./access.js";
import { Engine, Status } from "./engine.js";
import { DEFAULT_NAME, MAX_OUTPUT_BYTES, PIECE_BYTES, messageForTooLarge } from "./limits.js";

async function instantiate() {
  const url = new URL("teochew.wasm", self.location.href);
  return createTeochewModule({
    instantiateWasm(imports, receive) {
      const fallback = () =>
        fetch(url)
          .then((r) => r.arrayBuffer())
          .then((b) => WebAssembly.instantiate(b, imports))
          .then((r) => receive(r.instance));
      WebAssembly.instantiateStreaming(fetch(url), imports)
        .then((r) => receive(r.instance), fallback);
      return {};
    },
  });
}

const ready = instantiate().then((m) => new Engine(m));
let dictionaryName = DEFAULT_NAME;

function load(engine, name, bytes) {
  if (looksLikeAccess(bytes) || /\.(mdb|accdb)$/i.test(name)) {
    const entries = readAccessEntries(bytes, name);
    const r = engine.loadRows(packRows(entries));
    if (r.status !== Status.ok) throw new DictionaryError(`读取词典 ${name} 时出错：${r.message}`);
  } else {
    const r = engine.loadTsv(bytes, name);
    if (r.status !== Status.ok) throw new DictionaryError(r.message);
  }
  dictionaryName = name;
  return engine.entryCount();
}

self.onmessage = async (event) => {
  const { id, type } = event.data;
  const reply = (message, transfer) => self.postMessage({ id, ...message }, transfer || []);
  let engine;
  try {
    engine = await ready;
  } catch (e) {
    reply({ type: "error", message: `无法启动翻译程序：${e.message || e}` });
    return;
  }
  try {
    if (type === "default") {
      const count = load(engine, DEFAULT_NAME, defaultDictionary);
      reply({ type: "loaded", name: DEFAULT_NAME, count });
    } else if (type === "load") {
      const count = load(engine, event.data.name, new Uint8Array(event.data.bytes));
      reply({ type: "loaded", name: event.data.name, count });
    } else if (type === "translate") {
      const source = new TextEncoder().encode(event.data.text);
      let lastShown = 0;
      const r = engine.translatePieces(source, MAX_OUTPUT_BYTES, PIECE_BYTES, (share) => {
        const now = performance.now();
        if (now - lastShown > 50 || share === 1) {
          lastShown = now;
          reply({ type: "progress", share });
        }
      });
      if (r.status === Status.tooLarge) {
        reply({ type: "error", message: messageForTooLarge(dictionaryName) });
      } else if (r.status !== Status.ok) {
        reply({ type: "error", message: `对译失败：${r.message}` });
      } else {
        reply({ type: "result", text: new TextDecoder().decode(r.bytes) });
      }
    }
  } catch (e) {
    const message = e instanceof DictionaryError ? e.message : `出错：${e.message || e}`;
    reply({ type: "error", message });
  }
};
