#!/usr/bin/python3
"""Holds the product code to the layer table in README.md.

The table under "## Layout" lists the folders from the ground up, each with
the folders it may use. A product file may include headers of its own folder
and of the folders its row names; Qt only in platform/ui/, socket, TLS and
process headers only in platform/. Exits 1 and names every offending line.
"""
import os
import re
import subprocess
import sys

NOT_PRODUCT = ("tests/", "bench/", "fuzz/", "tools/", "scripts/")
SOURCE = re.compile(r"\.(h|cpp|cxx)$")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
SYSTEM_ONLY_IN_PLATFORM = re.compile(
    r"^(sys/socket\.h|sys/wait\.h|sys/select\.h|poll\.h|netdb\.h|netinet/|arpa/|openssl/|libssh/|spawn\.h|libsecret/)")
QT = re.compile(r"^(Q[A-Za-z]+|Qt[A-Za-z]*/)")


def read_table(readme):
    """Rows of the layout table: (folder, [folders it may use]) in order."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Layout", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        folder = cells[0].strip("`")
        uses = cells[2]
        if "all of the above" in uses:
            allowed = [r[0] for r in rows]
        else:
            allowed = [u for u in re.findall(r"`([^`]+/)`", uses)]
        rows.append((folder, allowed))
    return rows


def owner(path, folders):
    """The table folder a path belongs to: the longest one it lies in."""
    best = None
    for folder in folders:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def product_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True, check=True).stdout
        files = out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        files = []
        for base, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
            files += [os.path.relpath(os.path.join(base, n), root) for n in names]
    return [f for f in files if SOURCE.search(f) and "/" in f and not f.startswith(NOT_PRODUCT)]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    rows = read_table(os.path.join(root, "README.md"))
    folders = [r[0] for r in rows]
    may_use = dict(rows)
    faults = []

    if not rows:
        faults.append("README.md: no layout table under '## Layout'")
    for index, (folder, allowed) in enumerate(rows):
        above = [u for u in allowed if u not in folders[:index]]
        if above:
            faults.append(f"README.md: {folder} may use {', '.join(above)}, which is not below it")

    for path in product_files(root):
        folder = owner(path, folders)
        if folder is None:
            faults.append(f"{path}: its folder is not in README's layout table")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                where = f"{path}:{number}"
                quoted = QUOTED.match(line)
                if quoted:
                    target = quoted.group(1)
                    if "/" not in target:
                        continue  # beside the file itself
                    used = owner(target, folders)
                    if used is None:
                        faults.append(f"{where}: includes {target}, which no layer holds")
                    elif used != folder and used not in may_use[folder]:
                        faults.append(f"{where}: {folder} may not use {used} (includes {target})")
                    continue
                angled = ANGLED.match(line)
                if not angled:
                    continue
                header = angled.group(1)
                if QT.match(header) and not path.startswith("platform/ui/"):
                    faults.append(f"{where}: Qt header <{header}> outside platform/ui/")
                if SYSTEM_ONLY_IN_PLATFORM.match(header) and folder != "platform/":
                    faults.append(f"{where}: <{header}> outside platform/")

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(rows)} layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
