// A small client of the W3C WebDriver endpoints, enough to drive the launcher's window.
import { spawn } from "node:child_process";
import net from "node:net";

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(check, { timeout = 15000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
}

export class Driver {
  constructor(env) {
    this.env = env;
  }

  async start() {
    this.port = await freePort();
    this.proc = spawn("WebKitWebDriver", [`--port=${this.port}`], { env: this.env, stdio: ["ignore", "pipe", "pipe"] });
    this.log = "";
    this.proc.stdout.on("data", (d) => (this.log += d));
    this.proc.stderr.on("data", (d) => (this.log += d));
    await waitFor(async () => (await this.request("GET", "/status")).value?.ready, { what: "the web driver" });
  }

  async request(method, path, body) {
    const res = await fetch(`http://127.0.0.1:${this.port}${path}`, {
      method,
      headers: body ? { "content-type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(120000),  // a stuck driver fails the test instead of hanging it
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json;
  }

  async newSession(binary, args = []) {
    const caps = {
      capabilities: {
        alwaysMatch: {
          browserName: "korvelin-launcher",
          "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
        },
      },
    };
    const { value } = await this.request("POST", "/session", caps);
    return new Session(this, value.sessionId);
  }

  async stop() {
    if (!this.proc) return;
    this.proc.kill("SIGTERM");
    await new Promise((r) => {
      if (this.proc.exitCode !== null) return r();
      this.proc.once("exit", r);
      setTimeout(r, 3000);
    });
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }
  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }
  async execute(script, args = []) {
    return (await this.cmd("POST", "/execute/sync", { script, args })).value;
  }
  /** Runs an async function body; `done(value)` is the last argument. */
  async executeAsync(script, args = []) {
    return (await this.cmd("POST", "/execute/async", { script, args })).value;
  }
  /** Calls a command through the page's bridge and gives {ok, value} or {ok:false, error}. */
  async invoke(command, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.korvelinShell.invoke(arguments[0], arguments[1])
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      [command, args],
    );
  }
  async waitForPage() {
    await waitFor(() => this.execute("return document.readyState === 'complete' && !!window.korvelinShell"), {
      what: "the page",
    });
  }
  async screenshot() {
    return Buffer.from((await this.cmd("GET", "/screenshot")).value, "base64");
  }
  async delete() {
    try {
      await this.cmd("DELETE", "");
    } catch {
      // the window may already be gone
    }
  }
}
