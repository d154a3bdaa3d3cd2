#!/usr/bin/env python3
"""Writes the decruncher fuzzer's seeds and hand-made regression inputs.

usage: make_seeds.py LH5PACK   (the lh5pack tool, e.g. build/release/tools/lh5pack/lh5pack)

Archives of every header level (0, 1, 2) and method (-lh0-, -lh5-, -lh6-, -lh7-) are written by
jlha (Debian's jlha-utils), each with a text member before a song member.

seeds/: archives packed by lh5pack (two of them also with their header's size fields
overwritten), plus two written here bit by bit (single-symbol tables, codes of up to 16 bits). regressions/: archives whose tables break the method's rules in ways
that write past a table when taken at face value (an over-full code whose sum wraps in 16 bits,
zero runs past the count, out-of-range single symbols, lengths above 16, sizes past the end).
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, n, v):
        self.bits += [(v >> i) & 1 for i in range(n - 1, -1, -1)]

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


def canonical(lens):
    codes, code = [0] * len(lens), 0
    for n in range(1, 17):
        for s, l in enumerate(lens):
            if l == n:
                codes[s] = code
                code += 1
        code <<= 1
    return codes


def put_len(w, n):
    if n < 7:
        w.put(3, n)
    else:
        w.put(3, 7)
        for _ in range(7, n):
            w.put(1, 1)
        w.put(1, 0)


def put_aux(w, lens, single, count_bits, run_after=-1, run=0):
    if lens is None:
        w.put(count_bits, 0)
        w.put(count_bits, single)
        return
    w.put(count_bits, len(lens))
    i = 0
    while i < len(lens):
        put_len(w, lens[i])
        i += 1
        if i == run_after:
            w.put(2, run)
            i += run


CL = [4] * 13 + [5] * 6
SYM = [8, 8] + [9] * 508
POS = [3, 3] + [4] * 12


def block(tokens, cl=CL, sym=SYM, pos=POS, single=(0, 0, 0), count=None, cl_run=0, w=None):
    """tokens: ints (literals) or (length, distance) pairs; appends to the writer w if given."""
    w = w or Bits()
    w.put(16, len(tokens) if count is None else count)
    put_aux(w, cl, single[0], 5, 3, cl_run)
    if sym is None:
        w.put(9, 0)
        w.put(9, single[1])
    else:
        clc = canonical(cl)
        w.put(9, len(sym))
        for l in sym:
            s = 0 if l == 0 else l + 2
            if s < len(cl):
                w.put(cl[s], clc[s])
    put_aux(w, pos, single[2], 4)
    sc = canonical(sym) if sym else []
    pc = canonical(pos) if pos else []
    for t in tokens:
        s = t if isinstance(t, int) else t[0] + 253
        if sym and s < len(sym):
            w.put(sym[s], sc[s])
        if not isinstance(t, int):
            p = t[1] - 1
            j = p.bit_length()
            if pos and j < len(pos):
                w.put(pos[j], pc[j])
            if j > 1:
                w.put(j - 1, p - (1 << (j - 1)))
    return w.bytes()


def expand(tokens):
    out = bytearray()
    for t in tokens:
        if isinstance(t, int):
            out.append(t)
        else:
            for _ in range(t[0]):
                f = len(out) - t[1]
                out.append(out[f] if f >= 0 else 0)
    return bytes(out)


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def archive(packed, original, name=b"SEED.BIN", packed_size=None):
    body = (b"-lh5-" + struct.pack("<IIIBBB", len(packed) if packed_size is None else packed_size,
                                   len(original), 0x5A210000, 0x20, 0, len(name))
            + name + struct.pack("<H", crc16(original)))
    head = bytes([len(body), sum(body) & 0xFF]) + body
    return head + packed + b"\0"


def write(folder, name, data):
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def main():
    lh5pack = sys.argv[1]
    rng = random.Random(1986)
    words = [b"matrix ", b"cut ", b"node ", b"branch ", b"step\n", b"the "]
    text = b"".join(rng.choice(words) for _ in range(400))
    ym3 = b"YM3!" + bytes((r * 17 + f // (r + 3)) & 0xFF for r in range(14) for f in range(200))
    inputs = {
        "text.lzh": text[:2000],
        "chunk-8193.lzh": (text * 5)[:8193],
        "ym3.lzh": ym3,
        "zeros.lzh": bytes(9000),
        "noise.lzh": bytes(rng.randrange(256) for _ in range(2000)),
    }
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in inputs.items():
            src, dst = os.path.join(tmp, "in.bin"), os.path.join(HERE, "seeds", name)
            with open(src, "wb") as f:
                f.write(data)
            subprocess.run([lh5pack, src, dst, "SEED.BIN"], check=True, stdout=subprocess.DEVNULL)
    # Header size, header checksum and the low half of the packed size overwritten, as some
    # collected archives are: unpacked only when the header rebuilt from the file proves right.
    for name in ("ym3.lzh", "chunk-8193.lzh"):
        with open(os.path.join(HERE, "seeds", name), "rb") as f:
            damaged = bytearray(f.read())
        for i in (0, 1, 7, 8):
            damaged[i] = ord("x")
        write("seeds", name[:-4] + "-header-overwritten.lzh", bytes(damaged))

    # Every header level and method, as an independent archiver writes them: a text, then a song.
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "notes.txt"), "wb") as f:
            f.write(text[:300])
        with open(os.path.join(tmp, "song.ym"), "wb") as f:
            f.write(ym3 * 2)
        for level in "012":
            for method in ("z", "o5", "o6", "o7"):
                name = "jlha-level%s-%s.lzh" % (level, "lh0" if method == "z" else "lh" + method[1])
                out = os.path.join(tmp, name)
                subprocess.run(["jlha", "a" + level + method, out, "notes.txt", "song.ym"], cwd=tmp, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                with open(out, "rb") as f:
                    write("seeds", name, f.read())

    lits = [(i * 131 + 7) & 0xFF for i in range(300)]
    tokens = lits + [(40, 100), (3, 1)] + lits[:20]
    # A block of literals, then one whose three tables are single symbols (no bits per symbol).
    singles = [(43, 9)] * 10
    w = Bits()
    block(lits[:20], w=w)
    block(singles, cl=None, sym=None, pos=None, single=(5, 256 + 40, 4), w=w)
    write("seeds", "single-symbols.lzh", archive(w.bytes(), expand(lits[:20] + singles)))
    long_sym = [0] * 510
    chosen = [97, 98, 99, 300, 100, 101, 256, 102, 103, 104, 105, 509, 106, 107, 108, 109, 110]
    for i, s in enumerate(chosen):
        long_sym[s] = min(i + 1, 16)
    long_tokens = [s if s < 256 else (s - 253, 1 + s % 50) for s in chosen * 5][1:]
    long_tokens = [97] * 60 + long_tokens
    write("seeds", "long-codes.lzh", archive(block(long_tokens, sym=long_sym), expand(long_tokens)))

    broken = {
        "overfull-position-code.lzh": block(tokens, pos=[1, 1, 1, 1]),
        "overfull-literal-code.lzh": block(tokens, sym=[1, 1, 1, 1] + [0] * 300),
        "code-length-run-past-count.lzh": block(tokens, cl=[1, 2, 2], cl_run=3),
        "code-length-count-20.lzh": block(tokens, cl=CL + [0]),
        "position-count-15.lzh": block(tokens, pos=POS + [0]),
        "literal-count-511.lzh": block(tokens, sym=SYM + [0]),
        "single-literal-510.lzh": block(tokens, sym=None, single=(0, 510, 0)),
        "single-position-15.lzh": block(tokens, pos=None, single=(0, 0, 15)),
        "position-length-20.lzh": block(tokens, pos=[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20]),
    }
    for name, packed in broken.items():
        write("regressions", name, archive(packed, expand(tokens)))
    good = block(tokens)
    write("regressions", "packed-size-past-end.lzh", archive(good, expand(tokens), packed_size=len(good) + 9))


if __name__ == "__main__":
    main()
