import { invoke } from "./bridge";

export function getVersion(): Promise<string> {
  return invoke("plugin:app|version");
}
