#!/usr/bin/env python3
"""Differential round trips of orvendalctl against plistlib and plistutil.

Random documents are written by plistlib (XML and binary), converted by orvendalctl and by
plistutil in every combination, and read back by plistlib; the values must survive. Our own XML
output must also convert to itself byte for byte, and broken input must fail cleanly.

ORACLE_SEED varies the documents (the seed is printed first so a failure can be replayed);
ORACLE_DOCS changes how many are made; ORACLE_KEEP=1 keeps the scratch folder.
"""

import argparse
import datetime
import math
import os
import plistlib
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

INT64_MIN = -(2 ** 63)
INT64_MAX = 2 ** 63 - 1
UINT64_MAX = 2 ** 64 - 1
EPOCH_2001 = datetime.datetime(2001, 1, 1)
CALL_TIMEOUT = 30

# --------------------------------------------------------------------------------------------
# Random documents


class Profile:
    """What a document may contain; each kind of document runs only the directions it survives."""

    def __init__(self, *, fractional_dates=True, early_years=False, infinities=False, controls=False,
                 uids=False, negative_zero=True):
        self.fractional_dates = fractional_dates
        self.early_years = early_years      # years below 1000: plistutil writes them unpadded
        self.infinities = infinities        # inf/-inf: no XML text that every tool agrees on
        self.controls = controls            # C0 controls and CR: not expressible in XML
        self.uids = uids                    # binary only
        self.negative_zero = negative_zero


TEXT_POOLS = [
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    " _-.,;:/+=*#%$@!?()[]{}|~^`",
    "&<>\"'",                      # must be escaped in XML
    "\t\n",
    "éüßøñçÅÆŒœ€£¥©®°±µ¶·¿",         # Latin-1 and friends, two-byte UTF-8
    "αβγδΩЖЯжя",
    "中文字日本語한국어",             # CJK, three-byte UTF-8
    "\u0301\u0308\u200d\u200b\u00a0\u2028\u0085\ufeff\ufffd",  # combining, joiners, odd spaces
    "אבגدهو",                      # right to left
    "😀🎉🚀👍🏽𝄞𠀀𝟘🇩🇪",                # beyond the BMP: four-byte UTF-8, surrogate pairs in UTF-16
]
CONTROL_POOL = "\x00\x01\x07\x08\x0b\x0c\r\x1b\x1f\x7f"

SPECIAL_INTEGERS = [0, 1, -1, 15, 16, 127, 128, 255, 256, -128, -129, 32767, 32768, 65535, 65536,
                    2 ** 31 - 1, 2 ** 31, -(2 ** 31), -(2 ** 31) - 1, 2 ** 32 - 1, 2 ** 32, 2 ** 53 + 1,
                    INT64_MIN, INT64_MIN + 1, INT64_MAX, INT64_MAX - 1]
UNSIGNED_INTEGERS = [2 ** 63, 2 ** 63 + 1, UINT64_MAX, UINT64_MAX - 1]
SPECIAL_REALS = [0.0, -0.0, 1.0, -1.5, 0.5, 0.1, 0.1 + 0.2, 1.0 / 3.0, 1e-20, 1e300, -1e300, 1e16, 1e17,
                 123456789.125, 2.0 ** 53, 2.0 ** 53 + 2, 5e-324, 2.2250738585072014e-308,
                 1.7976931348623157e308, 3.141592653589793, -2.718281828459045, 1e-5, 0.0001, 1e21,
                 9007199254740993.0, 4.35, 100.0]


