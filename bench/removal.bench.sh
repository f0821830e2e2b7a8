#!/bin/sh
# install_portable and uninstall_product of one product that is a single file 10,000 and 32,000
# folders deep (an archive of one entry, its name near the format's limit): time and peak memory
# of each and how it ended, beside the time of rm -rf on the same tree.
set -eu
cd "$(dirname "$0")/.."
CMD=${KORVELIN_CMD:-build/korvelin-cmd}
[ -x "$CMD" ] || { echo "removal: $CMD not built"; exit 0; }
work=$(mktemp -d)
# The tree is gone when the removal worked; rm copes with one left behind.
trap 'rm -rf "$work"' EXIT
python3 - "$CMD" "$work" <<'PY'
import json, os, subprocess, sys, time, zipfile

cmd, work = sys.argv[1:]
env = {"HOME": work, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_CONFIG_HOME": work + "/.config",
       "XDG_DATA_HOME": work + "/.local/share", "XDG_STATE_HOME": work + "/.local/state"}

def run(command, args):
    """Seconds, peak resident MiB and the outcome of one command of the runner."""
    start = time.perf_counter()
    child = subprocess.Popen([cmd, command, json.dumps(args)], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = status  # waited for above, with the child's own figures
    seconds = time.perf_counter() - start
    if os.WIFSIGNALED(status):
        outcome = "ended by signal %d" % os.WTERMSIG(status)
    else:
        try:
            answer = json.loads(out)
            outcome = "ok" if answer.get("success") else "failed: " + answer.get("message", "")[-80:]
        except ValueError:
            outcome = "exit %d" % os.WEXITSTATUS(status)
    return seconds, usage.ru_maxrss / 1024, outcome

for levels in (10000, 32000):
    archive = os.path.join(work, "deep%d.zip" % levels)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("d/" * levels + "f", b"x")
    product = os.path.join(work, "KORVELIN", "deep%d" % levels)
    for command, args in (("install_portable", {"archivePath": archive, "installDir": product}),
                          ("uninstall_product", {"installDir": product, "productName": "Deep"})):
        seconds, peak, outcome = run(command, args)
        print("removal: %s of %d nested folders: %.2f s, %.1f MiB peak (%s)" % (command, levels, seconds, peak, outcome))
    # The file system's own share of the time: the same tree removed by rm.
    subprocess.run(["rm", "-rf", product], check=True)
    run("install_portable", {"archivePath": archive, "installDir": product})
    start = time.perf_counter()
    subprocess.run(["rm", "-rf", product], check=True)
    print("removal: rm -rf of the same %d nested folders: %.2f s" % (levels, time.perf_counter() - start))
PY
