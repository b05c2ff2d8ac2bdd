// The page's worker: holds the WebAssembly module and the dictionary, reads dictionaries and
// translates, so that the page itself never waits. Messages in: {id, type: "default" | "load" |
// "translate", ...}; out: {id, type: "loaded" | "progress" | "result" | "error", ...}.

import createTeochewModule from "teochew-module";
import defaultDictionary from "../../app/Data.tsv";
import { DictionaryError, looksLikeAccess } from "./format.js";
import { Engine, Status } from "./engine.js";
import { DEFAULT_NAME, MAX_OUTPUT_BYTES, PIECE_BYTES, messageForTooLarge } from "./limits.js";

// When the worker's steps to its first dictionary were done, in the page's own clock (the
// benchmark shows where the start's time goes): the script running, the module received, the
// module instantiated, the default dictionary loaded.
const now = () => performance.timeOrigin + performance.now();
const times = { started: now() };

// The page sends the compiled WebAssembly module first; every other message waits for it.
let receiveModule;
const compiled = new Promise((resolve, reject) => {
  receiveModule = (data) => {
    times.received = now();
    data.module ? resolve(data.module) : reject(new Error(data.error));
  };
});
const ready = compiled
  .then((module) =>
    createTeochewModule({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance));
        return {};
      },
    }),
  )
  .then((m) => {
    times.instantiated = now();
    return new Engine(m);
  });
let dictionaryName = DEFAULT_NAME;

async function load(engine, name, bytes) {
  if (looksLikeAccess(bytes) || /\.(mdb|accdb)$/i.test(name)) {
    if (!looksLikeAccess(bytes)) throw new DictionaryError(`无法打开词典 ${name}：不是 Access 数据库，或文件已损坏`);
    const { packRows, readAccessEntries } = await import("./access.js");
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

// Once, after the default dictionary is in: a short translation (of the start of the dictionary's
// own text), so that the browser has compiled the code a press runs before the first press.
let warm = false;
function warmUp(engine) {
  if (warm) return;
  warm = true;
  const start = defaultDictionary.subarray(0, 2048);
  engine.translateText(new TextDecoder().decode(start.subarray(0, start.lastIndexOf(10) + 1)), 1 << 20, PIECE_BYTES, null);
}

// Messages are handled one after another, in the order they came: a translation asked for while
// a dictionary is being read waits for that dictionary.
let queue = Promise.resolve();
self.onmessage = (event) => {
  if (event.data.type === "module") {
    receiveModule(event.data);
    return;
  }
  queue = queue.then(() => handle(event));
};

async function handle(event) {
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
      const count = await load(engine, DEFAULT_NAME, defaultDictionary);
      times.loaded = now();
      reply({ type: "loaded", name: DEFAULT_NAME, count, times });
      warmUp(engine);
    } else if (type === "load") {
      reply({ type: "progress", share: 0 });  // reading starts now
      const count = await load(engine, event.data.name, new Uint8Array(event.data.bytes));
      reply({ type: "loaded", name: event.data.name, count });
    } else if (type === "translate") {
      const maxOutputBytes = Math.min(MAX_OUTPUT_BYTES, event.data.maxOutputBytes ?? MAX_OUTPUT_BYTES);
      let lastShown = 0;
      const r = engine.translateText(event.data.text, maxOutputBytes, PIECE_BYTES, (share) => {
        const now = performance.now();
        if (now - lastShown > 50 && share < 1) {
          lastShown = now;
          reply({ type: "progress", share });
        }
      });
      if (r.status === Status.tooLarge) {
        reply({ type: "error", message: messageForTooLarge(dictionaryName, maxOutputBytes) });
      } else if (r.status !== Status.ok) {
        reply({ type: "error", message: `对译失败：${r.message}` });
      } else {
        reply({ type: "result", text: r.text });
      }
    }
  } catch (e) {
    const message = e instanceof DictionaryError || e.name === "DictionaryError" ? e.message : `出错：${e.message || e}`;
    reply({ type: "error", message });
  }
}
