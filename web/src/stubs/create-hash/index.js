// Stands in for create-hash, which mdb-reader uses only for password-protected Access 2007+
// files (see ../browserify-aes/browser.js).
export default function createHash() {
  throw new Error("加了密码的 Access 数据库无法读取");
}
