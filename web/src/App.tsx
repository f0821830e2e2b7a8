import { useEffect, useState } from "react";
import { getVersion, invoke, isInShell } from "./shell/bridge";

// Minimal root until the page's frame lands: proves the bridge end to end.
export function App() {
  const [version, setVersion] = useState("1.0.1");
  const [probe, setProbe] = useState("");
  useEffect(() => {
    if (!isInShell()) return;
    getVersion().then(setVersion, () => {});
    invoke<boolean>("is_installed", { installDir: "" })
      .then((v) => setProbe(`is_installed: ${JSON.stringify(v)}`))
      .catch((e) => setProbe(`is_installed: ${String(e)}`));
  }, []);
  return (
    <main style={{ fontFamily: "monospace", padding: 24 }}>
      <h1 id="title">KORVELIN // VOLT-DECK</h1>
      <p id="version">{version}</p>
      <p id="bridge">{isInShell() ? "shell" : "browser"}</p>
      <p id="probe">{probe}</p>
    </main>
  );
}
