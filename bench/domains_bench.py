#!/usr/bin/env python3
"""Times `orvendalctl domains` over a generated tree against a plain listing of the same folders.

usage: domains_bench.py ORVENDALCTL [--files 10000] [--runs 15] [--keep DIR]

The tree holds FILES domain files: 60% in HOME/Library/Preferences, 20% in its ByHost folder
(this computer's), 10% in the system's Library/Preferences and 10% in sandbox containers (one
domain per container). The plain listings are `find` over the three folders (it walks the
containers too) and `ls -f` of every preference folder, the containers folder and each
container's preference folder, each in one process. Prints the median of the runs and the
ratio; the goal is at most 3x the plain listing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HOST = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D"
# A binary property list holding an empty dictionary.
EMPTY = bytes.fromhex("62706c6973743030d0080000000000000101000000000000000100000000000000000000000000000009")


def generate(root, count):
    home = os.path.join(root, "Users", "jo")
    prefs = os.path.join(home, "Library", "Preferences")
    byhost = os.path.join(prefs, "ByHost")
    system = os.path.join(root, "Library", "Preferences")
    containers = os.path.join(home, "Library", "Containers")
    for d in (byhost, system, containers):
        os.makedirs(d, exist_ok=True)
    user_n, host_n, system_n = count * 6 // 10, count * 2 // 10, count // 10
    box_n = count - user_n - host_n - system_n

    def put(path):
        with open(path, "wb") as f:
            f.write(EMPTY)

    for i in range(user_n):
        put(os.path.join(prefs, "com.example.app%05d.plist" % i))
    for i in range(host_n):
        put(os.path.join(byhost, "com.example.app%05d.%s.plist" % (i, HOST)))
    for i in range(system_n):
        put(os.path.join(system, "com.example.sys%05d.plist" % i))
    for i in range(box_n):
        name = "com.example.boxed%05d" % i
        folder = os.path.join(containers, name, "Data", "Library", "Preferences")
        os.makedirs(folder)
        put(os.path.join(folder, name + ".plist"))
    return home, prefs, byhost, system, containers


def timed(cmd):
    start = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    return elapsed, r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("orvendalctl")
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--keep", help="generate into this folder and keep it")
    args = ap.parse_args()

    root = args.keep or tempfile.mkdtemp(prefix="orv-domains-bench-")
    try:
        home, prefs, byhost, system, containers = generate(root, args.files)
        ctl = [args.orvendalctl, "--home", home, "--system-root", root, "--host-id", HOST, "domains"]
        find = ["find", prefs, system, containers]
        boxes = [os.path.join(containers, n, "Data", "Library", "Preferences") for n in sorted(os.listdir(containers))]
        ls = ["ls", "-f", prefs, byhost, system, containers] + boxes

        _, out = timed(ctl)
        names = out.decode().split("\n")[:-1]
        # Each domain is listed once; ByHost names repeat user names.
        expected = args.files - args.files * 2 // 10
        if len(names) != expected:
            sys.exit("domains listed %d names, expected %d" % (len(names), expected))

        times = {"domains": [], "find": [], "ls -f": []}
        for _ in range(args.runs):  # interleaved, so that a busy moment hits all three
            times["domains"].append(timed(ctl)[0])
            times["find"].append(timed(find)[0])
            times["ls -f"].append(timed(ls)[0])
        med = {k: statistics.median(v) for k, v in times.items()}
        print("tree: %d domain files (%d names) in %s" % (args.files, len(names), root))
        for k in ("domains", "find", "ls -f"):
            print("%-8s median %7.2f ms   best %7.2f ms" % (k, med[k] * 1000, min(times[k]) * 1000))
        print("ratio domains/find  %.2fx" % (med["domains"] / med["find"]))
        print("ratio domains/ls -f %.2fx" % (med["domains"] / med["ls -f"]))
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
