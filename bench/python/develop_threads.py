#!/usr/bin/env python3
"""Four Python threads developing four pictures against the same four one after another.

The module releases the GIL while the library works, so on two cores the threads should take
little more than half the time of the sequence. Run by hand, pinned to two cores:

    PYTHONPATH=build/python taskset -c 0,1 /usr/bin/python3 bench/python/develop_threads.py \
        --tool build/bin/rawmill

Each development is single-threaded (--threads 1) unless told otherwise, so that the figure
measures the module, not the library's own row bands; the median of --rounds interleaved
rounds is printed, with the ratio. Every round's pictures are checked against the first
sequence's.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import threading
import time

import numpy

import rawmill

SCENES = ("patches", "ramp", "edges", "noise")


def one_after_another(paths, threads):
    return [rawmill.develop(path, threads=threads) for path in paths]


def in_four_threads(paths, threads):
    pictures = [None] * len(paths)

    def develop(i):
        pictures[i] = rawmill.develop(paths[i], threads=threads)

    workers = [threading.Thread(target=develop, args=(i,)) for i in range(len(paths))]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return pictures


def timed(run, paths, threads, expected):
    start, cpu = time.perf_counter(), time.process_time()
    pictures = run(paths, threads)
    elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
    # A fast wrong answer is no answer.
    if any(p is None or not numpy.array_equal(p, e) for p, e in zip(pictures, expected)):
        raise SystemExit(f"{run.__name__}: the pictures differ from the first sequence")
    return elapsed, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default="rawmill", help="the rawmill tool, to make samples")
    parser.add_argument("--size", default="3152x2068")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=1, help="library threads per picture")
    args = parser.parse_args()
    cores = len(os.sched_getaffinity(0))

    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for scene in SCENES:
            path = os.path.join(folder, f"{scene}.raw")
            subprocess.run([args.tool, "sample", path, "--scene", scene, "--size", args.size],
                           check=True)
            paths.append(path)
        # Once each, so that neither form pays for the first page faults and file reads.
        expected = one_after_another(paths, args.threads)
        sequence, parallel = [], []
        for _ in range(args.rounds):
            sequence.append(timed(one_after_another, paths, args.threads, expected))
            parallel.append(timed(in_four_threads, paths, args.threads, expected))

    if len(os.sched_getaffinity(0)) != cores:
        raise SystemExit("the process was moved to other cores while it ran; run it again")
    s, p = (statistics.median(wall for wall, _ in runs) for runs in (sequence, parallel))
    s_cpu, p_cpu = (statistics.median(cpu for _, cpu in runs) for runs in (sequence, parallel))
    print(f"{len(SCENES)} pictures of {args.size}, {args.threads} library thread(s) each, "
          f"{cores} core(s), median of {args.rounds} rounds")
    # CPU seconds show what the threads cost beyond the sequence, whatever else the cores run.
    print(f"one after another: {s:.3f} s wall, {s_cpu:.3f} s CPU")
    print(f"four threads:      {p:.3f} s wall, {p_cpu:.3f} s CPU")
    print(f"speed-up:          {s / p:.2f}x")


if __name__ == "__main__":
    main()