class Generator:
    def __init__(self, rng, profile):
        self.rng = rng
        self.p = profile

    def text(self, max_len=24):
        r = self.rng
        if r.random() < 0.1:
            return ""
        pools = r.sample(TEXT_POOLS, r.randint(1, 3))
        if self.p.controls and r.random() < 0.5:
            pools.append(CONTROL_POOL)
        s = "".join(r.choice(r.choice(pools)) for _ in range(r.randint(1, max_len)))
        if r.random() < 0.05:
            s = "  " + s + " \n"           # surrounding white space must survive
        return s

    def integer(self):
        r = self.rng
        roll = r.random()
        if roll < 0.35:
            return r.randint(-10, 300)
        if roll < 0.6:
            return r.choice(SPECIAL_INTEGERS)
        if roll < 0.9:
            return r.randint(INT64_MIN, INT64_MAX)
        return r.choice(UNSIGNED_INTEGERS + [r.randint(2 ** 63, UINT64_MAX)])

    def real(self):
        r = self.rng
        roll = r.random()
        if roll < 0.4:
            value = r.choice(SPECIAL_REALS)
        elif roll < 0.6:
            value = r.uniform(-1e6, 1e6)
        elif roll < 0.7:
            value = float(r.randint(-10 ** 9, 10 ** 9))
        else:
            while True:  # any finite bit pattern
                value = struct.unpack("<d", r.getrandbits(64).to_bytes(8, "little"))[0]
                if math.isfinite(value):
                    break
        if self.p.infinities and r.random() < 0.05:
            value = r.choice([math.inf, -math.inf])
        if not self.p.negative_zero and value == 0.0:
            value = 0.0
        return value

    def date(self):
        r = self.rng
        lo = datetime.datetime(1, 1, 1) if self.p.early_years else datetime.datetime(1000, 1, 1)
        roll = r.random()
        if roll < 0.15:
            d = EPOCH_2001
        elif roll < 0.25:
            d = r.choice([datetime.datetime(1970, 1, 1), datetime.datetime(2000, 12, 31, 23, 59, 59),
                          datetime.datetime(2000, 2, 29, 12), datetime.datetime(2100, 3, 1),
                          datetime.datetime(9999, 12, 31, 23, 59, 59), lo])
        elif roll < 0.8:
            span = int((datetime.datetime(2100, 1, 1) - datetime.datetime(1900, 1, 1)).total_seconds())
            d = datetime.datetime(1900, 1, 1) + datetime.timedelta(seconds=r.randint(0, span))
        else:
            span = int((datetime.datetime(9999, 12, 31) - lo).total_seconds())
            d = lo + datetime.timedelta(seconds=r.randint(0, span))
        if self.p.fractional_dates and r.random() < 0.5:
            # whole milliseconds away from the second's edges: a double keeps them at any year
            d = d.replace(microsecond=r.choice([500000, 250000, r.randint(1, 998) * 1000]))
        return d

    def data(self):
        r = self.rng
        n = r.choice([0, 1, 2, 3, 4, 15, 16, 17, 57, 58, 76, 77, r.randint(0, 300)])
        return bytes(r.getrandbits(8) for _ in range(n))

    def scalar(self):
        r = self.rng
        kinds = ["string", "integer", "real", "bool", "date", "data"]
        if self.p.uids:
            kinds.append("uid")
        k = r.choice(kinds)
        if k == "string":
            return self.text(40)
        if k == "integer":
            return self.integer()
        if k == "real":
            return self.real()
        if k == "bool":
            return r.random() < 0.5
        if k == "date":
            return self.date()
        if k == "data":
            return self.data()
        return plistlib.UID(r.choice([0, 1, 255, 256, 65535, r.randint(0, 2 ** 32 - 1), r.randint(0, 2 ** 63)]))

    def container_size(self):
        r = self.rng
        return r.choice([0, 1, 2, 3, r.randint(0, 8), r.randint(0, 20)])

    def value(self, depth):
        r = self.rng
        if depth >= 6 or r.random() < 0.45 + depth * 0.08:
            return self.scalar()
        if r.random() < 0.5:
            return [self.value(depth + 1) for _ in range(self.container_size())]
        n = self.container_size()
        d = {}
        keys = [self.text(12) for _ in range(n)]
        if r.random() < 0.2:
            keys.sort(reverse=True)          # sorted order must not be imposed on the way
        for k in keys:
            d[k] = self.value(depth + 1)
        return d

    def document(self):
        r = self.rng
        roll = r.random()
        if roll < 0.05:
            return self.scalar()
        if roll < 0.1:
            return r.choice([[], {}, "", b""])
        if roll < 0.5:
            return [self.value(1) for _ in range(r.randint(1, 12))]
        return {self.text(12): self.value(1) for _ in range(r.randint(1, 12))}


def wide_document(rng):
    """Many distinct objects, so the binary form needs wide object references and offsets."""
    g = Generator(rng, Profile())
    return {
        "strings": ["item %d %s" % (i, g.text(6)) for i in range(40000)],
        "numbers": list(range(-5000, 30000, 1)),
        "blob": bytes(rng.getrandbits(8) for _ in range(100000)),
        "nested": [{"k%d" % i: [i, float(i) + 0.5, "v%d" % i]} for i in range(3000)],
    }


# --------------------------------------------------------------------------------------------
# Comparing values


