// The web page in headless Chromium, driven by puppeteer-core, served from <build>/web by a
// static server on 127.0.0.1; results are compared with teochew-translate on the same dictionary
// and text. One part per run: node page_test.mjs PART (ctest runs each as a test of its own).
// Exits 77 (skipped) when a part needs the reference dictionaries or the Access reader and they
// are not there.

import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve } from "./server.mjs";

const env = process.env;
const puppeteer = createRequire(join(env.TEOCHEW_WEB_MODULES, "x.js"))("puppeteer-core");
const fixtures = env.TEOCHEW_FIXTURES_DIR;
const bin = env.TEOCHEW_BIN_DIR;
const scratch = mkdtempSync(join(tmpdir(), "teochew-web-"));
const defaultTsv = join(env.TEOCHEW_SOURCE_DIR, "app", "Data.tsv");

class Skip extends Error {}
function check(ok, message) {
  if (!ok) throw new Error(message);
}
function needFixtures(...names) {
  for (const name of names) if (!existsSync(join(fixtures, name))) throw new Skip(`${join(fixtures, name)} is not there`);
}
function needAccessReader() {
  if (!existsSync(join(bin, "teochew-mdb-read"))) throw new Skip("teochew-mdb-read is not built (no libmdb)");
}

// What teochew-translate gives for `text` with `dictionary`.
function native(dictionary, text) {
  const input = join(scratch, "native-in.txt");
  const output = join(scratch, "native-out.txt");
  writeFileSync(input, text);
  execFileSync(join(bin, "teochew-translate"), ["-d", dictionary, input, "-o", output]);
  return readFileSync(output, "utf8");
}
const sha = (text) => createHash("sha256").update(text, "utf8").digest("hex");
// The SHA-256 of a pane's text as UTF-8, worked out in the page: a long text would take many
// seconds to come over to the test.
const paneSha = (page, id) =>
  page.$eval(`#${id}`, async (e) => {
    const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(e.value));
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
  });

async function withPage(work, viewport = { width: 1280, height: 800 }) {
  const site = await serve(env.TEOCHEW_WEB_DIR);
  const browser = await puppeteer.launch({
    executablePath: env.TEOCHEW_CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--lang=zh-CN"],
  });
  const problems = [];
  try {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    page.on("request", (r) => {
      if (!r.url().startsWith(site.url) && !r.url().startsWith("blob:") && !r.url().startsWith("data:"))
        problems.push(`a request left the page's origin: ${r.url()}`);
    });
    page.on("pageerror", (e) => problems.push(`error on the page: ${e.message}`));
    page.on("console", (m) => {
      if (m.type() === "error" && !/Failed to load resource/.test(m.text())) problems.push(`console error: ${m.text()}`);
    });
    await open(page, site.url);
    await work(page, site.url, browser);
  } finally {
    await browser.close();
    await site.close();
  }
  check(problems.length === 0, problems.join("\n"));
}

async function open(page, url) {
  await page.goto(url);
  await page.waitForSelector("html[data-ready]");
}

const value = (page, id) => page.$eval(`#${id}`, (e) => e.value);
const text = (page, id) => page.$eval(`#${id}`, (e) => e.textContent);
const errorShown = (page) => page.$eval("#error", (e) => (e.hidden ? null : e.textContent));

// Sets a pane's text as if typed or pasted (long texts are not typed key by key).
async function setPane(page, id, content) {
  await page.$eval(`#${id}`, (e, v) => {
    e.value = v;
    e.dispatchEvent(new Event("input", { bubbles: true }));
  }, content);
}

async function press(page) {
  await page.click("#Button1");
  await page.waitForFunction(() => !document.documentElement.dataset.busy, { timeout: 90000 });
}

// Saves the downloads the page starts into a fresh folder; returns a function that starts
// waiting for the next one and gives its suggested file name and its bytes. (Headless Chromium does not
// always report a finished download as completed: all its bytes on disk count as finished.)
async function catchDownloads(browser) {
  const folder = mkdtempSync(join(scratch, "downloads-"));
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: folder, eventsEnabled: true });
  const names = new Map();
  session.on("Browser.downloadWillBegin", (e) => names.set(e.guid, e.suggestedFilename));
  return () =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no download finished")), 30000);
      session.on("Browser.downloadProgress", function done(e) {
        const file = join(folder, e.guid);
        const whole = e.state === "completed" || (e.totalBytes > 0 && e.receivedBytes === e.totalBytes);
        if (!whole && e.state !== "canceled") return;
        session.off("Browser.downloadProgress", done);
        if (e.state === "canceled") {
          clearTimeout(timer);
          reject(new Error("the download was cancelled"));
          return;
        }
        const poll = () => {
          if (!existsSync(file) || statSync(file).size < e.receivedBytes) return setTimeout(poll, 20);
          clearTimeout(timer);
          resolve({ name: names.get(e.guid), bytes: readFileSync(file) });
        };
        poll();
      });
    });
}

