// The translation in the WebAssembly module (web/WebEntry.cpp), for the worker and for the
// tests under node: the same calls in both.

export const Status = { ok: 0, dictionary: 1, tooLarge: 2, failed: 3 };

export class Engine {
  constructor(module) {
    this.m = module;
    this.encoder = new TextEncoder();
    this.decoder = new TextDecoder("utf-8", { fatal: false });
  }

  // Copies bytes into the module's memory; the caller frees the pointer.
  put(bytes) {
    const p = this.m._malloc(Math.max(1, bytes.length));
    if (p === 0) throw new Error("out of memory");
    this.m.HEAPU8.set(bytes, p);
    return p;
  }

  error() {
    return this.m.UTF8ToString(this.m._teochew_error());
  }

  result() {
    const p = this.m._teochew_result();
    return this.m.HEAPU8.slice(p, p + this.m._teochew_result_size());
  }

  // Returns {status, message}; on success the module holds the new dictionary.
  loadTsv(bytes, name) {
    const data = this.put(bytes);
    const nameBytes = this.encoder.encode(name + "\0");
    const namePtr = this.put(nameBytes);
    try {
      const status = this.m._teochew_load_tsv(data, bytes.length, namePtr);
      return { status, message: status === Status.ok ? "" : this.error() };
    } finally {
      this.m._free(data);
      this.m._free(namePtr);
    }
  }

  loadRows(packed) {
    const data = this.put(packed);
    try {
      const status = this.m._teochew_load_rows(data, packed.length);
      return { status, message: status === Status.ok ? "" : this.error() };
    } finally {
      this.m._free(data);
    }
  }

  entryCount() {
    return this.m._teochew_entry_count();
  }

  // Translates UTF-8 bytes; returns {status, bytes | message}. `oneByOne` picks the reference.
  translateBytes(source, maxOutputBytes, oneByOne = false) {
    const run = oneByOne ? this.m._teochew_translate_one_by_one : this.m._teochew_translate;
    return this.whole(source, (p) => run(p, source.length, maxOutputBytes));
  }

  // The same with the engine's inner limits set (tests only).
  translateTuned(source, maxOutputBytes, largePiece, longestRun, runStore) {
    return this.whole(source, (p) =>
      this.m._teochew_translate_tuned(p, source.length, maxOutputBytes, largePiece, longestRun, runStore),
    );
  }

  // Puts `source` into the module's memory, lets `translate` (given where it lies) translate it
  // whole, and gives back {status, bytes | message}.
  whole(source, translate) {
    const p = this.put(source);
    try {
      const status = translate(p);
      if (status !== Status.ok) return { status, message: this.error() };
      const bytes = this.result();
      this.m._teochew_release_result();
      return { status, bytes };
    } finally {
      this.m._free(p);
    }
  }

  // Copies a string into the module's memory as UTF-8, with no copy of its own in between;
  // returns [pointer, byte length]. The caller frees the pointer. A long text that may be
  // mostly ASCII (one byte a character, not three) is measured first, so that the room set
  // aside is not three times the text.
  putText(text) {
    if (text.length > 1 << 23) {
      const bytes = this.encoder.encode(text);
      return [this.put(bytes), bytes.length];
    }
    const room = Math.max(1, text.length * 3);
    const p = this.m._malloc(room);
    if (p === 0) throw new Error("out of memory");
    const { written } = this.encoder.encodeInto(text, this.m.HEAPU8.subarray(p, p + room));
    return [p, written];
  }

  // translatePieces for a string, giving a string: {status, text | message}.
  translateText(text, maxOutputBytes, pieceBytes, progress) {
    const [p, n] = this.putText(text);
    try {
      return this.piecesAt(p, n, maxOutputBytes, pieceBytes, progress, true);
    } finally {
      this.m._free(p);
    }
  }

  // Translates a long text piece by piece, cut before characters that no pattern holds (no
  // match reaches over them, so the pieces give together what the whole gives), calling
  // progress(share) after each. Each piece is held to the limit and so is the whole result.
  translatePieces(source, maxOutputBytes, pieceBytes, progress) {
    const p = this.put(source);
    try {
      return this.piecesAt(p, source.length, maxOutputBytes, pieceBytes, progress, false);
    } finally {
      this.m._free(p);
    }
  }

  // The same on n bytes at p in the module's memory; the result as a string when asText.
  piecesAt(p, n, maxOutputBytes, pieceBytes, progress, asText) {
    const parts = [];
    let total = 0;
    let from = 0;
    while (from < n) {
      const cut = n - from <= pieceBytes * 1.5 ? n : this.m._teochew_cut_at_or_after(p, n, from + pieceBytes);
      const status = this.m._teochew_translate(p + from, cut - from, maxOutputBytes);
      if (status !== Status.ok) return { status, message: this.error() };
      if (asText && from === 0 && cut === n) {
        // The whole text in one piece: decoded where the module left it.
        const r = this.m._teochew_result();
        const text = this.decoder.decode(this.m.HEAPU8.subarray(r, r + this.m._teochew_result_size()));
        this.m._teochew_release_result();
        if (progress) progress(1);
        return { status, text };
      }
      const bytes = this.result();
      this.m._teochew_release_result();
      total += bytes.length;
      if (total > maxOutputBytes) {
        return { status: Status.tooLarge, message: `the translation would grow beyond ${maxOutputBytes} bytes` };
      }
      parts.push(bytes);
      from = cut;
      if (progress) progress(from / n);
    }
    let out = parts.length === 1 ? parts[0] : new Uint8Array(total);
    if (parts.length !== 1) {
      let at = 0;
      for (const part of parts) {
        out.set(part, at);
        at += part.length;
      }
    }
    return asText ? { status: Status.ok, text: this.decoder.decode(out) } : { status: Status.ok, bytes: out };
  }
}
