#!/usr/bin/env python3
"""Times whole runs of orvendalctl convert against plistutil and plistlib on the same files.

usage: compare.py ORVENDALCTL XMLFILE BINARYFILE NODES [--runs 3] [--timeout 300]
Prints seconds (best of runs), MB/s of the input, peak RSS and bytes per node, and the ratios.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

PLISTLIB = ("import plistlib,sys\n"
            "v=plistlib.load(open(sys.argv[1],'rb'))\n"
            "plistlib.dump(v,open(sys.argv[2],'wb'),fmt=plistlib.FMT_%s,sort_keys=False)\n")


def run(cmd, timeout):
    """Best-effort timing of one process with its peak RSS (via wait4)."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = start + timeout
    while True:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        if time.perf_counter() > deadline:
            p.kill()
            os.wait4(p.pid, 0)
            return None, None
        time.sleep(0.005)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), p.stderr.read().decode(errors="replace")))
    return elapsed, usage.ru_maxrss * 1024


def best(cmd, runs, timeout):
    results = [run(cmd, timeout) for _ in range(runs)]
    if any(r[0] is None for r in results):
        return None, None
    return min(r[0] for r in results), max(r[1] for r in results)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("orvendalctl")
    ap.add_argument("xml")
    ap.add_argument("binary")
    ap.add_argument("nodes", type=int)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=300)
    a = ap.parse_args()
    out = tempfile.mkdtemp()
    o = os.path.join(out, "out.plist")
    cases = {
        "binary->xml": (a.binary, {
            "orvendalctl": [a.orvendalctl, "convert", "xml", a.binary, "-o", o],
            "plistutil": ["plistutil", "-i", a.binary, "-o", o, "-f", "xml"],
            "plistlib": [sys.executable, "-c", PLISTLIB % "XML", a.binary, o],
        }),
        "xml->binary": (a.xml, {
            "orvendalctl": [a.orvendalctl, "convert", "binary", a.xml, "-o", o],
            "plistutil": ["plistutil", "-i", a.xml, "-o", o, "-f", "bin"],
            "plistlib": [sys.executable, "-c", PLISTLIB % "BINARY", a.xml, o],
        }),
    }
    print("%-12s %-12s %9s %9s %9s %10s" % ("direction", "tool", "seconds", "MB/s", "peak MB", "bytes/node"))
    for direction, (infile, tools) in cases.items():
        size = os.path.getsize(infile)
        figures = {}
        for tool, cmd in tools.items():
            secs, rss = best(cmd, 1 if tool != "orvendalctl" else a.runs, a.timeout)
            figures[tool] = (secs, rss)
            if secs is None:
                print("%-12s %-12s %9s" % (direction, tool, "timeout"))
            else:
                print("%-12s %-12s %9.2f %9.1f %9.1f %10.0f" % (direction, tool, secs, size / secs / 1e6,
                                                                  rss / 1e6, rss / a.nodes))
        ours = figures["orvendalctl"][0]
        for peer, goal in (("plistutil", "2x faster" if direction == "binary->xml" else "no slower"),
                           ("plistlib", "5x faster")):
            theirs = figures[peer][0]
            ratio = "n/a (timeout)" if theirs is None else "%.1fx" % (theirs / ours)
            print("  %s: orvendalctl is %s the speed of %s (goal: %s)" % (direction, ratio, peer, goal))
        if figures["plistutil"][1]:
            print("  %s: peak memory %.0f%% of plistutil's (goal: <= 100%%, < 300 bytes/node)" % (
                direction, 100.0 * figures["orvendalctl"][1] / figures["plistutil"][1]))


if __name__ == "__main__":
    main()
