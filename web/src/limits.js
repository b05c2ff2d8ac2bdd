// What the page and its worker agree on.

// The name under which the dictionary built into the page is shown.
export const DEFAULT_NAME = "默认词典";

// A translation stops with an error before its text passes this many bytes: a dictionary can
// make a text grow without bound, and a browser tab has far less memory than a desktop program.
export const MAX_OUTPUT_BYTES = 256 * 1024 * 1024;

// A long text is translated in pieces of about this size, so that the page can show how much
// is done; a shorter one in one go.
export const PIECE_BYTES = 512 * 1024;

// How long reading a dictionary file may take before the worker is given up and replaced (a
// damaged file can make a reader loop): ten seconds, and ten more per MiB, since reading a large
// Access file on a slow or busy phone takes seconds of its own.
export function dictionarySeconds(bytes) {
  return Math.round(10 + (10 * bytes) / (1024 * 1024));
}

// The page's address may lower both limits, never raise them: ?max-output=BYTES and
// ?dictionary-seconds=SECONDS (the browser tests use them to reach the limits quickly).
export function lowered(search) {
  const params = new URLSearchParams(search);
  const number = (name) => {
    const value = params.has(name) ? Number(params.get(name)) : NaN;
    return Number.isFinite(value) && value >= 0 ? value : Infinity;
  };
  return {
    maxOutputBytes: Math.min(MAX_OUTPUT_BYTES, Math.floor(number("max-output"))),
    dictionarySeconds: (bytes) => Math.min(dictionarySeconds(bytes), number("dictionary-seconds")),
  };
}

// A size as the page shows it: whole MB, KB or bytes.
function sizeText(bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) === 0) return `${bytes / 1024 / 1024} MB`;
  if (bytes >= 1024 && bytes % 1024 === 0) return `${bytes / 1024} KB`;
  return `${bytes} 字节`;
}

export function messageForTooLarge(dictionaryName, maxOutputBytes = MAX_OUTPUT_BYTES) {
  return `对译停止：按词典 ${dictionaryName} 替换，文字会超过 ${sizeText(maxOutputBytes)} 的上限（词典让文字成倍增长）`;
}

// An entry count as the page shows it, digits grouped by three with commas (2,998). Written out
// rather than asked of Intl, whose first use loads locale data while the page starts.
export function countText(count) {
  return String(count).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}
