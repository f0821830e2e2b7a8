// Writes an Apple icon container from PNG images: node icns.mjs out.icns ic07=128.png ic08=256.png ...
import { readFileSync, writeFileSync } from "node:fs";

const [out, ...pairs] = process.argv.slice(2);
const chunks = pairs.map((pair) => {
  const [type, file] = pair.split("=");
  const data = readFileSync(file);
  const head = Buffer.alloc(8);
  head.write(type, 0, 4, "latin1");
  head.writeUInt32BE(data.length + 8, 4);
  return Buffer.concat([head, data]);
});
const body = Buffer.concat(chunks);
const head = Buffer.alloc(8);
head.write("icns", 0, 4, "latin1");
head.writeUInt32BE(body.length + 8, 4);
writeFileSync(out, Buffer.concat([head, body]));
