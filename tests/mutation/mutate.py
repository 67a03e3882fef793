#!/usr/bin/env python3
"""The mutation check: does the test suite catch the faults a developer would plausibly make?

Every fault in faults.txt (next to this script) is an exact text replacement in one library file.
The script builds the test binary once in a scratch copy of the source tree (never the working
tree; incremental from run to run), and then, for each fault, in a worker's own copy of the
sources: applies the fault, compiles only the translation units that include the faulty file
(ninja's own record of each object's headers says which), with the scratch build's exact
commands, relinks the test binary from the scratch build's objects with those few replaced, runs
it, and puts the file back. The scratch build itself is never touched, so nothing is rebuilt to
undo a fault. --jobs workers take faults side by side, the costliest (most translation units)
first, and share --jobs slots for compiling, linking and running, so that one fault in a header
that many files include may use every slot left idle. A fault is caught when the tests fail (or
hang past the time limit). The script prints a verdict per fault and exits non-zero when

- a fault survives and the list does not mark it equivalent (with the reason no test can tell),
- a fault marked equivalent is caught after all (the mark is wrong),
- a fault does not build (it is not a plausible fault), or
- a fault's text no longer matches the code exactly once (the list is out of step with the code:
  re-sync the entry named in the message).

Usage: tests/mutation/mutate.py [--build-dir DIR] [--jobs N] [--only NAME ...] [--list]
"""

import argparse
import concurrent.futures
import os
import shlex
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# What the test binary is built from; the scratch tree holds copies of these only.
TREE = ["CMakeLists.txt", "cmake", "protocols", "memorymodel", "tests", "fuzz",
        "examples/serve"]  # the fuzz replays build serve's head reader from its source
TEST_TIMEOUT = 20  # the suite takes about two seconds in this build: a fault that hangs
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


def run(command, timeout, slots=None, **kwargs):
    if slots is not None:
        with slots:
            return run(command, timeout, **kwargs)
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, **kwargs)
        return done.returncode, done.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        output = expired.stdout.decode(errors="replace") if expired.stdout else ""
        return None, output


