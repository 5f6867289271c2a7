#!/usr/bin/env python3
"""Reads kvslabelscale.dll itself: a Windows DLL (32-bit unless its .def is the 64-bit one)
whose exports are exactly the names of the .def file, undecorated, and whose import table names only DLLs that every Windows has (the runtime
libraries linked in statically)."""
import re
import subprocess
import sys

# Present on every Windows since XP/7; nothing from the compiler's runtime.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ws2_32.dll",
               "iphlpapi.dll", "bcrypt.dll", "msvcrt.dll", "comdlg32.dll"}


def main(objdump, dll, deffile):
    dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                          text=True).stdout
    failures = []
    wanted = set()
    decorated = 0
    for line in open(deffile, encoding="ascii"):
        m = re.match(r"\s+(kvscale\w+)(@\d+)?\s*$", line)
        if m:
            wanted.add(m.group(1))
            decorated += 1 if m.group(2) else 0
    fmt = "pei-i386" if decorated else "pei-x86-64"
    if f"file format {fmt}" not in subprocess.run([objdump, "-f", dll], check=True,
                                                  capture_output=True, text=True).stdout:
        failures.append(f"not a {fmt} file")
    if len(wanted) != 70:
        failures.append(f"the .def file lists {len(wanted)} exports, not 70")

    exports = set()
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) == 2:
        for line in table[1].splitlines()[1:]:
            m = re.match(r"\s+\[\s*\d+\]\s+(\S+)\s*$", line)
            if not m:
                break
            exports.add(m.group(1))
    if exports != wanted:
        failures.append(f"exports missing: {sorted(wanted - exports)}; "
                        f"exports extra: {sorted(exports - wanted)}")

    imports = {m.group(1).lower() for m in re.finditer(r"DLL Name: (\S+)", dump)}
    foreign = imports - SYSTEM_DLLS
    if foreign:
        failures.append(f"imports DLLs that Windows does not ship: {sorted(foreign)}")

    for f in failures:
        print(f, file=sys.stderr)
    if not failures:
        print(f"{dll}: {fmt}, {len(exports)} plain exports, imports {sorted(imports)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
