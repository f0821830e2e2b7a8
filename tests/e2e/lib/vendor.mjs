// The local vendor server for one test, started in the test's own sandbox so that its
// installers write where the launcher looks.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { waitFor } from "./webdriver.mjs";

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const DEMO_CATALOG = path.join(REPO_ROOT, "tools/vendor-server/demo-catalog.json");

export class VendorServer {
  constructor(config, sandbox, { catalog = DEMO_CATALOG, launcherVersion } = {}) {
    this.config = config;
    this.sandbox = sandbox;
    this.catalog = catalog;
    this.launcherVersion = launcherVersion;
    this.origin = config.e2eOrigin;
    this.port = new URL(this.origin).port;
    this.recordFile = path.join(sandbox.root, "hub-posts.jsonl");
    this.output = "";
  }

  async start() {
    this.servedFile = path.join(this.sandbox.root, "catalog-served");
    const args = ["--port", this.port, "--catalog", this.catalog, "--record", this.recordFile, "--catalog-served", this.servedFile];
    if (this.launcherVersion) args.push("--launcher-version", this.launcherVersion);
    this.proc = spawn(this.config.vendorServer, args, { cwd: REPO_ROOT, env: this.sandbox.env, stdio: ["ignore", "pipe", "pipe"] });
    this.proc.stdout.on("data", (d) => (this.output += d));
    this.proc.stderr.on("data", (d) => (this.output += d));
    this.exited = new Promise((r) => this.proc.once("exit", r));
    await waitFor(
      async () => {
        if (this.proc.exitCode !== null) throw new Error(`the vendor server ended: ${this.output}`);
        return (await fetch(`${this.origin}/download/content.json`)).ok;
      },
      { timeout: 20000, what: "the vendor server" },
    );
    return this;
  }

  /** How many times a page has asked for the catalog so far. */
  catalogRequests() {
    return fs.existsSync(this.servedFile) ? fs.readFileSync(this.servedFile, "utf8").split("\n").filter(Boolean).length : 0;
  }

  /** Every post the server recorded, as {action, contentType, fields: {name: value}, list}. */
  async records() {
    const text = await (await fetch(`${this.origin}/hub/records`)).text();
    return text
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const r = JSON.parse(line);
        return { ...r, list: r.fields, fields: Object.fromEntries(r.fields) };
      });
  }

  async trackEvents() {
    return (await this.records()).filter((r) => r.action === "track").map((r) => `${r.fields.productId}:${r.fields.event}`);
  }

  /** What the sample installers recorded of their runs, one line each. */
  installerRuns() {
    const file = path.join(this.sandbox.dirs.XDG_STATE_HOME, "korvelin-vendor-demo", "installer-runs.log");
    return fs.existsSync(file) ? fs.readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
  }

  async stop() {
    if (!this.proc || this.proc.exitCode !== null) return;
    this.proc.kill("SIGTERM");
    const timer = setTimeout(() => this.proc.kill("SIGKILL"), 3000);
    await this.exited;
    clearTimeout(timer);
  }
}

/** Writes a catalog of the test's own into the sandbox: the demo catalog with `edit` applied. */
export function writeCatalog(sandbox, edit) {
  const catalog = JSON.parse(fs.readFileSync(DEMO_CATALOG, "utf8"));
  edit(catalog);
  const file = path.join(sandbox.root, "catalog.json");
  fs.writeFileSync(file, JSON.stringify(catalog, null, 2));
  return file;
}
