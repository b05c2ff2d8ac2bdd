// What a dictionary file is, told from its first bytes, and the error that names what is wrong.

export class DictionaryError extends Error {}

// Access files start with a page whose bytes 4 to 18 name the engine that wrote them.
export function looksLikeAccess(bytes) {
  if (bytes.length < 20) return false;
  const id = String.fromCharCode(...bytes.subarray(4, 19));
  return id === "Standard Jet DB" || id === "Standard ACE DB";
}
