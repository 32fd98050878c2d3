#!/usr/bin/env python3
"""Runs the output commands of korvan-cli over a folder of movies and tabulates what each took.

    python3 bench/output_limits.py CLI MOVIES_DIR [--timeout S] [--memory MB] [--only NAME...]

For every movie (copied into a scratch folder first, since exports go beside the movie) and each of
render to SVG, render to PNG, PNG at --scale 8, export with SVG shapes and frames, and the frame export,
it prints wall time, peak memory (maximum resident set), bytes written and the exit status, as a
Markdown table. A run past the timeout or the memory limit is stopped and shown as killed.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

COMMANDS = [
    ("svg", ["render", "{m}", "{o}/out.svg"]),
    ("png", ["render", "{m}", "{o}/out.png"]),
    ("png x8", ["render", "{m}", "{o}/out.png", "--scale", "8"]),
    ("export", ["export", "{m}", "--shape", "svg", "--frame", "svg", "--image", "png", "--text", "txt"]),
    ("frames", ["export", "{m}", "--kind", "frame", "--frame", "svg"]),
]


def folder_bytes(path):
    total = 0
    for root, _, files in os.walk(path):
        for f in files:
            try:
                total += os.lstat(os.path.join(root, f)).st_size
            except OSError:
                pass
    return total


def run(cli, movie, args, timeout, memory_mb):
    work = tempfile.mkdtemp(prefix="korvan-limits-")
    try:
        local = os.path.join(work, os.path.basename(movie))
        shutil.copyfile(movie, local)
        out = os.path.join(work, "out")
        os.mkdir(out)
        argv = [cli] + [a.format(m=local, o=out) for a in args]
        before = folder_bytes(work)

        def limit():
            if memory_mb:
                cap = memory_mb << 20
                resource.setrlimit(resource.RLIMIT_AS, (cap, cap))

        start = time.monotonic()
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=limit)
        killed = False
        try:
            _, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
            killed = True
        wall = time.monotonic() - start
        written = folder_bytes(work) - before
        return wall, killed, proc.returncode, written, err.decode("utf-8", "replace")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("movies")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--memory", type=int, default=0, help="address-space limit in MB (0: none)")
    ap.add_argument("--only", nargs="*")
    opts = ap.parse_args()
    movies = sorted(f for f in os.listdir(opts.movies) if f.endswith(".swf"))
    if opts.only:
        movies = [m for m in movies if any(o in m for o in opts.only)]
    print("| movie | " + " | ".join(c[0] for c in COMMANDS) + " |")
    print("|---|" + "---|" * len(COMMANDS))
    for name in movies:
        cells = []
        for _, args in COMMANDS:
            # Each command runs under a helper process of its own, whose children's peak memory is the command's.
            helper = [sys.executable, __file__, "--one", opts.cli, os.path.join(opts.movies, name),
                      str(opts.timeout), str(opts.memory)] + args
            res = subprocess.run(helper, capture_output=True, text=True)
            cells.append(res.stdout.strip() or "error: " + res.stderr.strip()[-80:])
        print(f"| {name} | " + " | ".join(cells) + " |", flush=True)


def one():
    cli, movie, timeout, memory = sys.argv[2], sys.argv[3], float(sys.argv[4]), int(sys.argv[5])
    args = sys.argv[6:]
    wall, killed, rc, written, err = run(cli, movie, args, timeout, memory)
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    state = "killed" if killed else (f"exit {rc}" if rc else "ok")
    if rc is not None and rc < 0 and not killed:
        state = f"signal {-rc}"
    print(f"{wall:.1f} s, {peak_mb:.0f} MB, {written / 1e6:.1f} MB, {state}")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--one":
        one()
    else:
        main()
