// mdb-reader works on Node's Buffer; in the browser the buffer package stands in for it. Imported
// before mdb-reader, so that the global is there before any of its code runs.
import { Buffer } from "buffer";

globalThis.Buffer ??= Buffer;
