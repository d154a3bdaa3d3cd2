#!/usr/bin/env python3
"""Writes the seed songs of the load-then-render fuzzer: a small song of every YM format, the
effect songs in both frame layouts with every voice kind, songs whose register data end early,
PSG logs, and (given the lh5pack tool) archives and VTX songs;
and the regression inputs: songs that once read or indexed outside their data.

usage: make_seeds.py SEEDS_DIR REGRESSIONS_DIR [LH5PACK]
"""
import os
import struct
import subprocess
import sys


def frames_plain(n):
    out = []
    for i in range(n):
        f = [0] * 16
        f[0], f[1] = (i * 37) & 0xFF, 1      # tone A
        f[7] = 0x38                           # tones on, noise off
        f[8], f[9], f[10] = 15, 10, 0x10      # C follows the envelope
        f[11], f[13] = 20, 10 if i == 0 else 0xFF
        out.append(f)
    return out


def frames_effects(n):
    out = frames_plain(n)
    for i, f in enumerate(out):
        kind1, kind2 = i % 4, (i + 1) % 4
        f[1] = (f[1] & 0x0F) | (1 << 4) | (kind1 << 6)   # voice 1 on A
        f[3] = (2 << 4) | (kind2 << 6)                   # voice 2 on B
        f[6] = (1 << 5) | 3
        f[8] = (2 << 5) | 12
        f[9] = 0x1A if kind2 == 3 else 0
        f[14], f[15] = 40 + i, 90
    return out


def plain(magic, frames, loop=None):
    body = bytes(f[r] for r in range(14) for f in frames)
    tail = struct.pack('<I', loop) if loop is not None else b''
    return magic + body + tail


def effects(magic, frames, interleaved, drums=(), texts=(b'', b'', b''), loop=0, attributes=0, extra=b''):
    attributes |= 1 if interleaved else 0
    head = magic + b'--------' + struct.pack('>IIHIHIH', len(frames), attributes, len(drums),
                                             2000000, 50, loop, len(extra)) + extra
    for d in drums:
        head += struct.pack('>I', len(d)) + bytes(d)
    head += b''.join(t + b'\0' for t in texts)
    if interleaved:
        body = bytes(f[r] for r in range(16) for f in frames)
    else:
        body = bytes(v for f in frames for v in f)
    return head + body


def psg(frames, version=10, rate=0, end=True):
    """A PSG log of the frames: every register in the first frame, then the changed ones; R13
    whenever the frame restarts the envelope; a quiet run of four frames as 0xFE 1."""
    out = bytearray(b'PSG\x1a' + bytes([version, rate if version >= 10 else 0]) + bytes(10))
    last = None
    for i, f in enumerate(frames):
        for r in range(14):
            if (r == 13 and f[13] != 0xFF) or (r < 13 and (last is None or f[r] != last[r])):
                out += bytes([r, f[r]])
        last = f
        out.append(0xFF)
    out += bytes([0xFE, 1, 14, 0x55, 13, 10, 0xFF])
    if end:
        out.append(0xFD)
    return bytes(out)


def vtx(chip_id, frames, packed_archive, stereo=1, loop=0, clock=1773400, rate=50, texts=None):
    """A VTX song whose register data are the -lh5- stream of the member of a level-0 archive."""
    start = packed_archive[0] + 2
    length = struct.unpack('<I', packed_archive[7:11])[0]
    if texts is None:
        texts = [b'Title', b'Author'] + ([b'Program', b'Tracker', b'Comment'] if chip_id.islower() else [])
    head = chip_id + struct.pack('<BHIBHI', stereo, loop, clock, rate, 1990, len(frames) * 14)
    return head + b''.join(t + b'\0' for t in texts) + packed_archive[start:start + length]


