// Decorative source shown by the intro terminal: six short blocks in six
// language styles. Meaningless on purpose; only the look matters.
export const CODE_LINES: readonly string[] = [
  // browser script
  'const res = await fetch("/api/node");',
  "if (user.role === 'admin') {",
  "  for (let i = 0; i < 3; i++) {",
  '    console.log("KORVELIN> ONLINE");',
  "  }",
  "}",
  "async function decrypt(blob) {",
  "    // расшифровка AES-256",
  "  const key = await getKey(blob.id);",
  "  return unwrap(blob.data, key);",
  "}",
  "export class Node {",
  "  constructor(id) { this.id = id; }",
  "}",
  // server page
  "<?php",
  "$db = new PDO($dsn, $user, $pass);",
  "foreach ($rows as $row) {",
  "  if (!isset($_SESSION['uid'])) {",
  "    header('Location: /login');",
  "  }",
  "}",
  '$st = $db->prepare("SELECT * FROM t");',
  // console program
  "#include <iostream>",
  "using namespace std;",
  "int main() {",
  "  vector<int> v = {1, 2, 3};",
  "  for (auto x : v)",
  "    cout << x << endl;",
  "  return 0;",
  "}",
  // authentication routine
  "import hashlib, json",
  "def auth(sock, raw):",
  "    data = json.loads(raw)",
  '    h = hashlib.sha256(data["k"])',
  "    sock.send(h.digest())",
  '    print("[OK] CHANNEL OPEN")',
  // systems-style main
  "use std::thread;",
  "pub struct Window { w: u32, h: u32 }",
  "fn main() -> Result<(), String> {",
  "  let mut win = Window { w: 8, h: 4 };",
  '  let h = thread::spawn(|| sha(inp));',
  "  win.w = h.join().unwrap();",
  "  Ok(())",
  "}",
  // concurrent main
  "func main() {",
  "  ch := make(chan int)",
  "  go func() {",
  "    defer close(ch)",
  "    for i := 0; i < 5; i++ { ch <- i }",
  "  }()",
  "}",
];

export const CODE_WORDS: ReadonlySet<string> = new Set([
  "const", "await", "async", "function", "if", "for", "let", "return", "export", "class",
  "this", "new", "foreach", "isset", "as", "namespace", "using", "int", "auto", "include",
  "import", "def", "print", "use", "pub", "struct", "fn", "mut", "func", "chan",
  "go", "defer", "range", "make", "close", "else", "while", "var", "echo", "std",
  "Ok", "Result", "String", "vector", "u32",
]);
