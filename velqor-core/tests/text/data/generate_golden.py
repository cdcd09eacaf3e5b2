#!/usr/bin/env python3
"""Writes the golden tables of the text and number helpers from Python 3 itself.

Run once by hand (python3 generate_golden.py) and commit the output; the tests never run Python.
Every line is tab-separated; texts are written as hexadecimal UTF-8 bytes ("-" for the empty
text) so that no escaping is needed. Doubles are written as their 64-bit patterns in hex.
"""
import random
import struct

rng = random.Random(20240601)


def hx(s):
    b = s.encode("utf-8")
    return b.hex() if b else "-"


def bits(x):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", x))[0]


SPACES = [chr(c) for c in range(0x110000) if chr(c).isspace()]
assert len(SPACES) == 29
NEAR_SPACES = ["\u200b", "\ufeff", "\u180e", "\u2060", "\u00ad", "\u0000", "\u001b", "\u007f"]
DIGITS = [chr(c) for c in range(0x110000) if chr(c).isdecimal()]
OTHER = list("aZ0._-+eExX") + ["中", "文", "é", "\u0301", "😀", "\uff0e", "\uff0b"]


def write(name, rows):
    with open(name, "w", encoding="ascii") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")


# ---- str.strip / lstrip ----
strip_rows = []
pool = SPACES + NEAR_SPACES + OTHER
for _ in range(3000):
    n = rng.randint(0, 8)
    s = "".join(rng.choice(SPACES if rng.random() < 0.6 else pool) for _ in range(n))
    strip_rows.append((hx(s), hx(s.strip()), hx(s.lstrip()), hx(s.rstrip())))
for c in SPACES + NEAR_SPACES:
    s = c + "x" + c
    strip_rows.append((hx(s), hx(s.strip()), hx(s.lstrip()), hx(s.rstrip())))
write("strip.tsv", strip_rows)

# ---- float(s) ----
float_inputs = [
    "", " ", "12", " 12 ", "1_000.5", "\uff11\uff12.\uff15", "\uff11\uff12\uff0e\uff15",
    "-Infinity", "NaN", "nan", "-nan", "+inf", "iNfInItY", "infinit", "1e400", "-1e400",
    "1e-400", "-1e-400", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
    "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
    "2.2250738585072011e-308", "1e-310", "0e999999999999999999999", "1e-99999999999999999999",
    "1e99999999999999999999", ".", "e5", "1e", "1.5e+", "0x10", "1,5", "1 000", "--1", "+-1",
    "_1", "1_", "1__0", "1_.5", "1_e5", "1e1_0", ".5", "5.", "+.5e-3", "-0", "-0.0", "0.1",
    "\u0663", "\U0001d7d9", "\u0661\u0662", "1\u00a0", "\u30001\u3000", "1\u200b", "\ufeff1",
    "12\u0085", "1.\u0661", "\u0661_\u0662", "1_\u0662", "\uff11_\uff12",
    "9007199254740993", "9007199254740992.5", "0.30000000000000004", "123456789012345678901234567890",
    "1" + "0" * 400, "0." + "0" * 400 + "1", "1" * 800 + "e-800", "0.0000", "00012", "1E5",
    "1e+5", "1e-5", "١٢٣", "\u0966.\u0967", "inf\u0000", "\u0000", "1\n", "\t-2.5\r\n",
]
for _ in range(1500):
    kind = rng.random()
    if kind < 0.4:
        x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        s = repr(x) if rng.random() < 0.5 else "%.*g" % (rng.randint(1, 25), x)
    elif kind < 0.7:
        mant = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 25)))
        if rng.random() < 0.5:
            k = rng.randint(0, len(mant))
            mant = mant[:k] + "." + mant[k:]
        s = mant
        if rng.random() < 0.6:
            s += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.randint(0, 340))
        if rng.random() < 0.3:
            s = rng.choice("+-") + s
    else:
        s = "".join(rng.choice(list("0123456789._+-eE ") + DIGITS[:60] + ["\u3000", "x", "n", "i"])
                    for _ in range(rng.randint(1, 8)))
    float_inputs.append(s)
float_rows = []
for s in float_inputs:
    if any("\x1c" <= c <= "\x1f" for c in s):
        # float() itself strips only ASCII white space from ASCII input, so it refuses these;
        # the reader strips with the full str.isspace() set, like every other blank test.
        continue
    try:
        v = float(s)
        out = "nan" if v != v else bits(v)
    except ValueError:
        out = "none"
    float_rows.append((hx(s), out))
write("float.tsv", float_rows)

# ---- "%g" % x ----
g_values = [0.0, -0.0, float("inf"), -float("inf"), float("nan"), -float("nan"), 0.1 + 0.2, 1e-5,
            123456789.0, 999999.5, 999999.4, 999999.7, 5.0, 12.0, 12.5, 0.0001, 0.00001, 100000.0,
            123456.5, 2.675, 10.5, 1e100, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
            0.5, 1.0, 1e6, 9.999995, 9.9999949, 0.000099999995, 1234565.0, 1234575.0, 0.125,
            -2.5e-07, 12.005, 12.01, 12.02, 42.0]
for _ in range(3000):
    r = rng.random()
    if r < 0.5:
        x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
    elif r < 0.8:
        x = rng.uniform(-1, 1) * 10 ** rng.randint(-8, 9)
    else:
        # Values on a rounding boundary of six significant digits.
        x = rng.randint(100000, 999999) + 0.5
        x *= 10.0 ** rng.randint(-10, 10)
    g_values.append(x)
write("format_g.tsv", [(bits(x), "%g" % x) for x in g_values])

# ---- int(s, 16) on short pieces ----
hex_pool = list("0123456789abcdefABCDEFgxX_+- ") + ["\uff11", "\u0663", "\u3000", "\u00a0",
                                                      "\uff41", "."]
int_inputs = set()
for _ in range(4000):
    int_inputs.add("".join(rng.choice(hex_pool) for _ in range(rng.randint(0, 4))))
int_inputs |= {"ff", "0A", " f", "-f", "0x", "g1", "1.", "__", "0x_f", "0_f", "+0x1_f", "-0xff",
               "0x__1", "\uff11\uff12", "\u0663\u0661"}
int_rows = []
for s in sorted(int_inputs):
    try:
        out = str(int(s, 16))
    except ValueError:
        out = "none"
    int_rows.append((hx(s), out))
write("int16.tsv", int_rows)
