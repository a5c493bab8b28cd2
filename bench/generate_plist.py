#!/usr/bin/env python3
"""Writes a ~50 MB XML property list with ~1M mixed nodes (fixed seed) and its binary form.

usage: generate_plist.py OUTDIR [--nodes N]
"""
import argparse
import datetime
import os
import plistlib
import random

WORDS = ["alpha", "beta", "gamma", "delta", "Fenster", "caf\u00e9", "\u65e5\u672c\u8a9e", "na\u00efve",
         "Preferences", "recent", "document", "window", "frame", "toolbar", "\U0001F600 smile", "value"]


def make(nodes, seed):
    rnd = random.Random(seed)
    count = 0

    def leaf():
        k = rnd.randrange(10)
        if k < 4:
            n = rnd.randrange(1, 6)
            return " ".join(rnd.choice(WORDS) for _ in range(n)) + " %d" % rnd.randrange(100000)
        if k < 6:
            return rnd.randrange(-2**40, 2**40)
        if k == 6:
            return rnd.random() * 10 ** rnd.randrange(-5, 8)
        if k == 7:
            return rnd.random() < 0.5
        if k == 8:
            return datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=rnd.randrange(0, 800000000))
        return bytes(rnd.randrange(256) for _ in range(rnd.randrange(0, 24)))

    def container(depth):
        nonlocal count
        count += 1
        width = rnd.randrange(4, 24)
        if rnd.random() < 0.6:
            d = {}
            for i in range(width):
                if count >= nodes:
                    break
                key = "%s%d" % (rnd.choice(WORDS), i)
                d[key] = container(depth + 1) if depth < 5 and rnd.random() < 0.15 else leaf()
                count += 1
            return d
        a = []
        for _ in range(width):
            if count >= nodes:
                break
            a.append(container(depth + 1) if depth < 5 and rnd.random() < 0.15 else leaf())
            count += 1
        return a

    top = {}
    i = 0
    while count < nodes:
        top["section%06d" % i] = container(1)
        i += 1
    return top, count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--nodes", type=int, default=1_000_000)
    ap.add_argument("--seed", type=int, default=20261211)
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    top, count = make(args.nodes, args.seed)
    base = os.path.join(args.outdir, "big-%d" % args.nodes)
    with open(base + ".xml.plist", "wb") as f:
        plistlib.dump(top, f, fmt=plistlib.FMT_XML, sort_keys=False)
    with open(base + ".binary.plist", "wb") as f:
        plistlib.dump(top, f, fmt=plistlib.FMT_BINARY, sort_keys=False)
    print("%s.{xml,binary}.plist: %d nodes, %.1f MB XML, %.1f MB binary" % (
        base, count, os.path.getsize(base + ".xml.plist") / 1e6, os.path.getsize(base + ".binary.plist") / 1e6))


if __name__ == "__main__":
    main()