def truncate_dates(v, toward_2001=False):
    """The XML form keeps whole seconds: we floor the fraction, plistutil cuts it toward 2001."""
    if isinstance(v, datetime.datetime):
        whole = v.replace(microsecond=0)
        if toward_2001 and v < EPOCH_2001 and v.microsecond:
            whole += datetime.timedelta(seconds=1)
        return whole
    if isinstance(v, list):
        return [truncate_dates(x, toward_2001) for x in v]
    if isinstance(v, dict):
        return {k: truncate_dates(x, toward_2001) for k, x in v.items()}
    return v


def differs(expected, actual, *, ordered=True, zero_sign=True, path="$"):
    """None when equal, else a description of the first difference."""
    te, ta = type(expected), type(actual)
    if te is not ta:
        return "%s: expected %s %r, got %s %r" % (path, te.__name__, short(expected), ta.__name__, short(actual))
    if te is dict:
        if set(expected) != set(actual):
            missing = [k for k in expected if k not in actual][:3]
            extra = [k for k in actual if k not in expected][:3]
            return "%s: keys differ (missing %r, extra %r)" % (path, missing, extra)
        if ordered and list(expected) != list(actual):
            return "%s: key order differs: expected %r, got %r" % (path, short(list(expected)), short(list(actual)))
        for k in expected:
            d = differs(expected[k], actual[k], ordered=ordered, zero_sign=zero_sign, path="%s[%r]" % (path, k))
            if d:
                return d
        return None
    if te is list:
        if len(expected) != len(actual):
            return "%s: %d items expected, got %d" % (path, len(expected), len(actual))
        for i, (e, a) in enumerate(zip(expected, actual)):
            d = differs(e, a, ordered=ordered, zero_sign=zero_sign, path="%s[%d]" % (path, i))
            if d:
                return d
        return None
    if te is float:
        same = (expected == actual or (math.isnan(expected) and math.isnan(actual)))
        if same and zero_sign and expected == 0.0:
            same = math.copysign(1.0, expected) == math.copysign(1.0, actual)
        return None if same else "%s: expected real %r, got %r" % (path, expected, actual)
    if expected != actual:
        return "%s: expected %r, got %r" % (path, short(expected), short(actual))
    return None


def short(v):
    text = repr(v)
    return text if len(text) <= 120 else text[:117] + "..."


def reals_in_order(v, out):
    if isinstance(v, float):
        out.append(v)
    elif isinstance(v, list):
        for x in v:
            reals_in_order(x, out)
    elif isinstance(v, dict):
        for x in v.values():
            reals_in_order(x, out)
    return out


def significant_digits(text):
    mantissa = re.split("[eE]", text)[0].lstrip("+-").replace(".", "")
    return len(mantissa.strip("0")) or 1


def real_text_problem(text, value):
    """Our writer's rule: "%.16f" when that reads back exactly, else the shortest exact text."""
    if math.isinf(value):
        return None
    try:
        back = float(text)
    except ValueError:
        return "real text %r is not a number" % text
    if back != value or math.copysign(1.0, back) != math.copysign(1.0, value):
        return "real text %r reads back as %r, not %r" % (text, back, value)
    fixed = "%.16f" % value
    if float(fixed) == value and math.copysign(1.0, float(fixed)) == math.copysign(1.0, value):
        if text != fixed:
            return "real %r written as %r, expected %r" % (value, text, fixed)
    elif significant_digits(text) > significant_digits(repr(value)):
        return "real %r written as %r, longer than the shortest %r" % (value, text, repr(value))
    return None


# --------------------------------------------------------------------------------------------
# Running the tools


class Outcome:
    def __init__(self, rc, stdout, stderr, note=None):
        self.rc, self.stdout, self.stderr, self.note = rc, stdout, stderr, note

    def describe(self):
        if self.note:
            return self.note
        err = self.stderr.decode("utf-8", "replace").strip()
        return "exit %d%s" % (self.rc, (": " + err[:300]) if err else "")


def run(argv, stdin=None):
    try:
        p = subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=CALL_TIMEOUT)
    except subprocess.TimeoutExpired:
        return Outcome(-1, b"", b"", "timed out after %d s" % CALL_TIMEOUT)
    except OSError as e:
        return Outcome(-1, b"", b"", "could not start: %s" % e)
    if p.returncode < 0:
        return Outcome(p.returncode, p.stdout, p.stderr, "killed by signal %d" % -p.returncode)
    return Outcome(p.returncode, p.stdout, p.stderr)


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.passed = 0
        self.failures = []

    def check(self, name, problem):
        with self.lock:
            if problem:
                self.failures.append("%s: %s" % (name, problem))
            else:
                self.passed += 1
        return not problem


