#!/usr/bin/env python3
"""Writes hand-made seed inputs for the fuzz targets: testers of both families
that behave, with the set-ups the fuzzer would take long to find (delay
counter on, display orders in force, Pearson switched on, stalled panels,
9 x 9 and 10 x 10 layouts, several devices on the bus).

A tester's answers are read from the same stream as the harness's operations,
so between two operations the seed must hold one control byte (0: the proper
answer) per read of the first. The script finds that number by running the
target with VELTRA_FUZZ_TRACE=1, which lists the operations as they run.

The image file reader's seeds need no build: whole images (one byte of
options first), damaged ones, and ones the harness gives the right checksum.

Usage: make_seeds.py BUILD_DIR OUT_DIR
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

REG = 249


def reg_patch(register, offset, value):
    return [0, register - REG, offset, value]


def mem_patch(address, value):
    return [1, address >> 8, address & 0xFF, value]


def setup(family=0, layout=0, trigger=0, stalls=0, patches=(), write_failures=None):
    out = [family, layout, trigger, stalls, len(patches)]
    for p in patches:
        out += p
    if write_failures is None:
        out.append(0)
    else:
        out += [1] + list(write_failures.to_bytes(8, "big"))
    return out


DELAY_ON = [reg_patch(255, 38, 0x55), reg_patch(255, 39, 1)]
ORDER_IN_FORCE = [mem_patch(0x6FC0 + 32, 0x55), mem_patch(0x6FC0, 5), mem_patch(0x6FC0 + 5, 0)]
SINGLE_PEARSON = [reg_patch(249, 0, 0x25)]
BOARD0_PEARSON = [mem_patch(480, 1), mem_patch(0x6FC0 + 32, 0x55)]

# (name, set-up, listing byte, operations); each operation is its op byte and
# its own argument bytes.
DEVICE_LINK = [
    ("single_full", setup(0, 0, 0, 0, DELAY_ON + ORDER_IN_FORCE + SINGLE_PEARSON), 0,
     [[2], [3], [5, 3], [7], [10, 0], [9], [5, 1], [7], [17, 0], [13, 0], [13, 1]]),
    ("single_delay_trigger_off", setup(0, 0, 1, 0, DELAY_ON), 0, [[3], [5, 3], [7], [5, 0]]),
    ("single_stalled", setup(0, 0, 0, 1), 0, [[3], [5, 0], [7]]),
    ("single_lowercase", setup(2, 0, 0, 0, SINGLE_PEARSON), 0, [[13, 1], [3], [5, 1], [7]]),
    ("multi_8x8", setup(1, 0x77, 0, 0, DELAY_ON + BOARD0_PEARSON), 0,
     [[2], [4], [6, 1], [7], [8, 5, 0, 1, 2, 0, 5], [16, 0], [6, 0], [7], [18]]),
    ("multi_3x2_stall", setup(1, 0x12, 0, 2 | (4 << 2)), 0, [[4], [6, 1], [7]]),
    ("multi_dialog_open", setup(1, 0x33, 0, 0), 0, [[4], [6, 0x81], [7]]),
    ("multi_9x9", setup(1, 0x77, 0, 0, [reg_patch(249, 25, 9), reg_patch(249, 26, 9)]), 0,
     [[4], [6, 0], [7], [11, 9, 9], [7]]),
    ("multi_refused", setup(1, 0x77, 0, 0, [reg_patch(249, 25, 10)]), 0, [[4], [6, 0], [7]]),
    ("multi_mapping_odd", setup(1, 0x11, 0, 0, [mem_patch(2, 9), mem_patch(3, 8),
                                                mem_patch(4, 7), mem_patch(5, 1)]), 0,
     [[4], [6, 0], [7]]),
    ("settings", setup(1, 0x22, 0, 0), 0,
     [[1], [10, 5], [12, 25, 3], [9], [8, 70, 0, 1, 1, 1, 1], [8, 0xFF, 0xFF, 0, 0, 0, 0],
      [19, 3 << 2, 254, 0], [19, 1 << 2, 255, 0] + [0] * 64, [15, 1, 1], [13, 3, 1], [14]]),
    ("bus", setup(0), 0x83, [[0], [3]]),
    ("grid_sizes", setup(1, 0x44), 0, [[4], [11, 0xFF, 3], [7], [11, 100, 100], [7], [17, 2]]),
]

# Session target: set-up, options byte, listing byte, then steps.
SESSION = [
    ("single_connect", setup(0, 0, 0, 0, DELAY_ON), 3, 0, []),
    ("multi_connect", setup(1, 0x23, 0, 0, BOARD0_PEARSON), 2, 0, []),
    ("multi_stall", setup(1, 0x11, 0, 2), 4, 0, []),
    ("unknown_type", setup(0, 0, 0, 0, [reg_patch(254, 48, ord("X"))]), 1, 0, []),
    ("refused", setup(1, 0x11, 0, 0, [reg_patch(249, 26, 12)]), 1, 0, []),
    ("dialog_open", setup(1, 0x11), 0x81, 0, []),
]


def trace_ops(binary, data):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(bytes(data))
        path = f.name
    try:
        env = dict(os.environ, VELTRA_FUZZ_TRACE="1")
        run = subprocess.run([binary, path], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{binary} failed on a seed:\n{run.stderr}")
        ops, runs = [], 0
        for line in run.stderr.splitlines():
            runs += line == "run"
            if runs > 1:
                break  # libFuzzer may run an input again to look for leaks
            if line.startswith("op "):
                ops.append(int(line.split()[1]))
        return ops
    finally:
        os.unlink(path)


def device_link_seed(binary, head, operations):
    """Places each operation after as many proper answers as the one before needs."""
    data = list(head)
    wanted = []
    for op in operations:
        wanted.append(op[0] % 20)
        for padding in range(0, 4000):
            attempt = data + [0] * padding + op
            if trace_ops(binary, attempt) == wanted:
                data = attempt
                break
        else:
            sys.exit(f"no placement found for operation {op[0]}")
    return data


def image(fill=0, version=1):
    body = b"VTSIMIMG" + struct.pack("<HH", version, 0)
    body += bytes([fill]) * (7 * 64) + bytes(range(256)) * 256
    return body + struct.pack("<I", zlib.crc32(body))


def image_file_seeds(out):
    good = image(0x11)
    seeds = {
        "whole": b"\x00" + good,
        "whole_through_file": b"\x02" + good,
        "flipped_bit": b"\x00" + good[:100] + bytes([good[100] ^ 4]) + good[101:],
        "newer_version_checksummed": b"\x01" + image(version=2),
        "one_byte_long_through_file": b"\x02" + good + b"\x00",
        "cut_checksummed": b"\x01" + good[:4000],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, "image_file_fuzzer", f"seed_{name}"), "wb") as f:
            f.write(data)


def main():
    build, out = sys.argv[1], sys.argv[2]
    for target in ("device_link_fuzzer", "session_fuzzer", "image_file_fuzzer"):
        os.makedirs(os.path.join(out, target), exist_ok=True)
    binary = os.path.join(build, "fuzz", "device_link_fuzzer")
    for name, head, listing, operations in DEVICE_LINK:
        data = device_link_seed(binary, head + [listing], operations)
        with open(os.path.join(out, "device_link_fuzzer", f"seed_{name}"), "wb") as f:
            f.write(bytes(data))
    for name, head, options, listing, steps in SESSION:
        with open(os.path.join(out, "session_fuzzer", f"seed_{name}"), "wb") as f:
            f.write(bytes(head + [options, listing] + steps))
    image_file_seeds(out)


if __name__ == "__main__":
    main()
