// The web page's benchmarks, each comparison in one run:
//   engine: the WebAssembly engine under node against the native engine on one thread, 1 MiB of
//           Chinese text and 50,000 entries (big-50k.tsv, or a dictionary of its shape), the
//           pattern index built anew in every run on both sides;
//   page:   in headless Chromium, from navigation to a ready page (default dictionary loaded) on a
//           first visit, and one press of 对译 on 10 KB of text until the result is in Memo2;
//   size:   every file the page transfers on a first visit (its service worker included),
//           compressed with gzip -9.
//
// Usage: node bench/web/web_bench.mjs BUILD_DIR [engine|page|size]...  (all three by default)

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { Engine, Status } from "../../web/src/engine.js";
import { serve } from "../../tests/web/server.mjs";

const build = resolve(process.argv[2] || "build");
const wanted = process.argv.slice(3);
const runs = wanted.length ? wanted : ["engine", "page", "size"];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x) => x.toFixed(1);

async function engine() {
  const folder = mkdtempSync(join(tmpdir(), "teochew-bench-"));
  const reps = 7;
  const out = execFileSync(join(build, "bin", "web-bench-native"), [folder, String(reps)], { encoding: "utf8" });
  const native = out.trim().split("\n").map((l) => Number(l.split(" ")[1]));
  const glue = createRequire(import.meta.url)(join(build, "wasm", "out", "teochew.js"));
  const engine = new Engine(await glue({ wasmBinary: readFileSync(join(build, "wasm", "out", "teochew.wasm")) }));
  const loaded = engine.loadTsv(readFileSync(join(folder, "dictionary.tsv")), "dictionary.tsv");
  if (loaded.status !== Status.ok) throw new Error(loaded.message);
  const text = new Uint8Array(readFileSync(join(folder, "text.txt")));
  const expected = readFileSync(join(folder, "result.txt"));
  const wasm = [];
  for (let i = 0; i < reps; ++i) {
    const start = performance.now();
    const r = engine.translateBytes(text, 1 << 30);
    wasm.push(performance.now() - start);
    if (r.status !== Status.ok || Buffer.compare(Buffer.from(r.bytes), expected) !== 0) throw new Error("the WebAssembly result differs from the native one");
  }
  const n = median(native);
  const w = median(wasm);
  const mib = text.length / 1048576;
  console.log(`engine, ${fmt(mib)} MiB x ${engine.entryCount()} entries, median of ${reps}:`);
  console.log(`  native, one thread: ${fmt(n)} ms (${fmt(mib / (n / 1000))} MiB/s)`);
  console.log(`  WebAssembly, node:  ${fmt(w)} ms (${fmt(mib / (w / 1000))} MiB/s)`);
  console.log(`  WebAssembly throughput: ${Math.round((100 * n) / w)} % of native`);
}

async function withBrowser(work) {
  const puppeteer = createRequire(join(build, "web-npm", "node_modules", "x.js"))("puppeteer-core");
  const site = await serve(join(build, "web"));
  const browser = await puppeteer.launch({
    executablePath: process.env.TEOCHEW_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  try {
    await work(browser, site.url);
  } finally {
    await browser.close();
    await site.close();
  }
}

// Statistics of a list of times in ms: median, min and the runs in the order they came.
function summary(xs) {
  return `median ${fmt(median(xs))} ms, min ${fmt(Math.min(...xs))} ms (runs: ${xs.map(fmt).join(", ")})`;
}

// A 10 KB text of the default dictionary's patterns; `shift` gives another text of the same kind.
function pressText(shift) {
  const patterns = readFileSync(join(build, "..", "app", "Data.tsv"), "utf8").split("\n").filter(Boolean).map((l) => l.split("\t")[0]);
  let text = "";
  for (let i = 0; Buffer.byteLength(text) < 10 * 1024; ++i) text += patterns[(i * 7 + shift) % patterns.length] + (i % 9 === 0 ? "。\n" : "的");
  return text;
}

// Presses 对译 with `text` in Memo1 (put there a frame before, as typing or pasting would) and
// returns [click to the result in Memo2, click to the end of the frame that shows it].
async function timePress(p, text) {
  await p.$eval("#Memo1", (e, v) => (e.value = v), text);
  await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0)))));
  return p.evaluate(
    () =>
      new Promise((resolve) => {
        const start = performance.now();
        const wait = () => {
          if (document.documentElement.dataset.busy) return setTimeout(wait, 0);
          const shown = performance.getEntriesByName("teochew-shown").at(-1).startTime - start;
          // A message posted from an animation frame arrives once that frame is laid out and
          // painted.
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve([shown, performance.now() - start]);
            channel.port2.postMessage(0);
          });
        };
        document.getElementById("Button1").click();
        wait();
      }),
  );
}