class Oracle:
    def __init__(self, tool, plistutil, scratch, tally):
        self.tool = tool
        self.plistutil = plistutil
        self.scratch = scratch
        self.tally = tally

    def ours(self, form, src, dst, to_stdout=False):
        """Converts with orvendalctl; returns the output bytes or a problem text."""
        if to_stdout:
            out = run([self.tool, "convert", form, src])
            if out.rc != 0 or out.note:
                return None, "convert %s failed: %s" % (form, out.describe())
            if not out.stdout:
                return None, "convert %s wrote nothing" % form
            with open(dst, "wb") as f:
                f.write(out.stdout)
            return out.stdout, None
        out = run([self.tool, "convert", form, src, "-o", dst])
        if out.rc != 0 or out.note:
            return None, "convert %s failed: %s" % (form, out.describe())
        if out.stdout:
            return None, "convert %s -o also wrote %d bytes to standard output" % (form, len(out.stdout))
        try:
            with open(dst, "rb") as f:
                data = f.read()
        except OSError as e:
            return None, "convert %s -o left no file: %s" % (form, e)
        return data, None

    def theirs(self, form, src, dst):
        out = run([self.plistutil, "-i", src, "-o", dst, "-f", form])
        if out.rc != 0 or out.note:
            return None, "plistutil -f %s failed: %s" % (form, out.describe())
        with open(dst, "rb") as f:
            return f.read(), None

    @staticmethod
    def load(data, what):
        try:
            return plistlib.loads(data), None
        except Exception as e:  # plistlib raises several kinds
            return None, "plistlib cannot read %s: %s: %s" % (what, type(e).__name__, e)

    def expect_value(self, name, data, problem, expected, **cmp):
        if problem:
            return self.tally.check(name, problem)
        got, problem = self.load(data, "the output")
        if problem:
            return self.tally.check(name, problem)
        return self.tally.check(name, differs(expected, got, **cmp))

    # One document through every direction its profile allows.
    def document(self, index, value, profile, directions):
        base = os.path.join(self.scratch, "d%03d" % index)
        tag = "doc %d" % index
        xml_in, bin_in = base + ".in.xml", base + ".in.bin"
        try:
            with open(bin_in, "wb") as f:
                f.write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=False))
            # what a binary date holds is a double, read back as plistlib itself reads it
            with open(bin_in, "rb") as f:
                value = plistlib.load(f)
            if "xml" in directions:
                with open(xml_in, "wb") as f:
                    f.write(plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False))
        except Exception as e:
            self.tally.check(tag + " setup", "plistlib cannot write the document: %s" % e)
            return
        whole = truncate_dates(value)
        cut = truncate_dates(value, toward_2001=True)
        stdout_mode = index % 5 == 0

        # binary -> binary keeps everything, fractions of dates included
        b2b, p = self.ours("binary", bin_in, base + ".b2b.bin", stdout_mode)
        self.expect_value(tag + " binary->binary", b2b, p, value)
        if b2b is not None:
            again, p = self.ours("binary", base + ".b2b.bin", base + ".b2b2.bin")
            if not p and again != b2b:
                p = "binary output changes when converted again (%d vs %d bytes)" % (len(b2b), len(again))
            self.tally.check(tag + " binary stable", p)
        if "xml" not in directions:
            return

        x2x, p = self.ours("xml", xml_in, base + ".x2x.xml", stdout_mode)
        if self.expect_value(tag + " xml->xml", x2x, p, whole):
            self.check_real_texts(tag + " xml->xml real texts", x2x)
            again, p = self.ours("xml", base + ".x2x.xml", base + ".x2x2.xml")
            if not p and again != x2x:
                p = "XML output changes when converted again: %s" % first_line_difference(x2x, again)
            self.tally.check(tag + " xml idempotent", p)
        x2b, p = self.ours("binary", xml_in, base + ".x2b.bin")
        self.expect_value(tag + " xml->binary", x2b, p, whole)
        b2x, p = self.ours("xml", bin_in, base + ".b2x.xml")
        if self.expect_value(tag + " binary->xml", b2x, p, whole) and x2x is not None:
            self.tally.check(tag + " binary->xml text", None if b2x == x2x else
                             "differs from xml->xml text: %s" % first_line_difference(x2x, b2x))

        if "plistutil" not in directions or not self.plistutil:
            return
        loose = dict(zero_sign=False)   # plistutil writes -0.0 as 0.0 in XML
        # plistutil's files read by us
        data, p = self.theirs("bin", xml_in, base + ".pu.bin")
        if not p:
            data, p = self.ours("xml", base + ".pu.bin", base + ".pu2x.xml")
        self.expect_value(tag + " plistutil binary->ours xml", data, p, whole, **loose)
        data, p = self.theirs("xml", bin_in, base + ".pu.xml")
        if not p:
            data, p = self.ours("binary", base + ".pu.xml", base + ".pu2b.bin")
        self.expect_value(tag + " plistutil xml->ours binary", data, p, cut, **loose)
        # our files read by plistutil
        if b2b is not None:
            data, p = self.theirs("xml", base + ".b2b.bin", base + ".b2b.pu.xml")
            self.expect_value(tag + " ours binary->plistutil xml", data, p, cut, **loose)
        if x2x is not None:
            data, p = self.theirs("bin", base + ".x2x.xml", base + ".x2x.pu.bin")
            self.expect_value(tag + " ours xml->plistutil binary", data, p, whole, **loose)

    def check_real_texts(self, name, xml):
        texts = re.findall(rb"<real>([^<]*)</real>", xml)
        got, _ = self.load(xml, "")
        values = reals_in_order(got, [])
        if len(texts) != len(values):
            self.tally.check(name, "%d <real> elements for %d reals" % (len(texts), len(values)))
            return
        problems = [real_text_problem(t.decode("ascii", "replace"), v) for t, v in zip(texts, values)]
        problems = [x for x in problems if x]
        self.tally.check(name, problems[0] if problems else None)