class Plan:
    """What the scratch build knows of itself: each object's compile command and the files it
    depends on, the archives of the test binary and their objects, and the link command."""

    def __init__(self, binary_dir, target):
        self.binary_dir = binary_dir
        self.target = target
        self.commands = {}  # output -> the words of its command, read once
        self.link = self.command(target)
        inputs = [token for token in self.link if token.endswith((".o", ".a"))]
        self.archives = {}  # archive -> its objects
        objects = [token for token in inputs if token.endswith(".o")]
        for archive in (token for token in inputs if token.endswith(".a")):
            if not os.path.isfile(os.path.join(binary_dir, archive)) or os.path.isabs(archive):
                continue  # a library of the system: never rebuilt
            members = self.archive_inputs(archive)
            self.archives[archive] = members
            objects += members
        self.objects = set(objects)
        self.archive_of = {o: a for a, members in self.archives.items() for o in members}
        self.users = {}  # a source or header (absolute) -> the objects that depend on it
        self.read_deps()

    def ninja(self, *arguments):
        done = subprocess.run(["ninja", "-C", self.binary_dir, *arguments], check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return done.stdout.decode(errors="replace")

    def command(self, output):
        """The one command that makes output, split into words (a chain of && in a list)."""
        if output not in self.commands:
            last = self.ninja("-t", "commands", "-s", output).strip().splitlines()[-1]
            self.commands[output] = shlex.split(last)
        return list(self.commands[output])

    def archive_inputs(self, archive):
        lines = self.ninja("-t", "query", archive).splitlines()
        members, reading = [], False
        for line in lines:
            if line.strip().startswith("input:"):
                reading = True
            elif line.strip().startswith("outputs:"):
                reading = False
            elif reading and line.startswith("    ") and line.strip().endswith(".o"):
                members.append(line.strip())
        return members

    def read_deps(self):
        current = None
        for line in self.ninja("-t", "deps").splitlines():
            if line and not line.startswith(" "):
                current = line.split(":", 1)[0]
                if current not in self.objects:
                    current = None
            elif current and line.strip():
                path = os.path.normpath(os.path.join(self.binary_dir, line.strip()))
                self.users.setdefault(path, set()).add(current)

    def objects_using(self, path):
        return sorted(self.users.get(os.path.normpath(path), ()))


def chains(words):
    """The commands of a ': && a && b && :' chain, each a list of words."""
    commands, current = [], []
    for word in words + ["&&"]:
        if word == "&&":
            if current and current != [":"]:
                commands.append(current)
            current = []
        else:
            current.append(word)
    return commands


class Worker:
    """A copy of the scratch sources, and a folder for the objects, archives and test binary of
    the fault at hand."""

    def __init__(self, number, options, scratch, plan, slots):
        self.root = os.path.join(options.build_dir, f"worker{number}")
        self.src = os.path.join(self.root, "src")
        self.out = os.path.join(self.root, "out")
        self.scratch = scratch
        self.plan = plan
        self.slots = slots
        self.jobs = options.jobs
        if os.path.isdir(self.src):
            shutil.rmtree(self.src)
        shutil.copytree(scratch, self.src, symlinks=True)

    def here(self, output):
        return os.path.join(self.out, output)

    def translate(self, words, mapping):
        out = []
        for word in words:
            if word in mapping:
                out.append(mapping[word])
            elif self.scratch + os.sep in word and not word.startswith("-D"):
                # Paths into the sources (the file compiled, include folders); macros stay as
                # they are, or the precompiled header would no longer match.
                out.append(word.replace(self.scratch + os.sep, self.src + os.sep))
            else:
                out.append(word)
        return out

    def run(self, words, timeout):
        with self.slots:
            return run(words, timeout, cwd=self.plan.binary_dir)

    def build(self, objects):
        """Compiles objects from this worker's sources and links the test binary with them.
        Returns (binary, None) or (None, what failed)."""
        plan = self.plan
        mapping = {o: self.here(o) for o in objects}
        for o in objects:
            os.makedirs(os.path.dirname(self.here(o)), exist_ok=True)
            mapping[o + ".d"] = self.here(o) + ".d"

        def compile_one(o):
            return self.run(self.translate(plan.command(o), mapping), BUILD_TIMEOUT)

        width = max(1, min(self.jobs, len(objects)))
        with concurrent.futures.ThreadPoolExecutor(width) as pool:
            for code, output in pool.map(compile_one, objects):
                if code != 0:
                    return None, output[-1500:]
        for archive in sorted({plan.archive_of[o] for o in objects if o in plan.archive_of}):
            mapping[archive] = self.here(archive)
            os.makedirs(os.path.dirname(self.here(archive)), exist_ok=True)
            for words in chains(self.translate(plan.command(archive), mapping)):
                code, output = self.run(words, BUILD_TIMEOUT)
                if code != 0:
                    return None, output[-1500:]
        binary = self.here(plan.target)
        mapping[plan.target] = binary
        os.makedirs(os.path.dirname(binary), exist_ok=True)
        for words in chains(self.translate(plan.link, mapping)):
            code, output = self.run(words, BUILD_TIMEOUT)
            if code != 0:
                return None, output[-1500:]
        return binary, None


def judge(fault, worker, base_binary, env):
    """Applies fault in worker's sources, builds, runs the tests, restores; the verdict and how."""
    path = os.path.join(worker.src, fault.file)
    with open(path, encoding="utf-8") as stream:
        original = stream.read()
    try:
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(original.replace(fault.find, fault.put, 1))
        objects = worker.plan.objects_using(os.path.join(worker.scratch, fault.file))
        binary, failure = worker.build(objects) if objects else (base_binary, None)
    finally:
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(original)
    if failure is not None:
        return "DOES NOT BUILD", failure, len(objects)
    # The first failing test is enough to catch a fault: the rest of the suite is not run.
    code, output = run([binary, "--gtest_brief=1", "--gtest_fail_fast"], TEST_TIMEOUT,
                       slots=worker.slots, env=env)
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
    if not objects:
        how = (how + "; " if how else "") + "no object of the test binary includes the file"
    return verdict, how, len(objects)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "mutation"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", nargs="*", help="run only the faults of these names")
    parser.add_argument("--list", action="store_true", help="check the list only, build nothing")
    options = parser.parse_args()
    options.jobs = max(1, options.jobs)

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
    base_binary = os.path.join(binary_dir, "tests", "hdip_tests")
    env = dict(os.environ, GTEST_COLOR="no")

    code, output = run(build, BUILD_TIMEOUT)
    if code == 0:
        code, output = run([base_binary, "--gtest_brief=1"], TEST_TIMEOUT, env=env)
    if code != 0:
        print(output[-4000:])
        print("the unmodified suite does not pass in the scratch build")
        return 3
    plan = Plan(binary_dir, os.path.join("tests", "hdip_tests"))
    slots = threading.BoundedSemaphore(options.jobs)
    workers = [Worker(n, options, scratch, plan, slots) for n in range(options.jobs)]
    print(f"unmodified suite passes ({time.monotonic() - started:.0f}s to build and run); "
          f"{len(workers)} workers\n", flush=True)

    # The costliest first, so that the long ones do not come last and leave slots idle.
    cost = {f.name: len(plan.objects_using(os.path.join(scratch, f.file))) for f in faults}
    queue = sorted(faults, key=lambda f: (-cost[f.name], f.file, f.line))
    verdicts = {"caught": 0, "equivalent": 0, "SURVIVED": 0, "WRONGLY MARKED": 0,
                "DOES NOT BUILD": 0}
    lock = threading.Lock()
    free = list(workers)

    def task(fault):
        with lock:
            worker = free.pop()
        began = time.monotonic()
        try:
            verdict, how, objects = judge(fault, worker, base_binary, env)
        finally:
            with lock:
                free.append(worker)
        with lock:
            verdicts[verdict] += 1
            print(f"{verdict:<14} {fault.name:<34} {fault.file}  ({time.monotonic() - began:.0f}s, "
                  f"{objects} objects) {how}", flush=True)

    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        for done in [pool.submit(task, fault) for fault in queue]:
            done.result()

    summary = ", ".join(f"{count} {name.lower()}" for name, count in verdicts.items() if count)
    print(f"\n{len(faults)} faults: {summary}; {time.monotonic() - started:.0f}s in all")
    bad = verdicts["SURVIVED"] + verdicts["WRONGLY MARKED"] + verdicts["DOES NOT BUILD"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
