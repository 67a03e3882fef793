#!/usr/bin/env python3
"""The mutation check: does the test suite catch the faults a developer would plausibly make?

Every fault in faults.txt (next to this script) is an exact text replacement in one library file.
For each fault, one at a time, the script applies it to a scratch copy of the source tree (never
to the working tree), rebuilds the test binary incrementally in one configured scratch build,
runs it, and puts the file back. A fault is caught when the tests fail (or hang past the time
limit). The script prints a verdict per fault and exits non-zero when

- a fault survives and the list does not mark it equivalent (with the reason no test can tell),
- a fault marked equivalent is caught after all (the mark is wrong),
- a fault does not build (it is not a plausible fault), or
- a fault's text no longer matches the code exactly once (the list is out of step with the code:
  re-sync the entry named in the message).

Usage: tests/mutation/mutate.py [--build-dir DIR] [--jobs N] [--only NAME ...] [--list]
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# What the test binary is built from; the scratch tree holds copies of these only.
TREE = ["CMakeLists.txt", "cmake", "protocols", "memorymodel", "tests", "fuzz"]
TEST_TIMEOUT = 20  # the suite takes well under a second in this build: a fault that hangs
BUILD_TIMEOUT = 600


class Fault:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.file = None
        self.find = None
        self.put = None
        self.equivalent = None


def unescape(text):
    return text.replace("\\n", "\n").replace("\\t", "\t")


def parse(path):
    faults = []
    errors = []
    current = None
    with open(path, encoding="utf-8") as stream:
        for number, raw in enumerate(stream, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, _, value = line.partition(" ")
            value = value.lstrip()
            if key == "fault":
                current = Fault(value.strip(), number)
                faults.append(current)
            elif current is None:
                errors.append(f"faults.txt:{number}: '{key}' before any 'fault' line")
            elif key == "file":
                current.file = value.strip()
            elif key == "find":
                current.find = unescape(value)
            elif key == "put":
                current.put = unescape(value)
            elif key == "equivalent":
                current.equivalent = value.strip()
            else:
                errors.append(f"faults.txt:{number}: unknown key '{key}'")
    names = set()
    for fault in faults:
        where = f"faults.txt:{fault.line}: fault '{fault.name}'"
        if fault.name in names:
            errors.append(f"{where}: the name is used twice")
        names.add(fault.name)
        if not fault.file or fault.find is None or fault.put is None:
            errors.append(f"{where}: needs 'file', 'find' and 'put'")
        elif fault.find == fault.put:
            errors.append(f"{where}: 'put' is the same text as 'find'")
    return faults, errors


def stale_entries(faults):
    """Entries whose text does not occur exactly once in the working tree's file."""
    messages = []
    for fault in faults:
        path = os.path.join(ROOT, fault.file)
        if not os.path.isfile(path):
            messages.append(f"STALE fault '{fault.name}' (faults.txt:{fault.line}): "
                            f"file {fault.file} does not exist")
            continue
        with open(path, encoding="utf-8") as stream:
            count = stream.read().count(fault.find)
        if count != 1:
            found = "is not found" if count == 0 else f"occurs {count} times"
            messages.append(f"STALE fault '{fault.name}' (faults.txt:{fault.line}): in {fault.file} "
                            f"the text {fault.find!r} {found}")
    return messages


def sync_tree(scratch):
    """Copies the working tree's build inputs into scratch, touching only files that differ, so
    that the scratch build stays incremental from run to run."""
    wanted = set()
    for top in TREE:
        source = os.path.join(ROOT, top)
        if os.path.isfile(source):
            pairs = [(source, os.path.join(scratch, top))]
        else:
            pairs = []
            for folder, dirs, files in os.walk(source):
                dirs[:] = [d for d in dirs if d not in ("build", "corpus", "__pycache__")]
                for name in files:
                    path = os.path.join(folder, name)
                    pairs.append((path, os.path.join(scratch, os.path.relpath(path, ROOT))))
        for source_path, target in pairs:
            wanted.add(target)
            with open(source_path, "rb") as stream:
                content = stream.read()
            if os.path.isfile(target):
                with open(target, "rb") as stream:
                    if stream.read() == content:
                        continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as stream:
                stream.write(content)
    for folder, _, files in os.walk(scratch):
        for name in files:
            path = os.path.join(folder, name)
            if path not in wanted:
                os.remove(path)


def failed_tests(output):
    """The failed tests of a gtest run, named briefly (a parameterised test by suite and case)."""
    names = []
    for line in output.splitlines():
        if not line.startswith("[  FAILED  ]"):
            continue
        name = line.split("]", 1)[1].strip().split(" ")[0].rstrip(",")
        if "." not in name or name in names:
            continue
        parts = name.split("/")
        names.append(parts[1].split(".")[0] + "/" + parts[2] if len(parts) == 3 else name)
    return names