async function page() {
  const reps = Number(process.env.TEOCHEW_BENCH_RUNS || 15);
  const ready = [];
  const parsed = [];
  // Where the time to ready goes: marks the page and its worker set on the way.
  const steps = {
    "start.js runs, the worker is asked for": "teochew-start",
    "the worker's script runs": "teochew-worker-started",
    "the worker has the compiled module": "teochew-worker-received",
    "the module is instantiated": "teochew-worker-instantiated",
    "the default dictionary is loaded": "teochew-worker-loaded",
    "first contentful paint": "first-contentful-paint",
  };
  const stepTimes = Object.fromEntries(Object.keys(steps).map((k) => [k, []]));
  const inPane = [];
  const painted = [];
  const againInPane = [];
  const againPainted = [];
  const text = pressText(0);
  const other = pressText(3);
  await withBrowser(async (browser, url) => {
    for (let i = 0; i < reps; ++i) {
      // A fresh profile each time: a first visit, nothing cached.
      const context = await browser.createBrowserContext();
      const p = await context.newPage();
      await p.goto(url);
      await p.waitForSelector("html[data-ready]");
      ready.push(await p.evaluate(() => performance.getEntriesByName("teochew-ready")[0].startTime));
      parsed.push(await p.evaluate(() => performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd));
      for (const [step, mark] of Object.entries(steps)) {
        const at = await p.evaluate((m) => performance.getEntriesByName(m)[0]?.startTime, mark);
        if (at !== undefined) stepTimes[step].push(at);
      }
      const [a, b] = await timePress(p, text);
      inPane.push(a);
      painted.push(b);
      const [c, d] = await timePress(p, other);
      againInPane.push(c);
      againPainted.push(d);
      await context.close();
    }
  });
  const kb = (Buffer.byteLength(text) / 1024).toFixed(1);
  console.log(`page in headless Chromium, ${reps} first visits, each in a fresh profile:`);
  console.log(`  navigation to a ready page (default dictionary loaded, 对译 answers): ${summary(ready)}`);
  console.log(`  beside it, navigation to the end of DOMContentLoaded: ${summary(parsed)}`);
  console.log(`  on the way to ready, medians from navigation: ${Object.entries(stepTimes)
    .filter(([, xs]) => xs.length)
    .map(([step, xs]) => `${step} ${fmt(median(xs))} ms`)
    .join("; ")}`);
  console.log(`  first press on ${kb} KB right after ready, click to the result in Memo2: ${summary(inPane)}`);
  console.log(`    and to the end of the frame that shows it: ${summary(painted)}`);
  console.log(`  a second press on another ${kb} KB, click to the result in Memo2: ${summary(againInPane)}`);
  console.log(`    and to the end of the frame that shows it: ${summary(againPainted)}`);
}

async function size() {
  const files = new Set();
  await withBrowser(async (browser, url) => {
    const context = await browser.createBrowserContext();
    const p = await context.newPage();
    const record = (r) => files.add(new URL(r.url()).pathname);
    p.on("request", record);
    // The service worker fetches the page's files for its cache.
    browser.on("targetcreated", async (target) => {
      if (target.type() === "service_worker") {
        const session = await target.createCDPSession();
        await session.send("Network.enable");
        session.on("Network.requestWillBeSent", (e) => files.add(new URL(e.request.url).pathname));
      }
    });
    await p.goto(url);
    await p.waitForSelector("html[data-ready]");
    await p.evaluate(() => navigator.serviceWorker.ready);
    await new Promise((r) => setTimeout(r, 500));
    await context.close();
  });
  let raw = 0;
  let gz = 0;
  const rows = [];
  for (const path of [...files].sort()) {
    const file = join(build, "web", path.endsWith("/") ? path + "index.html" : path);
    const bytes = readFileSync(file);
    const z = gzipSync(bytes, { level: 9 }).length;
    raw += statSync(file).size;
    gz += z;
    rows.push(`${path} ${bytes.length} -> ${z}`);
  }
  console.log(`everything the page transfers on a first visit (${files.size} files): ${raw} bytes, ${gz} bytes with gzip -9 (${(gz / 1024).toFixed(1)} KiB)`);
  for (const row of rows) console.log(`  ${row}`);
}

for (const run of runs) await { engine, page, size }[run]();
