#!/usr/bin/env python3
"""Compares the glyph cells of the Linux renderer (FreeType) with those of the Windows one (GDI
under Wine) for one face and size: reports how many of the cells differ and by how many pixels.
Fails only when Windows drew nothing where Linux drew a glyph, or the cell heights differ by
more than a pixel: the same face at the same size must come out as the same letters, while
single pixels differ between two rasterizers by nature (hinting, rounding of the outline)."""
import subprocess
import sys


def cells(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        code, width, height, bits = line.split()
        result[code] = (int(width), int(height), bin(int(bits, 16)) if bits else "")
    return result


def ink(bits):
    return bits.count("1")


def main():
    sep = sys.argv.index("--")
    linux = cells(sys.argv[1:sep])
    windows = cells(sys.argv[sep + 1:])
    differ = 0
    pixels = 0
    failures = []
    for code, (lw, lh, lbits) in linux.items():
        ww, wh, wbits = windows.get(code, (0, 0, ""))
        if abs(lh - wh) > 1:
            failures.append(f"{code}: cell height {lh} on Linux, {wh} on Windows")
        if ink(lbits) and not ink(wbits):
            failures.append(f"{code}: Windows drew nothing")
        a = int(lbits, 2) if lbits else 0
        b = int(wbits, 2) if wbits else 0
        if a != b:
            differ += 1
            pixels += bin(a ^ b).count("1")
    print(f"{differ} of {len(linux)} cells differ, {pixels} pixels in all "
          f"({pixels / max(differ, 1):.1f} per differing cell)")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
