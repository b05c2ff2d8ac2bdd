// The first thing the page runs, as soon as it has arrived and before the rest of the page is
// read or drawn: the WebAssembly module's compile (its download was started by a preload link
// in the page's head) and the worker that will read and translate, the two things the page
// waits for before it can translate. The page's script (main.js) takes them over.

export const compiled = WebAssembly.compileStreaming(fetch("teochew.wasm")).catch(() =>
  fetch("teochew.wasm")
    .then((r) => r.arrayBuffer())
    .then((b) => WebAssembly.compile(b)),
);

// A worker that is handed the compiled module once it is there.
export function newWorker() {
  const worker = new Worker("worker.js", { type: "module" });
  compiled.then(
    (module) => worker.postMessage({ type: "module", module }),
    (e) => worker.postMessage({ type: "module", error: String(e) }),
  );
  return worker;
}

performance.mark("teochew-start");
let first = newWorker();

// The worker started above the first time, a fresh one after.
export function takeWorker() {
  const worker = first || newWorker();
  first = null;
  return worker;
}