async function chooseDictionary(page, file) {
  const before = await text(page, "dictionary-name");
  const input = await page.$("#dictionary");
  await input.uploadFile(file);
  await page.waitForFunction(
    (before) => !document.getElementById("error").hidden || document.getElementById("dictionary-name").textContent !== before,
    { timeout: 60000 },
    before,
  );
}

async function expectSameAsNative(page, dictionary, source) {
  await setPane(page, "Memo1", source);
  await press(page);
  const error = await errorShown(page);
  check(error === null, `error shown: ${error}`);
  const got = await value(page, "Memo2");
  const want = native(dictionary, source);
  check(got === want, `Memo2 differs from teochew-translate with ${dictionary}:\n page:   ${JSON.stringify(got.slice(0, 300))}\n native: ${JSON.stringify(want.slice(0, 300))}`);
}

// A text of the dictionary's own patterns, some side by side and some apart, with characters
// beyond U+FFFF and line ends among them.
function textFromTsv(tsvFile, limit) {
  const patterns = readFileSync(tsvFile, "utf8").split("\n").filter(Boolean).map((l) => l.split("\t")[0]);
  let out = "";
  for (let i = 0; i < patterns.length && i < limit; ++i) out += patterns[i] + ["，", "", "我们", "𠕆。\n", "的"][i % 5];
  return out;
}

