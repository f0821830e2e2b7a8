// Checks the page's declaration of the launcher's commands (src/shell/commands.ts) against the
// native side as it serves them (the dispatcher's table and the granted built-ins, written as
// JSON by korvelin-contract): the same command names, and for each command the same argument
// keys, each optional on both sides or on neither. The page's side is read through the
// TypeScript compiler from the types themselves, so what is checked is what the page compiles.
//
//   node scripts/check-contract.mjs <korvelin-contract> [commands.ts]
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import path from "node:path";
import ts from "typescript";

const here = path.dirname(fileURLToPath(import.meta.url));

/** The native side: { commands: [{ name, arguments: [{ key, optional }] }], builtins: [name] }. */
function nativeContract(tool) {
  return JSON.parse(execFileSync(tool, [], { encoding: "utf8" }));
}

/** The members of an interface of the file, by name, as the compiler types them. */
function interfaceMembers(checker, file, name) {
  let found;
  ts.forEachChild(file, (node) => {
    if (ts.isInterfaceDeclaration(node) && node.name.text === name) found = node;
  });
  if (!found) throw new Error(`${file.fileName} declares no interface ${name}`);
  return checker.getPropertiesOfType(checker.getTypeAtLocation(found));
}

/** Each command's argument keys, with whether each is optional, from `Call<Args, Answer>`. */
function pageCommands(checker, members) {
  const commands = new Map();
  for (const member of members) {
    const call = checker.getTypeOfSymbol(member);
    const args = call.getProperty("args");
    if (!args) throw new Error(`the page's ${member.name} has no args`);
    const keys = new Map();
    for (const key of checker.getPropertiesOfType(checker.getTypeOfSymbol(args)))
      keys.set(key.name, (key.flags & ts.SymbolFlags.Optional) !== 0);
    commands.set(member.name, keys);
  }
  return commands;
}

function describe(optional) {
  return optional ? "optional" : "required";
}

/** Every difference between the two sides, as lines for the developer. */
function differences(native, page) {
  const found = [];
  const nativeNames = new Set(native.commands.map((c) => c.name));
  for (const name of page.commands.keys())
    if (!nativeNames.has(name)) found.push(`"${name}": declared by the page, not a command of the dispatcher`);
  for (const command of native.commands) {
    const keys = page.commands.get(command.name);
    if (!keys) {
      found.push(`"${command.name}": a command of the dispatcher the page does not declare`);
      continue;
    }
    const nativeKeys = new Map(command.arguments.map((a) => [a.key, a.optional]));
    for (const [key, optional] of nativeKeys) {
      if (!keys.has(key)) found.push(`"${command.name}": the dispatcher reads "${key}", the page does not send it`);
      else if (keys.get(key) !== optional)
        found.push(
          `"${command.name}": "${key}" is ${describe(optional)} in the dispatcher, ${describe(keys.get(key))} on the page`,
        );
    }
    for (const key of keys.keys())
      if (!nativeKeys.has(key)) found.push(`"${command.name}": the page sends "${key}", the dispatcher never reads it`);
  }
  const granted = new Set(native.builtins);
  for (const name of page.builtins)
    if (!granted.has(name)) found.push(`"${name}": declared by the page, not a built-in the page is granted`);
  for (const name of granted)
    if (!page.builtins.includes(name)) found.push(`"${name}": a granted built-in the page does not declare`);
  return found;
}

function pageContract(source) {
  const program = ts.createProgram([source], { strict: true, noEmit: true, skipLibCheck: true });
  const file = program.getSourceFile(source);
  if (!file) throw new Error(`cannot read ${source}`);
  const checker = program.getTypeChecker();
  return {
    commands: pageCommands(checker, interfaceMembers(checker, file, "LauncherCommands")),
    builtins: interfaceMembers(checker, file, "ShellCommands").map((m) => m.name),
  };
}

const [tool, source = path.join(here, "..", "src", "shell", "commands.ts")] = process.argv.slice(2);
if (!tool) {
  console.error("usage: node scripts/check-contract.mjs <korvelin-contract> [commands.ts]");
  process.exit(2);
}
const found = differences(nativeContract(tool), pageContract(source));
if (found.length) {
  console.error(`${path.relative(process.cwd(), source)} and the dispatcher's table differ:`);
  for (const line of found) console.error(`  ${line}`);
  process.exit(1);
}
console.log("the page's commands match the dispatcher's table and the granted built-ins");
