#!/usr/bin/env python3
"""Prints the tempo of tracker modules from their own data: NAME<TAB>BPM<TAB>STEADY per file.

The starting speed (ticks per row) and tempo come from the header, overridden by the speed and
tempo commands on the first row of the first pattern played; BPM = 24 * tempo / (speed * rows
per beat), rows per beat being an IT file's row highlight, else 4. A file is steady when no
other speed or tempo command appears in the patterns it plays (tempo slides count as changes).
Formats: MOD, S3M, XM, IT."""
import struct
import sys


def u8(d, o):
    return d[o]


def u16(d, o):
    return struct.unpack_from("<H", d, o)[0]


def u32(d, o):
    return struct.unpack_from("<I", d, o)[0]


class Commands:
    """Speed and tempo commands in play order: (order, row, kind, value)."""

    def __init__(self):
        self.found = []

    def add(self, order, row, kind, value):
        self.found.append((order, row, kind, value))


def mod(d, c):
    sig = d[1080:1084].decode("latin-1")
    channels = {"M.K.": 4, "M!K!": 4, "FLT4": 4, "4CHN": 4, "6CHN": 6, "8CHN": 8, "OCTA": 8, "CD81": 8}.get(sig)
    if channels is None and sig[2:] == "CH" and sig[:2].isdigit():
        channels = int(sig[:2])
    if channels is None:
        raise ValueError("not a 31-sample MOD")
    length = u8(d, 950)
    orders = list(d[952 : 952 + length])
    for o, p in enumerate(orders):
        base = 1084 + p * 64 * channels * 4
        for row in range(64):
            for ch in range(channels):
                at = base + (row * channels + ch) * 4
                if at + 4 > len(d):
                    continue
                effect, param = d[at + 2] & 0x0F, d[at + 3]
                if effect == 0x0F and param:
                    c.add(o, row, "speed" if param < 0x20 else "tempo", param)
    return 6, 125, 4


def s3m(d, c):
    if d[0x2C:0x30] != b"SCRM":
        raise ValueError("not S3M")
    ordnum, insnum, patnum = u16(d, 0x20), u16(d, 0x22), u16(d, 0x24)
    orders = [x for x in d[0x60 : 0x60 + ordnum] if x < 254]
    pats = [u16(d, 0x60 + ordnum + insnum * 2 + 2 * i) * 16 for i in range(patnum)]
    for o, p in enumerate(orders):
        if p >= len(pats) or pats[p] == 0:
            continue
        at, row = pats[p] + 2, 0
        while row < 64 and at < len(d):
            what = d[at]
            at += 1
            if what == 0:
                row += 1
                continue
            if what & 32:
                at += 2
            if what & 64:
                at += 1
            if what & 128:
                cmd, info = d[at], d[at + 1]
                at += 2
                if cmd == 1 and info:
                    c.add(o, row, "speed", info)
                elif cmd == 20:
                    c.add(o, row, "tempo" if info >= 0x20 else "slide", info)
    return u8(d, 0x31), u8(d, 0x32), 4


def xm(d, c):
    if d[:17] != b"Extended Module: ":
        raise ValueError("not XM")
    header = u32(d, 60)
    length, channels, patnum = u16(d, 64), u16(d, 68), u16(d, 70)
    speed, tempo = u16(d, 76), u16(d, 78)
    orders = list(d[80 : 80 + length])
    at, pats = 60 + header, []
    for _ in range(patnum):
        hlen, rows, size = u32(d, at), u16(d, at + 5), u16(d, at + 7)
        pats.append((at + hlen, rows, size))
        at += hlen + size
    for o, p in enumerate(orders):
        if p >= len(pats):
            continue
        start, rows, size = pats[p]
        at, cell = start, 0
        while at < start + size:
            b = d[at]
            at += 1
            fields = [None] * 5
            if b & 0x80:
                for i in range(5):
                    if b & (1 << i):
                        fields[i] = d[at]
                        at += 1
            else:
                fields = [b, d[at], d[at + 1], d[at + 2], d[at + 3]]
                at += 4
            effect, param = fields[3], fields[4] or 0
            if effect == 0x0F and param:
                c.add(o, cell // channels, "speed" if param < 0x20 else "tempo", param)
            cell += 1
    return speed, tempo, 4


def it(d, c):
    if d[:4] != b"IMPM":
        raise ValueError("not IT")
    highlight = u8(d, 0x1E)
    ordnum, insnum, smpnum, patnum = u16(d, 0x20), u16(d, 0x22), u16(d, 0x24), u16(d, 0x26)
    orders = [x for x in d[0xC0 : 0xC0 + ordnum] if x < 254]
    base = 0xC0 + ordnum + 4 * insnum + 4 * smpnum
    pats = [u32(d, base + 4 * i) for i in range(patnum)]
    for o, p in enumerate(orders):
        if p >= len(pats) or pats[p] == 0:
            continue
        rows = u16(d, pats[p] + 2)
        at, row = pats[p] + 8, 0
        masks, lastcmd = {}, {}
        while row < rows and at < len(d):
            b = d[at]
            at += 1
            if b == 0:
                row += 1
                continue
            ch = (b - 1) & 63
            if b & 128:
                masks[ch] = d[at]
                at += 1
            m = masks.get(ch, 0)
            cmd = None
            if m & 1:
                at += 1
            if m & 2:
                at += 1
            if m & 4:
                at += 1
            if m & 8:
                cmd = (d[at], d[at + 1])
                lastcmd[ch] = cmd
                at += 2
            if m & 128:
                cmd = lastcmd.get(ch)
            if cmd:
                if cmd[0] == 1 and cmd[1]:
                    c.add(o, row, "speed", cmd[1])
                elif cmd[0] == 20:
                    c.add(o, row, "tempo" if cmd[1] >= 0x20 else "slide", cmd[1])
    return u8(d, 0x32), u8(d, 0x33), highlight if highlight > 0 else 4


def tempo_of(path):
    d = open(path, "rb").read()
    c = Commands()
    ext = path.rsplit(".", 1)[-1].lower()
    speed, tempo, rows_per_beat = {"mod": mod, "s3m": s3m, "xm": xm, "it": it}[ext](d, c)
    for order, row, kind, value in c.found:
        if order == 0 and row == 0:
            if kind == "speed":
                speed = value
            elif kind == "tempo":
                tempo = value
    steady = all(
        (kind == "speed" and value == speed) or (kind == "tempo" and value == tempo) for _, _, kind, value in c.found
    )
    return 24.0 * tempo / (speed * rows_per_beat), steady


if __name__ == "__main__":
    for path in sys.argv[1:]:
        try:
            bpm, steady = tempo_of(path)
            print(f"{path}\t{bpm:.3f}\t{'steady' if steady else 'changing'}")
        except (ValueError, IndexError, struct.error, ZeroDivisionError) as e:
            print(f"{path}: skipped ({e})", file=sys.stderr)
