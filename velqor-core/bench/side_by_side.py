#!/usr/bin/python3
"""Times two commands as whole processes, in turn (A B A B ...), after one warm-up of each.

    side_by_side.py [-n PAIRS] 'COMMAND A' 'COMMAND B'

Prints, per command, the median and minimum wall, CPU (user + sys) and peak resident set, then the
median of the pair-by-pair ratios A/B (how many times B is faster), which holds while the machine's speed drifts. The commands
are split as a shell splits words but run without a shell; their output is thrown away."""
import argparse
import os
import shlex
import statistics
import subprocess
import time


def run_once(argv):
    start = time.perf_counter()
    with subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as proc:
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        raise SystemExit(f"{argv[0]} exited with {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", type=int, default=9, help="pairs counted (default 9)")
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()
    commands = [shlex.split(args.a), shlex.split(args.b)]
    for argv in commands:
        run_once(argv)
    figures = [[], []]
    for _ in range(args.n):
        for side, argv in enumerate(commands):
            figures[side].append(run_once(argv))
    for side, name in enumerate("AB"):
        wall, cpu, peak = zip(*figures[side])
        print(f"{name}: wall median {statistics.median(wall):.3f} s (min {min(wall):.3f}), "
              f"cpu median {statistics.median(cpu):.3f} s (min {min(cpu):.3f}), "
              f"peak median {statistics.median(peak):.1f} MiB")
    for index, what in enumerate(("wall", "cpu")):
        ratios = [a[index] / b[index] for a, b in zip(*figures)]
        print(f"A/B {what}: median {statistics.median(ratios):.2f} "
              f"(min {min(ratios):.2f}, max {max(ratios):.2f})")


if __name__ == "__main__":
    main()
