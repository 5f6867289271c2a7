#!/usr/bin/env python3
"""Compares the glyphs of the Linux renderer (FreeType) with those of the Windows one (GDI under
Wine) for one face and size: how many differ as drawn, and how many still differ once each is
moved up or down to where it matches best (the two systems set the baseline from different
lines of a face's metrics). Fails only when Windows drew nothing where Linux drew a glyph, or
(by cell height) the cell heights differ by more than a pixel: the same face at the same size
must come out as the same letters, while single pixels differ between two rasterizers by nature
(hinting, rounding of the outline).
  compare_glyphs.py LINUX_COMMAND... -- WINDOWS_COMMAND..."""
import subprocess
import sys


def glyphs(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        code, width, height, bits = line.split()
        size = len(bits) * 4
        result[code] = (int(width), int(height), int(bits, 16) if bits else 0, size)
    return result


def rows(value, size, per_row):
    text = format(value, f"0{size}b")
    return [text[i:i + per_row] for i in range(0, size, per_row)]


def best_shift_difference(a, b, size, per_row):
    ra, rb = rows(a, size, per_row), rows(b, size, per_row)
    blank = "0" * per_row
    best = None
    for shift in range(-6, 7):
        moved = [rb[i + shift] if 0 <= i + shift < len(rb) else blank for i in range(len(ra))]
        diff = sum(x != y for r1, r2 in zip(ra, moved) for x, y in zip(r1, r2))
        best = diff if best is None else min(best, diff)
    return best


def main():
    sep = sys.argv.index("--")
    linux_cmd, windows_cmd = sys.argv[1:sep], sys.argv[sep + 1:]
    by_cell = "em" not in linux_cmd
    linux, windows = glyphs(linux_cmd), glyphs(windows_cmd)
    height = int(linux_cmd[2])
    per_row = (height + 7) // 8 * 8
    differ = differ_aligned = pixels = pixels_aligned = 0
    failures = []
    for code, (_, lh, lbits, size) in linux.items():
        _, wh, wbits, _ = windows.get(code, (0, 0, 0, size))
        if by_cell and abs(lh - wh) > 1:
            failures.append(f"{code}: cell height {lh} on Linux, {wh} on Windows")
        if lbits and not wbits:
            failures.append(f"{code}: Windows drew nothing")
        if lbits != wbits:
            differ += 1
            pixels += bin(lbits ^ wbits).count("1")
        d = best_shift_difference(lbits, wbits, size, per_row)
        if d:
            differ_aligned += 1
            pixels_aligned += d
    mode = "cell height" if by_cell else "em height"
    print(f"{linux_cmd[1]} {height} px by {mode}: {differ} of {len(linux)} glyphs differ as "
          f"drawn ({pixels} pixels); aligned vertically, {differ_aligned} differ "
          f"({pixels_aligned} pixels, {pixels_aligned / max(differ_aligned, 1):.1f} per glyph)")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
