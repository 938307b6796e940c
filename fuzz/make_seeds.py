#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/).

Run once after changing the input format of a target; the files are kept in the
repository. Findings are added to the same folders by hand, under their own names.
"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- link_dispatch: records of state, flags, length (little-endian) and chunk ----

def rec(op, chunk, flags=0):
    return bytes([op, flags]) + struct.pack("<H", len(chunk)) + chunk


KEEP = 6  # keep the state the last chunk left
IDLE, READ_ONE, WRITE_ONE, READ_ALL, WRITE_ALL, CONNECT = range(6)
NEST, RESTART_FAILS, BAD_LOW_BATTERY, REFUSE = 0x10, 0x02, 0x08, 0x01

info = b"Q\x00TRVNM250123456\x02\x19"
read_r = b"R\x00" + bytes([10 + i for i in range(24)])
read_s = b"S\x00" + bytes([1, 0, 2, 10, 1, 4, 0, 10, 4, 10, 50])
read_t = b"T\x00" + bytes([11, 42, 0, 0, 25, 30])
garbage = bytes.fromhex("a55ac33c0ff0a55ac33c0ff0")

write("link_dispatch", "connect", rec(CONNECT, info))
write("link_dispatch", "info-while-idle", rec(IDLE, info))
write("link_dispatch", "read-flash",
      rec(READ_ALL, read_r) + rec(KEEP, read_s) + rec(KEEP, read_t))
write("link_dispatch", "write-flash",
      rec(WRITE_ALL, b"R\x18") + rec(KEEP, b"S\x0b") + rec(KEEP, b"T\x06"))
write("link_dispatch", "rejections",
      rec(WRITE_ONE, b"R\x03") + rec(WRITE_ALL, b"S\x05") + rec(WRITE_ONE, b"T\x02"))
write("link_dispatch", "codes-above-n",
      rec(WRITE_ONE, b"R\x30") + rec(WRITE_ALL, b"S\x0c") + rec(WRITE_ONE, b"T\xff"))
write("link_dispatch", "garbage-between",
      rec(READ_ALL, read_r) + rec(KEEP, garbage) + rec(KEEP, read_s))
write("link_dispatch", "short-replies",
      rec(READ_ONE, b"R\x00\x05") + rec(CONNECT, b"Q\x00TR") + rec(WRITE_ONE, b"S"))
write("link_dispatch", "oversize", rec(READ_ONE, read_r + bytes(1100)))
write("link_dispatch", "nested-under-box",
      rec(WRITE_ONE, b"S\x03", NEST) + rec(READ_ALL, read_r) + rec(KEEP, read_s))
write("link_dispatch", "restart-fails", rec(READ_ALL, read_r, RESTART_FAILS))
write("link_dispatch", "bad-low-battery", rec(WRITE_ALL, b"R\x18", BAD_LOW_BATTERY))
write("link_dispatch", "refused-hand-off", rec(READ_ALL, read_r, REFUSE))
write("link_dispatch", "empty-chunk", rec(READ_ONE, b""))

# ---- profile_text: the content of an existing profile file ----

with open(os.path.join(here, "..", "profile", "Profiles", "DefaultProfile.el"), "rb") as f:
    default = f.read()
write("profile_text", "default-profile", default)
write("profile_text", "empty", b"")
write("profile_text", "partial-with-comments",
      b"; written by hand\r\n[Basic]\r\nLBP = 36\r\nLC=$1A\r\nOther=keep me\r\n\r\n"
      b"[Notes]\r\nDA=3\r\n[pedal assist]\r\nsl='7'\r\nCD=\"20\"\r\n")
write("profile_text", "lf-no-final-break", b"[Throttle Handle]\nSV=0x0B\nEV=-1\nMODE=+2")
write("profile_text", "duplicates",
      b"[Basic]\r\nLC=5\r\nLC=6\r\n[Basic]\r\nLC=7\r\n[Throttle Handle]\r\nDA=x\r\n")
write("profile_text", "utf8-bom", b"\xef\xbb\xbf[Basic]\r\nLBP=48\r\n# caf\xc3\xa9\r\n")
write("profile_text", "utf16le-bom",
      b"\xff\xfe" + "[Pedal Assist]\r\nPT=1\r\nKC=2147483648\r\n".encode("utf-16-le"))
write("profile_text", "numbers", b"-2147483648 0x80000000 $FFFFFFFF x7fffffff 99999999999")