def last_line(output):
    lines = [line for line in output.splitlines() if line.strip()]
    return lines[-1][:160] if lines else "(no output)"


def run(command, timeout, **kwargs):
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, **kwargs)
        return done.returncode, done.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        output = expired.stdout.decode(errors="replace") if expired.stdout else ""
        return None, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "mutation"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", nargs="*", help="run only the faults of these names")
    parser.add_argument("--list", action="store_true", help="check the list only, build nothing")
    options = parser.parse_args()

    faults, errors = parse(os.path.join(HERE, "faults.txt"))
    errors += stale_entries(faults)
    if errors:
        print("\n".join(errors))
        print(f"\nfaults.txt is out of step with the code ({len(errors)} entries above); "
              "re-sync each named entry with its file.")
        return 2
    print(f"{len(faults)} faults in {len({f.file for f in faults})} files; every entry matches "
          "the code.")
    if options.list:
        return 0
    if options.only:
        faults = [f for f in faults if f.name in options.only]
    # Faults in headers that the tests include rebuild nearly everything, and so does putting such
    # a header back: run them last and back to back, so that one rebuild does both.
    faults.sort(key=lambda f: f.file.endswith(".h") and not f.file.startswith("protocols/internal/"))

    started = time.monotonic()
    scratch = os.path.join(options.build_dir, "src")
    binary_dir = os.path.join(options.build_dir, "build")
    os.makedirs(scratch, exist_ok=True)
    sync_tree(scratch)
    if not os.path.isfile(os.path.join(binary_dir, "build.ninja")):
        code, output = run(["cmake", "-S", scratch, "-B", binary_dir, "-G", "Ninja",
                            "-DCMAKE_BUILD_TYPE=", "-DCMAKE_CXX_FLAGS=-O1",
                            "-DHDIP_BUILD_BENCHMARKS=OFF", "-DHDIP_BUILD_EXAMPLES=OFF",
                            "-DHDIP_BUILD_REGISTRY_MODEL=OFF",
                            "-DHDIP_TESTS_PCH=ON"], BUILD_TIMEOUT)
        if code != 0:
            print(output)
            print("the scratch build could not be configured")
            return 3
    build = ["cmake", "--build", binary_dir, "--target", "hdip_tests", "-j", str(options.jobs)]
    tests = [os.path.join(binary_dir, "tests", "hdip_tests"), "--gtest_brief=1"]
    env = dict(os.environ, GTEST_COLOR="no")

    code, output = run(build, BUILD_TIMEOUT)
    if code == 0:
        code, output = run(tests, TEST_TIMEOUT, env=env)
    if code != 0:
        print(output[-4000:])
        print("the unmodified suite does not pass in the scratch build")
        return 3
    print(f"unmodified suite passes ({time.monotonic() - started:.0f}s to build and run)\n")

    verdicts = {"caught": 0, "equivalent": 0, "SURVIVED": 0, "WRONGLY MARKED": 0,
                "DOES NOT BUILD": 0}
    for fault in faults:
        began = time.monotonic()
        path = os.path.join(scratch, fault.file)
        with open(path, encoding="utf-8") as stream:
            original = stream.read()
        try:
            with open(path, "w", encoding="utf-8") as stream:
                stream.write(original.replace(fault.find, fault.put, 1))
            code, output = run(build, BUILD_TIMEOUT)
            if code != 0:
                verdict, how = "DOES NOT BUILD", output[-1500:]
            else:
                code, output = run(tests, TEST_TIMEOUT, env=env)
                caught = code != 0
                how = "timed out" if code is None else ""
                if fault.equivalent:
                    verdict = "WRONGLY MARKED" if caught else "equivalent"
                    how = how or (f"marked equivalent: {fault.equivalent}" if not caught
                                  else "marked equivalent, yet the tests fail")
                else:
                    verdict = "caught" if caught else "SURVIVED"
                if caught and not how and code < 0:
                    how = f"the test binary died of signal {-code}"
                elif caught and not how:
                    failed = failed_tests(output)
                    how = ("by " + ", ".join(failed[:2]) + (" ..." if len(failed) > 2 else "")
                           if failed else "the test binary failed: " + last_line(output))
        finally:
            with open(path, "w", encoding="utf-8") as stream:
                stream.write(original)
        verdicts[verdict] += 1
        print(f"{verdict:<14} {fault.name:<34} {fault.file}  ({time.monotonic() - began:.0f}s) "
              f"{how}", flush=True)

    # Leave the scratch build matching the working tree for the next run.
    run(build, BUILD_TIMEOUT)
    summary = ", ".join(f"{count} {name.lower()}" for name, count in verdicts.items() if count)
    print(f"\n{len(faults)} faults: {summary}; {time.monotonic() - started:.0f}s in all")
    bad = verdicts["SURVIVED"] + verdicts["WRONGLY MARKED"] + verdicts["DOES NOT BUILD"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
