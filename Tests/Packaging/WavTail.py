#!/usr/bin/env python3
"""Checks that an exported WAV file holds a reverb tail after the test burst.

    WavTail.py FILE

The burst is 50 ms of noise at the start; the export holds the reverb only (mix at 100 %). The
tail must be well above silence half a second after the burst and still there, quieter, two
seconds after it: what a reverb does, and what a plain or broken path (silence after 50 ms, or a
signal that does not decay) does not.
"""
import math
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # extensible: the real tag starts the sub-format GUID
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    width = bits // 8
    count = len(samples) // width
    if tag == 3 and bits == 32:
        values = struct.unpack_from(f"<{count}f", samples)
    elif tag == 1 and bits in (16, 32):
        scale = float(1 << (bits - 1))
        values = [v / scale for v in struct.unpack_from(f"<{count}{'h' if bits == 16 else 'i'}", samples)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, count * 3, 3)]
    else:
        raise ValueError(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")
    frames = [values[i:i + channels] for i in range(0, len(values) - channels + 1, channels)]
    return rate, channels, frames


def rms(frames, rate, start, end):
    window = frames[int(start * rate):int(end * rate)]
    total = sum(x * x for frame in window for x in frame)
    count = sum(len(frame) for frame in window)
    return math.sqrt(total / count) if count else 0.0


def db(value):
    return 20 * math.log10(value) if value > 0 else -math.inf


def main():
    rate, channels, frames = read_wav(sys.argv[1])
    seconds = len(frames) / rate
    early, late = rms(frames, rate, 0.5, 1.0), rms(frames, rate, 2.0, 2.5)
    print(f"   {sys.argv[1]}: {channels} channels, {rate} Hz, {seconds:.2f} s; "
          f"tail {db(early):.1f} dBFS at 0.5-1 s, {db(late):.1f} dBFS at 2-2.5 s")
    checks = [
        (channels == 2 and seconds >= 2.9, "the export is stereo and three seconds long"),
        (db(early) > -50, "the reverb rings well above silence half a second after the burst"),
        (db(late) > -90, "it still rings two seconds after the burst"),
        (late < early * 0.9, "and it decays"),
    ]
    for ok, what in checks:
        print(("ok: " if ok else "FAILED: ") + what)
    return 0 if all(ok for ok, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
