#!/usr/bin/env python3
"""Picks a small corpus from a libFuzzer merge control file: greedily the input
that adds the most coverage edges not yet covered (the smaller one on a tie),
until LIMIT inputs or nothing more to add. Copies them into OUT_DIR.

Usage: trim_corpus.py CONTROL_FILE OUT_DIR LIMIT
"""

import os
import shutil
import sys


def main():
    control, out, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
    lines = open(control).read().splitlines()
    count = int(lines[0])
    files = lines[2:2 + count]
    edges = {}
    for line in lines[2 + count:]:
        fields = line.split()
        if fields and fields[0] == "COV":
            edges[int(fields[1])] = set(fields[2:])
    everything = set().union(*edges.values()) if edges else set()
    chosen, covered = [], set()
    while len(chosen) < limit and edges:
        best = max(edges, key=lambda i: (len(edges[i] - covered), -os.path.getsize(files[i])))
        if not edges[best] - covered:
            break
        chosen.append(best)
        covered |= edges[best]
    os.makedirs(out, exist_ok=True)
    for i in chosen:
        shutil.copy(files[i], out)
    print(f"{len(chosen)} inputs cover {len(covered)} of {len(everything)} edges")


if __name__ == "__main__":
    main()
