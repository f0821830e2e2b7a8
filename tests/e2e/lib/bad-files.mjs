// A small server on 127.0.0.1 with the downloads that go wrong: an installer that fails, an
// archive whose entry climbs out of its folder, and a body cut off midway.
import http from "node:http";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** A stored (uncompressed) ZIP of [name, text, unixMode] entries. */
export function zipOf(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text, mode = 0o100644] of entries) {
    const nameBuf = Buffer.from(name);
    const data = Buffer.from(text);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x21, 12); // 1980-01-01
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBuf.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE((3 << 8) | 20, 4); // made on Unix, so the mode counts
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBuf.length, 28);
    central.writeUInt32LE((mode << 16) >>> 0, 38);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBuf, data);
    centrals.push(central, nameBuf);
    offset += local.length + nameBuf.length + data.length;
  }
  const centralSize = centrals.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralSize, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...centrals, end]);
}

export const HOSTILE_ENTRY = "../escaped.exe";
export const CUT_TOTAL = 256 * 1024;
export const CUT_SENT = 64 * 1024;

/**
 * GET /exit-<N>/<name>   an installer script exiting with N
 * GET /hostile/<name>    a ZIP with a harmless file and then an entry that climbs out
 * GET /cut/<name>        announces CUT_TOTAL bytes, sends CUT_SENT and drops the connection
 */
export async function startBadFiles() {
  const server = http.createServer((req, res) => {
    const exit = /^\/exit-(\d+)\//.exec(req.url);
    if (exit) {
      res.writeHead(200, { "content-type": "application/octet-stream" });
      return res.end(`#!/bin/sh\n# an installer that gives up\nexit ${exit[1]}\n`);
    }
    if (req.url.startsWith("/hostile/")) {
      res.writeHead(200, { "content-type": "application/zip" });
      return res.end(zipOf([["readme.txt", "harmless\n"], [HOSTILE_ENTRY, "#!/bin/sh\necho escaped\n", 0o100755]]));
    }
    if (req.url.startsWith("/cut/")) {
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(CUT_TOTAL) });
      res.write(Buffer.alloc(CUT_SENT, 0x61), () => setTimeout(() => res.socket?.destroy(), 200));
      return;
    }
    res.writeHead(404);
    res.end("not found");
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