const parts = {
  async press() {
    await withPage(async (page, url, browser) => {
      check((await page.title()) === "普通话转译潮汕话", "title");
      check((await text(page, "Label1")).startsWith("网址:"), "Label1 shows the credit line");
      check(/默认词典/.test(await text(page, "dictionary-name")), "the default dictionary is named");
      await page.type("#Memo1", "我们一起去吃饭吧，你们也来。𠕆𤰉\n人家说的");
      await press(page);
      const got = await value(page, "Memo2");
      check(got !== "" && got === native(defaultTsv, "我们一起去吃饭吧，你们也来。𠕆𤰉\n人家说的"), `Memo2: ${got}`);
      // The result pane is editable, like the window's.
      await page.type("#Memo2", "！");
      check((await value(page, "Memo2")) === got + "！", "Memo2 takes typing");
      // Copy and save give Memo2's text as it is now, characters beyond U+FFFF included.
      const shown = await value(page, "Memo2");
      check(/[\u{10000}-\u{10FFFF}]/u.test(shown), "the result holds a character beyond U+FFFF");
      await browser.defaultBrowserContext().overridePermissions(url, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
      await page.evaluate(() => navigator.clipboard.writeText("之前"));
      await page.click("#copy");
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      check(copied === shown, `copied: ${JSON.stringify(copied)}`);
      const download = (await catchDownloads(browser))();
      await page.click("#save");
      const saved = await download;
      check(saved.name === "转后文字.txt", `saved as ${saved.name}`);
      check(saved.bytes.equals(Buffer.from(shown, "utf8")), `saved: ${JSON.stringify(saved.bytes.toString("utf8"))}`);
      // The Content-Security-Policy allows only the page's own files.
      const csp = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
      check(/default-src 'self'/.test(csp) && !/unsafe-inline|unsafe-eval'/.test(csp.replace("wasm-unsafe-eval", "")), csp);
    });
  },

  async keyboard() {
    await withPage(async (page) => {
      await page.focus("#Memo1");
      await page.keyboard.type("我们");
      await page.keyboard.down("Control");
      await page.keyboard.press("Enter");
      await page.keyboard.up("Control");
      await page.waitForFunction(() => document.getElementById("Memo2").value !== "");
      check((await value(page, "Memo2")) === native(defaultTsv, "我们"), "Ctrl+Enter translates");
      // Tab leads from the source pane to 对译, and Space presses it.
      await setPane(page, "Memo2", "");
      await page.focus("#Memo1");
      let reached = false;
      for (let i = 0; i < 6 && !reached; ++i) {
        await page.keyboard.press("Tab");
        reached = await page.evaluate(() => document.activeElement.id === "Button1");
      }
      check(reached, "Tab reaches 对译");
      await page.keyboard.press("Space");
      await page.waitForFunction(() => document.getElementById("Memo2").value !== "");
    });
  },

  async tsv_dictionary() {
    const file = join(scratch, "我的词.tsv");
    writeFileSync(file, "吃饭\t食糜\n我们\t阮\n硬\t𠕆\n\\N\t无\n你们\t\\N\n说\\t话\t呾\n");
    await withPage(async (page, url) => {
      await chooseDictionary(page, file);
      check((await errorShown(page)) === null, `error: ${await errorShown(page)}`);
      check(/我的词\.tsv（6 条）/.test(await text(page, "dictionary-name")), await text(page, "dictionary-name"));
      await expectSameAsNative(page, file, "我们吃饭，你们硬要说\t话𡟓");
      // Kept for the next visit until the user goes back to the default.
      await open(page, url);
      check(/我的词\.tsv/.test(await text(page, "dictionary-name")), "the chosen dictionary is back after a reload");
      await expectSameAsNative(page, file, "我们吃饭");
      await page.click("#default-dictionary");
      await page.waitForFunction(() => /默认词典/.test(document.getElementById("dictionary-name").textContent));
      await open(page, url);
      check(/默认词典/.test(await text(page, "dictionary-name")), "the default stays after a reload");
      await expectSameAsNative(page, defaultTsv, "我们吃饭");
    });
  },

  async bad_tsv() {
    const file = join(scratch, "坏.tsv");
    writeFileSync(file, "吃饭\t食糜\n我们\t阮\t多余\n");
    await withPage(async (page, url) => {
      await page.type("#Memo1", "我们吃饭");
      await press(page);
      const before = [await value(page, "Memo1"), await value(page, "Memo2")];
      await chooseDictionary(page, file);
      const error = await errorShown(page);
      check(error !== null && error.includes("坏.tsv") && error.includes("第 2 行"), `error: ${error}`);
      check(JSON.stringify([await value(page, "Memo1"), await value(page, "Memo2")]) === JSON.stringify(before), "the panes keep their text");
      check(/默认词典/.test(await text(page, "dictionary-name")), "the dictionary in use stays");
      await expectSameAsNative(page, defaultTsv, "我们吃饭");

      // The same page with its limits lowered through its address.
      await open(page, `${url}?max-output=64&dictionary-seconds=0.02`);
      const panes = async () => JSON.stringify([await value(page, "Memo1"), await value(page, "Memo2")]);
      await expectSameAsNative(page, defaultTsv, "我们吃饭");
      // A text that would grow past the limit: the error in Chinese, both panes as they were.
      await setPane(page, "Memo1", "我们一起去吃饭吧，你们也来。".repeat(4));
      const beforeLimit = await panes();
      await press(page);
      const limitError = await errorShown(page);
      check(limitError !== null && limitError.includes("默认词典") && limitError.includes("64 字节") && limitError.includes("上限"), `error: ${limitError}`);
      check((await panes()) === beforeLimit, "the panes keep their text when the limit is reached");
      // A dictionary that keeps the reader busy past the give-up time: the error names it, the
      // worker is replaced, and the fresh one translates with the dictionary that was in use.
      const busy = join(scratch, "大词典.tsv");
      writeFileSync(busy, Array.from({ length: 400000 }, (_, i) => `词${i}\t译${i}\n`).join(""));
      await chooseDictionary(page, busy);
      const busyError = await errorShown(page);
      check(busyError !== null && busyError.includes("大词典.tsv") && busyError.includes("已放弃"), `error: ${busyError}`);
      check((await panes()) === beforeLimit, "the panes keep their text when a dictionary is given up");
      check(/默认词典/.test(await text(page, "dictionary-name")), "the dictionary in use stays after a give-up");
      await expectSameAsNative(page, defaultTsv, "我们吃饭");
    });
  },

  async access_dictionaries() {
    needFixtures("teochew-mandarin.mdb", "teochew-mandarin.tsv");
    needAccessReader();
    await withPage(async (page) => {
      const mandarin = join(fixtures, "teochew-mandarin.mdb");
      await chooseDictionary(page, mandarin);
      check(/teochew-mandarin\.mdb（2,998 条）/.test(await text(page, "dictionary-name")), await text(page, "dictionary-name"));
      await expectSameAsNative(page, mandarin, textFromTsv(join(fixtures, "teochew-mandarin.tsv"), 3000));
      // Files that test the reader's rules: letter case, nulls, numbers, deleted rows, long values.
      for (const name of ["case.mdb", "nulls.mdb", "numbers.mdb", "deleted-rows.mdb", "memo.mdb", "memo-huge.mdb", "cascade.mdb", "empty.mdb", "empty-no-columns.mdb"]) {
        if (!existsSync(join(fixtures, name))) continue;
        await chooseDictionary(page, join(fixtures, name));
        check((await errorShown(page)) === null, `${name}: ${await errorShown(page)}`);
        await expectSameAsNative(page, join(fixtures, name), "我们什么甲乙长文长说一二三四第1行第2行第3行第5行第6行你们他我");
      }
      for (const [name, words] of [["no-data-table.mdb", "没有表 Data"], ["missing-cname.mdb", "缺少列 CName"], ["missing-cname-pname.mdb", "缺少列 CName"]]) {
        if (!existsSync(join(fixtures, name))) continue;
        await chooseDictionary(page, join(fixtures, name));
        const error = await errorShown(page);
        check(error !== null && error.includes(name) && error.includes(words), `${name}: ${error}`);
      }
    });
  },

  async damaged() {
    needFixtures("damaged");
    const files = readdirSync(join(fixtures, "damaged")).filter((f) => f.endsWith(".mdb"));
    check(files.length > 0, "no damaged files");
    await withPage(async (page) => {
      await page.type("#Memo1", "你好，食饭");
      await press(page);
      const before = [await value(page, "Memo1"), await value(page, "Memo2")];
      for (const name of files) {
        await page.$eval("#error", (e) => (e.hidden = true));
        await chooseDictionary(page, join(fixtures, "damaged", name));
        const error = await errorShown(page);
        check(error !== null && error.includes(name), `${name}: ${error}`);
        check(JSON.stringify([await value(page, "Memo1"), await value(page, "Memo2")]) === JSON.stringify(before), `${name}: the panes keep their text`);
      }
      // The page still translates with the dictionary it had.
      await expectSameAsNative(page, defaultTsv, "你好，食饭，我们");
    });
  },

  async long_text() {
    needFixtures("big-50k.mdb", "big-50k.tsv");
    needAccessReader();
    const big = join(fixtures, "big-50k.mdb");
    // 5 MB of the dictionary's own patterns and ordinary punctuation.
    let source = textFromTsv(join(fixtures, "big-50k.tsv"), 50000);
    while (Buffer.byteLength(source) < 5 * 1024 * 1024) source += source;
    source = source.slice(0, 5 * 1024 * 1024 / 3);
    const sourceFile = join(scratch, "long.txt");
    writeFileSync(sourceFile, source);
    const want = sha(native(big, source));
    await withPage(async (page) => {
      await chooseDictionary(page, big);
      check(/big-50k\.mdb（50,000 条）/.test(await text(page, "dictionary-name")), await text(page, "dictionary-name"));
      // The source comes in as a text file opened into Memo1.
      await (await page.$("#open-text-file")).uploadFile(sourceFile);
      await page.waitForFunction((n) => document.getElementById("Memo1").value.length === n, { timeout: 60000 }, source.length);
      // The browser lays out the 5 MB in the source pane at its next frames, before the press.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0)))));
      // A timer on the page keeps firing while the worker translates.
      await page.evaluate(() => {
        window.ticks = [];
        window.timer = setInterval(() => window.ticks.push(performance.now()), 20);
        window.sawProgress = false;
        new MutationObserver(() => {
          if (!document.getElementById("progress").hidden) window.sawProgress = true;
        }).observe(document.getElementById("progress"), { attributes: true });
      });
      await press(page);
      // From the press to the worker's answer; laying out megabytes of text in the result pane
      // afterwards is the browser's own work.
      const { ticks, sawProgress, started, finished } = await page.evaluate(() => {
        const mark = (name) => performance.getEntriesByName(name).at(-1).startTime;
        return { ticks: window.ticks, sawProgress: window.sawProgress, started: mark("teochew-press"), finished: mark("teochew-answer") };
      });
      const during = [started, ...ticks.filter((t) => t > started && t < finished), finished];
      let gap = 0;
      let gapAt = 0;
      for (let i = 1; i < during.length; ++i) {
        if (during[i] - during[i - 1] > gap) [gap, gapAt] = [during[i] - during[i - 1], during[i - 1] - started];
      }
      check((await errorShown(page)) === null, `error: ${await errorShown(page)}`);
      check((await paneSha(page, "Memo2")) === want, "the 5 MB result differs from teochew-translate's");
      check(during.length > 2, `the page timer fired ${during.length - 2} times in ${Math.round(finished - started)} ms`);
      check(gap < 1000, `the page timer waited ${Math.round(gap)} ms, from ${Math.round(gapAt)} ms after the press (the answer came after ${Math.round(finished - started)} ms)`);
      check(sawProgress, "progress was shown");
      console.log(`5 MB with big-50k.mdb: ${Math.round(finished - started)} ms, page timer fired ${during.length - 2} times, longest gap ${Math.round(gap)} ms`);

      // Cancel stops the run and leaves both panes as they were.
      await setPane(page, "Memo2", "之前的结果");
      await page.$eval("#Button1", (b) => b.click());
      await page.waitForSelector("#progress:not([hidden])");
      await page.$eval("#cancel", (b) => b.click());
      await page.waitForFunction(() => !document.documentElement.dataset.busy);
      check((await value(page, "Memo2")) === "之前的结果", "Memo2 kept after cancel");
      check((await paneSha(page, "Memo1")) === sha(source), "Memo1 kept after cancel");
      await page.waitForFunction(() => /big-50k/.test(document.getElementById("dictionary-name").textContent));
      await expectSameAsNative(page, big, source.slice(0, 2000));
    });
  },

  async phone() {
    const shots = env.TEOCHEW_SCREENSHOTS_DIR;
    mkdirSync(shots, { recursive: true });
    const layout = async (page, width) => {
      await page.type("#Memo1", "我们一起去吃饭吧，你们也来。");
      await press(page);
      await page.evaluate(() => {
        const e = document.getElementById("error");
        e.hidden = false;
        e.textContent = "读取词典 一个名字很长很长很长的词典文件-without-any-break-in-it-at-all.mdb 时出错：文件已损坏";
      });
      const report = await page.evaluate(() => {
        const width = document.documentElement.clientWidth;
        const out = { scroll: document.scrollingElement.scrollWidth, height: document.scrollingElement.scrollHeight, width, over: [], overlaps: [] };
        for (const e of document.body.querySelectorAll("*")) {
          const r = e.getBoundingClientRect();
          if (r.width === 0 && r.height === 0) continue;
          if (r.right > width + 0.5 || r.left < -0.5) out.over.push(`${e.tagName}#${e.id} ${r.left}..${r.right}`);
        }
        const ids = ["Memo1", "Memo2", "Button1", "Label1", "choose-dictionary", "dictionary-name", "error", "open-text", "copy", "save"];
        const rects = ids.map((id) => [id, document.getElementById(id).getBoundingClientRect()]).filter(([, r]) => r.width > 0);
        for (let i = 0; i < rects.length; ++i)
          for (let j = i + 1; j < rects.length; ++j) {
            const [a, r] = rects[i];
            const [b, s] = rects[j];
            if (r.left < s.right - 0.5 && s.left < r.right - 0.5 && r.top < s.bottom - 0.5 && s.top < r.bottom - 0.5) out.overlaps.push(`${a}/${b}`);
          }
        out.memo1 = document.getElementById("Memo1").getBoundingClientRect().height;
        out.memo2 = document.getElementById("Memo2").getBoundingClientRect().height;
        return out;
      });
      check(report.scroll <= report.width, `page ${report.scroll} px wide at ${width}`);
      check(report.over.length === 0, `outside the viewport at ${width}: ${report.over.join(", ")}`);
      check(report.overlaps.length === 0, `overlapping at ${width}: ${report.overlaps.join(", ")}`);
      check(Math.abs(report.memo1 - report.memo2) < 2 && report.memo1 > 100, `panes ${report.memo1} and ${report.memo2} px high at ${width}`);
    };
    await withPage(async (page) => {
      await layout(page, 360);
      await page.screenshot({ path: join(shots, "phone-360x740.png") });
    }, { width: 360, height: 740, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    await withPage(async (page) => {
      await layout(page, 1280);
      await page.screenshot({ path: join(shots, "desktop-1280x800.png") });
    });
  },

  async offline() {
    await withPage(async (page, url) => {
      // The service worker takes over once it has kept the page's files.
      await page.evaluate(() => navigator.serviceWorker.ready);
      await open(page, url);
      check(await page.evaluate(() => navigator.serviceWorker.controller !== null), "service worker in control");
      await page.setOfflineMode(true);
      await open(page, url);
      await page.type("#Memo1", "我们");
      await press(page);
      check((await value(page, "Memo2")) === native(defaultTsv, "我们"), "translates offline");
      const manifest = await page.$eval('link[rel="manifest"]', (l) => l.href);
      check(manifest.startsWith(url), manifest);
    });
  },
};

const part = process.argv[2];
if (!parts[part]) {
  console.error(`usage: node page_test.mjs ${Object.keys(parts).join("|")}`);
  process.exit(2);
}
try {
  await parts[part]();
  console.log(`${part}: passed`);
} catch (e) {
  if (e instanceof Skip) {
    console.log(`${part}: skipped: ${e.message}`);
    process.exit(77);
  }
  console.error(`${part}: ${e.stack || e}`);
  process.exit(1);
}
