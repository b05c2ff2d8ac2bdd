// The page: the panes and buttons of the desktop window (same names, as element ids), the
// dictionary chooser, and the worker that does the reading and translating.

import { countText, lowered } from "./limits.js";
import { takeWorker } from "./start.js";

// The worker was started and the WebAssembly module's compile begun by start.js, which the
// page runs first.
let worker = null;
startWorker();

// The page's address may lower the limits (for the tests): see limits.js.
const limits = lowered(location.search);

const $ = (id) => document.getElementById(id);
const Memo1 = $("Memo1");
const Memo2 = $("Memo2");
const Button1 = $("Button1");
const errorBox = $("error");
const dictionaryInput = $("dictionary");
const dictionaryName = $("dictionary-name");
const defaultButton = $("default-dictionary");
const progressBox = $("progress");
const progressBar = $("progress-bar");
const progressShare = $("progress-share");

function showError(message) {
  errorBox.textContent = message;
  errorBox.hidden = false;
}
function clearError() {
  errorBox.hidden = true;
  errorBox.textContent = "";
}

// ---- The chosen dictionary, kept in IndexedDB until the user goes back to the default. ----

const store = {
  open() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open("teochew", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("dictionary");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  },
  async run(mode, work) {
    const db = await this.open();
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction("dictionary", mode);
        const request = work(tx.objectStore("dictionary"));
        tx.oncomplete = () => resolve(request.result);
        tx.onerror = tx.onabort = () => reject(tx.error);
      });
    } finally {
      db.close();
    }
  },
  // Whether a chosen dictionary is kept is also noted in localStorage, so that a first visit
  // does not create the database while the page starts; without localStorage, the database
  // is asked.
  noted(kept) {
    try {
      if (kept === undefined) return localStorage.getItem("teochew-dictionary-kept") !== null;
      if (kept) localStorage.setItem("teochew-dictionary-kept", "1");
      else localStorage.removeItem("teochew-dictionary-kept");
    } catch {}
    return null;
  },
  get() {
    if (this.noted() === false) return Promise.resolve(undefined);
    return this.run("readonly", (s) => s.get("chosen")).catch(() => undefined);
  },
  put(value) {
    this.noted(true);
    return this.run("readwrite", (s) => s.put(value, "chosen")).catch(() => undefined);
  },
  clear() {
    this.noted(false);
    return this.run("readwrite", (s) => s.delete("chosen")).catch(() => undefined);
  },
};

// ---- The worker. A run that is cancelled or a dictionary that keeps the reader busy too long
// ends it; a fresh one takes its place, with the dictionary that was in use. ----

let nextId = 1;
const pending = new Map();
// The dictionary in use: null for the default, else {name, bytes}.
let current = null;

function startWorker() {
  worker = takeWorker();
  worker.onmessage = (event) => {
    const job = pending.get(event.data.id);
    if (!job) return;
    if (event.data.type === "progress") {
      job.startTimer?.();
      job.onProgress?.(event.data.share);
      return;
    }
    pending.delete(event.data.id);
    clearTimeout(job.timer);
    if (event.data.type === "error") job.reject(new Error(event.data.message));
    else job.resolve(event.data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    for (const [id, job] of pending) {
      pending.delete(id);
      clearTimeout(job.timer);
      job.reject(new Error(`出错：${event.message || "翻译程序意外停止"}`));
    }
  };
}

function ask(message, { seconds, onTimeout, onProgress, transfer } = {}) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    const job = { resolve, reject, onProgress, timer: 0 };
    if (seconds) {
      // The clock runs from when the worker starts on the job, not while it finishes another.
      job.startTimer = () => {
        job.startTimer = null;
        job.timer = setTimeout(() => {
          pending.delete(id);
          reject(new Error(onTimeout()));
        }, seconds * 1000);
      };
    }
    pending.set(id, job);
    worker.postMessage({ id, ...message }, transfer || []);
  });
}

// Ends the worker and everything waiting on it, then starts a fresh one holding `current`.
function replaceWorker(reason) {
  worker.terminate();
  for (const [id, job] of pending) {
    pending.delete(id);
    clearTimeout(job.timer);
    job.reject(new Error(reason));
  }
  startWorker();
  return loadCurrent().catch((e) => showError(e.message));
}

// Loads `dictionary` (null: the default) into the worker. If reading it takes too long, the
// worker is replaced by one holding `fallback`.
function send(dictionary, fallback = null) {
  if (dictionary === null) return ask({ type: "default" });
  const copy = dictionary.bytes.slice(0);
  const seconds = limits.dictionarySeconds(copy.byteLength);
  return ask(
    { type: "load", name: dictionary.name, bytes: copy },
    {
      seconds,
      transfer: [copy],
      onTimeout: () => {
        setTimeout(() => {
          current = fallback;
          replaceWorker("词典读取已放弃");
        });
        return `读取词典 ${dictionary.name} 时出错：文件已损坏（读取 ${seconds} 秒仍未完成，已放弃）`;
      },
    },
  );
}

