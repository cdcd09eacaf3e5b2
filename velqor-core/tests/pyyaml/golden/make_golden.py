#!/usr/bin/env python3
"""Writes scalar_table.inc: plain and tagged scalars with the values Python's YAML safe loader
gives them. Run once by hand (needs PyYAML); the output is kept in the tree so the tests need
no Python.

Left out on purpose, because the loader differs there by design: integers beyond 64 bits,
invalid integers (the loader has its own message), "._5" (the loader wants a digit after the
point), "<<" and "=" outside a mapping key, !!float and !!bool on unreadable texts, and
timestamps that Python cannot turn into a date."""
import datetime
import math
import os
import yaml

PLAIN = """
yes Yes YES no No NO true True TRUE false False FALSE on On ON off Off OFF
y Y n N yES tRUE oN nO Yes! yes. trueish
~ null Null NULL nULL nUll none None
0 -0 +0 00 0_ 017 -017 07_7 08 09 0o17 0x1F -0x1F +0x1f 0xff_FF 0X1F 0x 0xg
0b101 -0b101 0b1_0 0b2 0b 1_000 1__0 1_ _1 +12 -12 12a 1,000 ++1 +-1
1:30 1:5 -1:30 +1:30 190:20:30 1:60 1:59 1:05 1:5_ 0:30 1:30:00 1_0:30
9223372036854775807 -9223372036854775807 1:0:0:0:0:0:0:0:0:0
1.5 -1.5 +1.5 1. 1.5e3 1.5e+3 1.5E-3 1.5e+03 1.0e+400 1.0e-400 2.5e-320 1.e+5 .5 +.5 -.5
.5e+1 .5e1 1_000.5 1_000.5_ 1.5_e+3 190:20:30.15 1:30.5 1:30. 1:75.5 -1:30.5 0.1 0.30000000000000004
.inf .Inf .INF -.inf +.inf -.Inf +.INF .iNf .infinity .nan .NaN .NAN +.nan -.nan .nAn
1e5 1e+5 inf nan infinity . .. .e+1
2024-01-01 2024-1-1 2024-01-1 1999-12-31 2024-01-01T10:20:30 2024-1-1t1:02:03.5Z 2024-1-1T1:02:03.
2024-01-01T10:20 2024-01-01T10:20:3 2024-01-01T100:20:30 20240101 2024-01-01Z
abc 中文 é 12abc -abc +abc < <= == ~~ 0.1.2 1-2 2024
"""

# Texts with inner blanks, one per line.
SPACED = [
    "2024-01-01 10:20:30",
    "2024-01-01  10:20:30",
    "2024-01-01 10:20:30 +08:00",
    "2024-01-01 10:20:30Z",
    "2024-01-01 10:20:30 Z",
    "2024-01-01 10:20:30.123-5",
    "2001-12-14t21:59:43.10-05:00",
    "2024-01-01 10:20:30 +8:0",
    "2024-01-01 10:20:30 +123",
    "12 34",
    "yes no",
    "1.5 ",
]

# (yaml node text, note) for explicit tags.
TAGGED = [
    "!!int '123'", "!!int \"0x1F\"", "!!int '1_000'", "!!int '-0b11'", "!!int '1:30'",
    "!!str 123", "!!str yes", "!!str ~", "!!str", "!!float '1.5'", "!!float 3", "!!float '-.inf'",
    "!!float '1:30'", "!!float '1_0.5'", "!!bool 'Yes'", "!!bool ON", "!!bool 'no'",
    "!!null x", "!!null ''", "!<tag:yaml.org,2002:int> '42'", "!!int 017",
]


def cpp(s):
    out = []
    for ch in s:
        if ch == '"':
            out.append('\\"')
        elif ch == '\\':
            out.append('\\\\')
        elif ch == '\t':
            out.append('\\t')
        elif ch == '\n':
            out.append('\\n')
        else:
            out.append(ch)
    return '"' + ''.join(out) + '"'


def expected(value, source):
    if value is None:
        return "'N'", '""'
    if isinstance(value, bool):
        return "'B'", cpp("True" if value else "False")
    if isinstance(value, int):
        return "'I'", cpp(str(value))
    if isinstance(value, float):
        if math.isnan(value):
            return "'F'", cpp("nan")
        return "'F'", cpp(repr(value))
    if isinstance(value, str):
        return "'S'", cpp(value)
    if isinstance(value, (datetime.date, datetime.datetime)):
        return "'D'", cpp(source)
    raise TypeError(type(value))


def load(node):
    return yaml.load("- " + node + "\n", Loader=yaml.SafeLoader)[0]


rows = []
for text in PLAIN.split() + SPACED:
    try:
        value = load(text)
    except (yaml.YAMLError, ValueError) as e:
        raise SystemExit(f"{text!r}: {e}")
    kind, want = expected(value, text.strip())
    rows.append(f"    {{{cpp(text)}, {kind}, {want}}},")
rows.append("    // Explicit tags (the node text as written after \"- \").")
for node in TAGGED:
    value = load(node)
    kind, want = expected(value, node)
    rows.append(f"    {{{cpp(node)}, {kind}, {want}}},")

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "scalar_table.inc"), "w", encoding="utf-8") as f:
    f.write("// Generated once by golden/make_golden.py from Python's YAML safe loader; do not edit.\n")
    f.write("// {node text after \"- \", kind (N B I F S D), expected value text}\n")
    f.write("\n".join(rows) + "\n")
