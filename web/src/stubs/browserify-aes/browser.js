// Stands in for browserify-aes, which mdb-reader uses only to decrypt password-protected
// Access 2007+ files; the page does not read those, and the real package needs Node's streams.
export default {
  createDecipheriv() {
    throw new Error("加了密码的 Access 数据库无法读取");
  },
};