function showDictionary(name, count) {
  dictionaryName.textContent = `${name}（${countText(count)} 条）`;
  defaultButton.hidden = current === null;
}

async function loadCurrent() {
  const loaded = await send(current);
  showDictionary(loaded.name, loaded.count);
}

async function chooseDictionary(file) {
  clearError();
  const bytes = await file.arrayBuffer();
  const before = current;
  const chosen = { name: file.name, bytes };
  try {
    const loaded = await send(chosen, before);
    current = chosen;
    showDictionary(loaded.name, loaded.count);
    await store.put({ name: file.name, bytes });
  } catch (e) {
    showError(e.message);
  }
}

async function useDefault() {
  clearError();
  current = null;
  await store.clear();
  try {
    await loadCurrent();
  } catch (e) {
    showError(e.message);
  }
}

// ---- 对译 ----

let running = null;

async function Button1Click() {
  if (running) return;
  clearError();
  performance.mark("teochew-press");
  const text = Memo1.value;
  running = { cancelled: false };
  const run = running;
  Button1.disabled = true;
  document.documentElement.dataset.busy = "1";
  const showProgress = setTimeout(() => {
    progressBox.hidden = false;
  }, 150);
  progressBar.value = 0;
  progressShare.textContent = "0%";
  try {
    const answer = await ask(
      { type: "translate", text, maxOutputBytes: limits.maxOutputBytes },
      {
        onProgress: (share) => {
          progressBar.value = share;
          progressShare.textContent = `${Math.floor(share * 100)}%`;
        },
      },
    );
    performance.mark("teochew-answer");
    if (!run.cancelled) Memo2.value = answer.text;
    performance.mark("teochew-shown");
  } catch (e) {
    if (!run.cancelled) showError(e.message);
  } finally {
    clearTimeout(showProgress);
    progressBox.hidden = true;
    Button1.disabled = false;
    delete document.documentElement.dataset.busy;
    running = null;
  }
}

function cancel() {
  if (!running) return;
  running.cancelled = true;
  replaceWorker("已取消");
}

// ---- Files and the clipboard ----

async function openTextFile(file) {
  clearError();
  const bytes = new Uint8Array(await file.arrayBuffer());
  try {
    Memo1.value = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    showError(`无法打开文本文件 ${file.name}：不是 UTF-8 编码的文字`);
  }
}

async function copyResult() {
  try {
    await navigator.clipboard.writeText(Memo2.value);
  } catch {
    Memo2.select();
    document.execCommand("copy");
  }
}

function saveResult() {
  const blob = new Blob([Memo2.value], { type: "text/plain;charset=utf-8" });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = "转后文字.txt";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- Start ----

Button1.addEventListener("click", Button1Click);
$("cancel").addEventListener("click", cancel);
Memo1.addEventListener("keydown", (event) => {
  if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    Button1Click();
  }
});
document.addEventListener("keydown", (event) => {
  if (event.key === "Escape") cancel();
});
dictionaryInput.addEventListener("change", () => {
  const file = dictionaryInput.files[0];
  dictionaryInput.value = "";
  if (file) chooseDictionary(file);
});
defaultButton.addEventListener("click", useDefault);
$("choose-dictionary").addEventListener("click", () => dictionaryInput.click());
$("open-text").addEventListener("click", () => $("open-text-file").click());
$("open-text-file").addEventListener("change", (event) => {
  const file = event.target.files[0];
  event.target.value = "";
  if (file) openTextFile(file);
});
$("copy").addEventListener("click", copyResult);
$("save").addEventListener("click", saveResult);

async function start() {
  // The default dictionary is loaded while IndexedDB is asked for a chosen one; a chosen one,
  // if there is one, then takes its place.
  const defaultLoaded = send(null);
  defaultLoaded.catch(() => {});
  const saved = await store.get();
  if (saved) {
    current = { name: saved.name, bytes: saved.bytes };
    try {
      await loadCurrent();
    } catch (e) {
      showError(e.message);
      current = null;
      await store.clear();
      await loadCurrent().catch((e2) => showError(e2.message));
    }
  } else {
    try {
      const loaded = await defaultLoaded;
      showDictionary(loaded.name, loaded.count);
      for (const [step, at] of Object.entries(loaded.times || {}))
        performance.mark(`teochew-worker-${step}`, { startTime: at - performance.timeOrigin });
    } catch (e) {
      showError(e.message);
    }
  }
  // Ready: 对译 now gives the translation with the dictionary shown.
  document.documentElement.dataset.ready = "1";
  performance.mark("teochew-ready");
  // The service worker, which fetches and keeps all the page's files for offline use, starts
  // only now, so that it does not hold up the start on a slow device.
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
}
start();
