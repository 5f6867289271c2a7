#!/usr/bin/env python3
"""Reads kvslabelscale.dll itself: a 32-bit DLL whose exports are exactly the names of the .def
file, undecorated, and whose import table names only DLLs that every Windows has (the runtime
libraries linked in statically)."""
import re
import subprocess
import sys

# Present on every Windows since XP/7; nothing from the compiler's runtime.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ws2_32.dll",
               "iphlpapi.dll", "bcrypt.dll", "msvcrt.dll"}


def main(dll, deffile):
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", dll], check=True,
                          capture_output=True, text=True).stdout
    failures = []
    if "file format pei-i386" not in subprocess.run(
            ["i686-w64-mingw32-objdump", "-f", dll], check=True, capture_output=True,
            text=True).stdout:
        failures.append("not a 32-bit (pei-i386) file")

    wanted = set()
    for line in open(deffile, encoding="ascii"):
        m = re.match(r"\s+(kvscale\w+)@\d+\s*$", line)
        if m:
            wanted.add(m.group(1))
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
        print(f"{dll}: 32-bit, {len(exports)} plain exports, imports {sorted(imports)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