def hazards():
    # Voice 2 holds drum number 26, then both voices name channel C and voice 2 becomes a
    # Sync-Buzzer (or a Sinus-SID) that keeps the 26; the envelope was a held rising one, and
    # channel B plays it.
    def frame(b1, b3, b10, b13):
        f = [0] * 16
        f[1], f[3], f[6], f[7], f[8], f[10], f[13], f[14], f[15] = b1, b3, 0x20, 0x3F, 0x20, b10, b13, 100, 100
        f[9] = 0x10  # B follows the envelope
        return f
    buzzer = [frame(0, 0x70, 0x1A, 13), frame(0x30, 0xF0, 5, 0xFF), frame(0x30, 0xF0, 5, 0xFF)]
    sinus = [frame(0, 0x70, 0x1A, 13), frame(0x30, 0xB0, 5, 0xFF), frame(0x30, 0xB0, 5, 0xFF)]
    good = effects(b'YM6!', frames_effects(4), True, [[1, 2]])
    return {
        'buzzer-shape-left-by-drum.ym': effects(b'YM6!', buzzer, True) + b'\x03',
        'sinus-row-left-by-drum.ym': effects(b'YM6!', sinus, False) + b'\x02',
        'drum-number-out-of-range.ym': effects(b'YM5!', frames_effects(4), False, []),
        'empty-drum.ym': effects(b'YM6!', frames_effects(4), True, [[]]),
        'loop-frame-past-end-whole-frames.ym': effects(b'YM6!', frames_effects(3), False, loop=0x7FFFFFFF) + b'\x02',
        'no-frames-looping.ym': plain(b'YM3!', []) + b'\x02',
        'register-data-one-byte-short.ym': good[:-1],
        'drum-size-past-end.ym': good[:36] + b'\x7f' + good[37:],
    }


def main():
    out_dir, regressions_dir = sys.argv[1], sys.argv[2]
    lh5pack = sys.argv[3] if len(sys.argv) > 3 else None
    os.makedirs(out_dir, exist_ok=True)
    os.makedirs(regressions_dir, exist_ok=True)
    for name, data in hazards().items():
        with open(os.path.join(regressions_dir, name), 'wb') as f:
            f.write(data)
    drum = [0, 64, 128, 255, 128, 64]
    songs = {
        'ym2.ym': plain(b'YM2!', frames_plain(6)),
        'ym3.ym': plain(b'YM3!', frames_plain(6)),
        'ym3b.ym': plain(b'YM3b', frames_plain(6), loop=2),
        'ym3b-loop-past-end.ym': plain(b'YM3b', frames_plain(3), loop=16),
        'ym5-interleaved.ym': effects(b'YM5!', frames_effects(6), True, [drum], (b'Title', b'Author', b' c '), 1),
        'ym5-frames.ym': effects(b'YM5!', frames_effects(6), False, [drum, []], loop=0xFFFFFFFF, attributes=2),
        'ym6-interleaved.ym': effects(b'YM6!', frames_effects(8), True, [drum], loop=3, extra=b'\1\2'),
        'ym6-frames.ym': effects(b'YM6!', frames_effects(8), False, [drum, drum], loop=9, attributes=4),
        'ym6-empty.ym': effects(b'YM6!', [], True),
        # Register data that end early; the last byte (bit 5) asks for them to be completed.
        'ym6-interleaved-short.ym': effects(b'YM6!', frames_effects(8), True, [drum])[:-21] + b'\x21',
        'ym5-frames-short.ym': effects(b'YM5!', frames_effects(6), False, [drum])[:-37] + b'\x22',
        'psg-v10.psg': psg(frames_plain(6)),
        'psg-v1-no-end.psg': psg(frames_plain(5), version=1, end=False),
        'psg-60hz.psg': psg(frames_plain(4), rate=60),
    }
    for name, data in songs.items():
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)
    if lh5pack:
        for name in ('ym3.ym', 'ym6-interleaved.ym', 'psg-v10.psg'):
            src = os.path.join(out_dir, name)
            subprocess.run([lh5pack, src, os.path.join(out_dir, os.path.splitext(name)[0] + '.lzh'), name.upper()], check=True)
        frames = frames_plain(7)
        regs = os.path.join(out_dir, 'vtx-registers.tmp')
        with open(regs, 'wb') as f:
            f.write(bytes(fr[r] for r in range(14) for fr in frames))
        packed = regs + '.lzh'
        subprocess.run([lh5pack, regs, packed, 'REGS'], check=True)
        with open(packed, 'rb') as f:
            archive = f.read()
        os.remove(regs)
        os.remove(packed)
        for name, data in {'vtx-ay.vtx': vtx(b'ay', frames, archive, stereo=2, loop=3),
                           'vtx-ym-old.vtx': vtx(b'YM', frames, archive, stereo=0, clock=2000000),
                           'vtx-loop-past-end.vtx': vtx(b'ym', frames, archive, loop=40, rate=60)}.items():
            with open(os.path.join(out_dir, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