def first_line_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return "line %d: %r vs %r" % (i + 1, x[:80], y[:80])
    return "%d vs %d lines" % (len(la), len(lb))


# --------------------------------------------------------------------------------------------
# Broken input, the usage contract and lint


def binary_cycle():
    """An array that contains itself."""
    body = b"bplist00" + bytes([0xA1, 0x00])
    offsets = bytes([8])
    trailer = bytes(6) + bytes([1, 1]) + struct.pack(">QQQ", 1, 0, 8 + 2)
    return body + offsets + trailer


def binary_bad_reference():
    """An array whose member refers past the object table."""
    body = b"bplist00" + bytes([0xA1, 0x05])
    trailer = bytes(6) + bytes([1, 1]) + struct.pack(">QQQ", 1, 0, 10)
    return body + bytes([8]) + trailer


def error_cases(oracle, rng):
    tally, tool, scratch = oracle.tally, oracle.tool, oracle.scratch
    sample = {"name": "Ünïcødé 😀", "list": [1, 2.5, True, b"\x00\x01", datetime.datetime(2020, 5, 17, 8, 30)],
              "nested": {"a": {"b": {"c": []}}}, "text": "x" * 100}
    good_bin = plistlib.dumps(sample, fmt=plistlib.FMT_BINARY, sort_keys=False)
    good_xml = plistlib.dumps(sample, fmt=plistlib.FMT_XML, sort_keys=False)

    broken = {}
    for cut in sorted({8, 9, 20, len(good_bin) // 2, len(good_bin) - 32, len(good_bin) - 1}):
        broken["binary cut at %d" % cut] = good_bin[:cut]
    broken["binary magic then garbage"] = b"bplist00" + bytes(rng.getrandbits(8) for _ in range(200))
    broken["binary self-containing array"] = binary_cycle()
    broken["binary reference out of range"] = binary_bad_reference()
    broken["garbage bytes"] = bytes([0x80, 0xC0, 0x00, 0xFF]) + bytes(rng.getrandbits(8) | 0x80 for _ in range(300))
    broken["xml cut short"] = good_xml[: len(good_xml) * 2 // 3]
    broken["xml nested 100000 deep"] = (b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">'
                                        + b"<array>" * 100000 + b"</array>" * 100000 + b"</plist>\n")
    broken["xml mismatched tags"] = b'<?xml version="1.0"?><plist version="1.0"><dict><key>a</key></array></plist>'
    broken["empty file"] = b""

    for name, data in broken.items():
        path = os.path.join(scratch, "broken-%s" % re.sub("[^a-z0-9]+", "-", name))
        with open(path, "wb") as f:
            f.write(data)
        for form in ("xml", "binary"):
            out = run([tool, "convert", form, path])
            if out.note:
                p = out.note
            elif out.rc != 1:
                p = "exit %d (expected 1), %d bytes of output" % (out.rc, len(out.stdout))
            elif not out.stderr.strip():
                p = "exit 1 without a message"
            else:
                p = None
            tally.check("broken input (%s) -> %s" % (name, form), p)
        # a failed conversion must not create or damage the output file
        target = os.path.join(scratch, "keep-me.xml")
        with open(target, "wb") as f:
            f.write(b"old contents")
        out = run([tool, "convert", "xml", path, "-o", target])
        with open(target, "rb") as f:
            kept = f.read()
        tally.check("broken input (%s) -o keeps the old file" % name,
                    None if out.rc == 1 and kept == b"old contents" else
                    "exit %d, file now %r" % (out.rc, kept[:40]))

    # A UID has no XML form: binary survives, XML refuses.
    uid_path = os.path.join(scratch, "uid.bin")
    uid_value = {"$top": {"root": plistlib.UID(1)}, "$objects": ["$null", {"n": plistlib.UID(0)}]}
    with open(uid_path, "wb") as f:
        f.write(plistlib.dumps(uid_value, fmt=plistlib.FMT_BINARY, sort_keys=False))
    data, p = oracle.ours("binary", uid_path, uid_path + ".out")
    oracle.expect_value("uid binary->binary", data, p, uid_value)
    out = run([tool, "convert", "xml", uid_path])
    tally.check("uid binary->xml refused", None if out.rc == 1 and out.stderr.strip() else out.describe())

    good_path = os.path.join(scratch, "good.bin")
    with open(good_path, "wb") as f:
        f.write(good_bin)
    missing = os.path.join(scratch, "no-such-file.plist")
    usage_cases = [
        ("no arguments", [], 2),
        ("unknown command", ["frobnicate", good_path], 2),
        ("unknown form", ["convert", "json", good_path], 2),
        ("convert without file", ["convert", "xml"], 2),
        ("-o without a name", ["convert", "xml", good_path, "-o"], 2),
        ("missing input file", ["convert", "xml", missing], 1),
        ("output folder missing", ["convert", "xml", good_path, "-o", os.path.join(scratch, "nope", "out.xml")], 1),
    ]
    for name, args, want in usage_cases:
        out = run([tool] + args)
        p = None
        if out.note:
            p = out.note
        elif out.rc != want:
            p = "exit %d, expected %d" % (out.rc, want)
        elif not out.stderr.strip():
            p = "no message on standard error"
        tally.check("usage: %s" % name, p)

    # -o replaces an existing file with the new contents
    target = os.path.join(scratch, "replaced.xml")
    with open(target, "wb") as f:
        f.write(b"x" * 100000)
    data, p = oracle.ours("xml", good_path, target)
    oracle.expect_value("convert -o replaces an existing file", data, p, sample)

    # lint: one line per file, readable ones on stdout, unreadable ones on stderr
    xml_path = os.path.join(scratch, "good.xml")
    with open(xml_path, "wb") as f:
        f.write(good_xml)
    step_path = os.path.join(scratch, "good.strings")
    with open(step_path, "wb") as f:
        f.write('{ name = "Ünïcødé"; list = (a, "b c", <0001ff>); }\n'.encode("utf-8"))
    bad_path = os.path.join(scratch, "broken-binary-magic-then-garbage")
    out = run([tool, "lint", xml_path, good_path, step_path])
    want = "%s: OK (xml)\n%s: OK (binary)\n%s: OK (openstep)\n" % (xml_path, good_path, step_path)
    got = out.stdout.decode("utf-8", "replace")
    tally.check("lint readable files", out.note or (None if out.rc == 0 and got == want else
                                                    "exit %d, stdout %r" % (out.rc, got)))
    out = run([tool, "lint", xml_path, bad_path, missing, good_path])
    got = out.stdout.decode("utf-8", "replace")
    err_lines = out.stderr.decode("utf-8", "replace").splitlines()
    p = out.note
    if not p and out.rc != 1:
        p = "exit %d, expected 1" % out.rc
    if not p and got != "%s: OK (xml)\n%s: OK (binary)\n" % (xml_path, good_path):
        p = "stdout %r" % got
    if not p:
        for path in (bad_path, missing):
            if not any(line.startswith(path + ": ") and len(line) > len(path) + 2 for line in err_lines):
                p = "no message line for %s in %r" % (os.path.basename(path), err_lines)
                break
    tally.check("lint with unreadable files", p)


# --------------------------------------------------------------------------------------------
# OpenStep text read by us, values checked with plistlib after conversion

OPENSTEP_BARE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$+/:.-"


def openstep_text(rng, depth=0):
    """Returns (text, value): strings, data, arrays and dictionaries only."""
    roll = rng.random()
    if depth >= 4 or roll < 0.5:
        kind = rng.random()
        if kind < 0.3:
            s = "".join(rng.choice(OPENSTEP_BARE) for _ in range(rng.randint(1, 10)))
            return s, s
        if kind < 0.8:
            g = Generator(rng, Profile())
            s = g.text(20)
            quoted = s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t")
            return '"%s"' % quoted, s
        b = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 20)))
        hexed = b.hex()
        if len(hexed) > 8:
            hexed = hexed[:8] + " " + hexed[8:]          # white space inside data is allowed
        return "<%s>" % hexed, b
    if roll < 0.75:
        items = [openstep_text(rng, depth + 1) for _ in range(rng.randint(0, 5))]
        trailing = "," if items and rng.random() < 0.3 else ""
        return "(" + ", ".join(t for t, _ in items) + trailing + ")", [v for _, v in items]
    entries, value = [], {}
    for _ in range(rng.randint(0, 5)):
        key = "".join(rng.choice(OPENSTEP_BARE) for _ in range(rng.randint(1, 8)))
        if key in value:
            continue
        t, v = openstep_text(rng, depth + 1)
        value[key] = v
        comment = " /* note */" if rng.random() < 0.1 else ""
        entries.append("%s = %s;%s" % (key, t, comment))
    return "{ " + " ".join(entries) + " }", value


