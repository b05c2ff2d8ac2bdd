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

export function messageForTooLarge(dictionaryName) {
  return `对译停止：按词典 ${dictionaryName} 替换，文字会超过 ${MAX_OUTPUT_BYTES / 1024 / 1024} MB 的上限（词典让文字成倍增长）`;
}
