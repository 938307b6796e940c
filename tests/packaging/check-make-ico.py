#!/usr/bin/env python3
"""Checks make-ico: the icon file it packs lists every picture with its size and holds the
pictures unchanged; pictures it cannot store are refused without an output.

usage: check-make-ico.py <make-ico executable>
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png(width, height, seed):
    """A small RGBA PNG whose pixels depend on seed, so that every picture differs."""
    row = bytes([0] + [(seed + x) % 256 for x in range(width * 4)])
    raw = row * height

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def run(tool, args):
    return subprocess.run([tool] + args, capture_output=True, text=True)


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        sizes = [256, 128, 72, 64, 48, 32, 24, 16]
        pictures = []
        for n, size in enumerate(sizes):
            path = os.path.join(work, "icon-%d.png" % size)
            with open(path, "wb") as f:
                f.write(png(size, size, n))
            pictures.append(path)
        ico = os.path.join(work, "out.ico")
        result = run(tool, [ico] + pictures)
        check(result.returncode == 0, "packing failed: " + result.stderr)
        data = open(ico, "rb").read() if os.path.exists(ico) else b""

        reserved, kind, count = struct.unpack_from("<HHH", data) if len(data) >= 6 else (-1,) * 3
        check((reserved, kind, count) == (0, 1, len(sizes)),
              "header is %r, expected (0, 1, %d)" % ((reserved, kind, count), len(sizes)))
        for i, (size, path) in enumerate(zip(sizes, pictures)):
            if len(data) < 6 + 16 * (i + 1):
                check(False, "entry %d missing" % i)
                continue
            w, h, colours, _, planes, bits, length, offset = struct.unpack_from(
                "<BBBBHHII", data, 6 + 16 * i)
            check((w or 256, h or 256) == (size, size),
                  "entry %d is %dx%d, expected %d" % (i, w or 256, h or 256, size))
            check((colours, planes, bits) == (0, 1, 32), "entry %d colour fields wrong" % i)
            expected = open(path, "rb").read()
            check(data[offset:offset + length] == expected,
                  "entry %d does not point at its picture unchanged" % i)

        for name, content in [("not-png.png", b"GIF89a" + b"\0" * 40),
                              ("too-big.png", png(257, 16, 0)),
                              ("truncated.png", png(16, 16, 0)[:20])]:
            bad = os.path.join(work, name)
            with open(bad, "wb") as f:
                f.write(content)
            out = os.path.join(work, name + ".ico")
            result = run(tool, [out, pictures[0], bad])
            check(result.returncode != 0, "%s was accepted" % name)
            check(not os.path.exists(out), "%s left an output file" % name)

        result = run(tool, [os.path.join(work, "none.ico"), os.path.join(work, "missing.png")])
        check(result.returncode != 0, "a missing picture was accepted")
        result = run(tool, [os.path.join(work, "none.ico")])
        check(result.returncode != 0, "no pictures at all was accepted")

    for text in failures:
        print("FAIL:", text)
    print("%s" % ("FAILED" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