def openstep_cases(oracle, rng, count):
    for i in range(count):
        text, value = openstep_text(rng, 0)
        if not isinstance(value, (dict, list)):
            text, value = "(" + text + ")", [value]
        path = os.path.join(oracle.scratch, "step%02d.plist" % i)
        with open(path, "wb") as f:
            f.write(("// generated\n" + text + "\n").encode("utf-8"))
        data, p = oracle.ours("xml", path, path + ".xml")
        oracle.expect_value("openstep %d -> xml" % i, data, p, value)


# --------------------------------------------------------------------------------------------
# Texts of real files: what the oracles agree on, and where we read more than one of them

XML_HEAD = '<?xml version="1.0" encoding="%s"?>\n<plist version="1.0">\n'


def xml_text(body, encoding="UTF-8"):
    return XML_HEAD % encoding + body + "\n</plist>\n"


def real_file_cases(oracle):
    tally, tool, scratch = oracle.tally, oracle.tool, oracle.scratch

    def path_of(name, data):
        path = os.path.join(scratch, "real-%s" % name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # Integer texts as plistlib reads them: hexadecimal, a sign, white space around.
    for i, text in enumerate(["0xDEADBEEF", "0XdeadBEEF", " 42 ", "\n-17\n", "+7", "007", "0xFFFFFFFFFFFFFFFF"]):
        data = xml_text("<integer>%s</integer>" % text).encode()
        expected, p = oracle.load(data, "the input")
        if p:
            tally.check("integer %r: plistlib" % text, p)
            continue
        src = path_of("int%d.xml" % i, data)
        got, p = oracle.ours("binary", src, src + ".bin")
        oracle.expect_value("integer %r -> binary" % text, got, p, expected)

    # A text that is no integer fails in plistlib and in ours; plistutil reads it as 0.
    for i, text in enumerate(["x", "", " 42abc", "0x"]):
        data = xml_text("<integer>%s</integer>" % text).encode()
        _, p = oracle.load(data, "the input")
        tally.check("integer %r: plistlib refuses it" % text, None if p else "plistlib read it")
        out = run([tool, "convert", "binary", path_of("notint%d.xml" % i, data)])
        ok = out.rc == 1 and b"as an integer" in out.stderr
        tally.check("integer %r refused" % text, None if ok else out.describe())

    # Raw control characters: plistlib refuses the file, plistutil keeps them, and so do we,
    # with the lenient reader's warning.
    data = xml_text("<dict>\n\t<key>keyEquivalent</key>\n\t<string>\x1b</string>\n"
                    "\t<key>theme</key>\n\t<string>Solar\x0bized</string>\n</dict>").encode()
    expected = {"keyEquivalent": "\x1b", "theme": "Solar\x0bized"}
    src = path_of("controls.xml", data)
    out = run([tool, "convert", "binary", src, "-o", src + ".bin"])
    warned = b"read leniently" in out.stderr
    tally.check("controls read leniently", None if out.rc == 0 and warned else out.describe())
    if out.rc == 0:
        with open(src + ".bin", "rb") as f:
            oracle.expect_value("controls kept", f.read(), None, expected)
    if oracle.plistutil:
        theirs, p = oracle.theirs("bin", src, src + ".pu.bin")
        oracle.expect_value("controls kept by plistutil too", theirs, p, expected)

    # A date of year 0, as macOS writes it: plistlib has no such date; plistutil gives the same
    # instant, and our XML writes it back as it was.
    data = xml_text("<dict>\n\t<key>unset</key>\n\t<date>0000-12-30T00:00:00Z</date>\n</dict>").encode()
    src = path_of("year0.xml", data)
    ours_xml, p = oracle.ours("xml", src, src + ".out.xml")
    if not p and b"<date>0000-12-30T00:00:00Z</date>" not in ours_xml:
        p = "written as %r" % ours_xml
    tally.check("year 0 date xml->xml", p)
    if oracle.plistutil and not p:
        theirs, p = oracle.theirs("bin", src, src + ".pu.bin")
        if not p:
            back, p = oracle.ours("xml", src + ".pu.bin", src + ".pu.xml")
            if not p and back != ours_xml:
                p = "plistutil's instant differs: %s" % first_line_difference(ours_xml, back)
        tally.check("year 0 date as plistutil reads it", p)

    # UTF-16 and UTF-32 without a byte order mark: neither oracle reads them; we read them as
    # the same document in UTF-8.
    body = "<dict>\n\t<key>caf\u00e9</key>\n\t<string>\U0001f600</string>\n</dict>"
    expected, p = oracle.load(xml_text(body).encode(), "the UTF-8 form")
    for codec, name in (("utf-16-be", "UTF-16"), ("utf-16-le", "UTF-16"), ("utf-32-be", "UTF-32"),
                        ("utf-32-le", "UTF-32")):
        src = path_of("%s.xml" % codec, xml_text(body, name).encode(codec))
        got, p2 = oracle.ours("binary", src, src + ".bin")
        oracle.expect_value("%s without a mark" % codec, got, p or p2, expected)


# --------------------------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--orvendalctl", required=True)
    ap.add_argument("--plistutil", default=shutil.which("plistutil"))
    args = ap.parse_args()

    seed = int(os.environ.get("ORACLE_SEED", "20240611"))
    docs = int(os.environ.get("ORACLE_DOCS", "150"))
    print("oracle seed %d, %d documents" % (seed, docs))
    if not args.plistutil:
        print("plistutil not found: its directions are skipped")
    rng = random.Random(seed)
    tally = Tally()
    scratch = tempfile.mkdtemp(prefix="orv-oracle-")
    oracle = Oracle(os.path.abspath(args.orvendalctl), args.plistutil, scratch, tally)

    # Portable documents take every direction; the others only what their content survives.
    portable = Profile()
    ours_only = Profile(early_years=True, infinities=True)
    binary_only = Profile(early_years=True, infinities=True, controls=True, uids=True)
    jobs = []
    for i in range(docs):
        if i % 10 == 8:
            profile, directions = ours_only, {"xml"}
        elif i % 10 == 9:
            profile, directions = binary_only, set()
        else:
            profile, directions = portable, {"xml", "plistutil"}
        doc_rng = random.Random(rng.getrandbits(64))
        jobs.append((i, Generator(doc_rng, profile).document(), profile, directions))
    jobs.append((docs, wide_document(random.Random(rng.getrandbits(64))), portable, {"xml", "plistutil"}))

    try:
        with ThreadPoolExecutor(max_workers=2) as pool:
            futures = [pool.submit(oracle.document, *job) for job in jobs]
            futures.append(pool.submit(error_cases, oracle, random.Random(rng.getrandbits(64))))
            futures.append(pool.submit(openstep_cases, oracle, random.Random(rng.getrandbits(64)), 20))
            futures.append(pool.submit(real_file_cases, oracle))
            for f in futures:
                try:
                    f.result()
                except Exception as e:  # a bug here must show as a failure, not a silent pass
                    tally.check("oracle itself", "%s: %s" % (type(e).__name__, e))
    finally:
        if os.environ.get("ORACLE_KEEP") == "1":
            print("scratch files kept in %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    for line in tally.failures[:40]:
        print("FAIL " + line)
    if len(tally.failures) > 40:
        print("... and %d more failures" % (len(tally.failures) - 40))
    print("%d passed, %d failed" % (tally.passed, len(tally.failures)))
    return 1 if tally.failures else 0


if __name__ == "__main__":
    sys.exit(main())
