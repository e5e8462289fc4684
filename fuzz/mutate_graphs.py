#!/usr/bin/env python3
"""Mutation hunt: single numbers of real .graph files changed, each variant run several
times through a sanitizer build of the batch program (runs are not seeded), or through
the resume program, which opens it as Open Graph does and resumes its worker at the
saved step.

  fuzz/mutate_graphs.py PROGRAM VARIANTS RUNS GRAPH...

PROGRAM is vellumtrace_batch or resume_graph (told apart by its name). Real files come
from `make_graph_seeds FOLDER examples/*.png` (built with the programs): the batch
extraction's <stem>_extracted.graph and _optimised.graph, and the window's files saved at
each step, <stem>_step<k>.graph, which the batch program refuses before step 10.

HUNT_KINDS limits the numbers changed (a comma list). In the header: stem (the stored image
stem replaced by one that is no plain file name, or by a plain one). In the layer graphs:
link, coordinate, float, count, size, parameter (fragment sample parameters). In the worker
block: region (region parameters), step (the stored step: all three copies set to one step,
or one copy changed alone), box (layer box,
offsets, margin), table (per-label table entries), label (label values in the labels image
and label-pair keys), image (other window image values and matrix sizes), pixel (pixels of
sets, maps and peaks), ring (growth rings and their count), node (node and edge ids),
optimiser (the optimiser's values). In both: weight (fragment sample weights and the
layers' sample weights). Whole blocks: shorten and lengthen (a per-label or node table loses
its last entry or repeats it), noimage (a window image left empty). A number with a range
that the reader checks (parameters 0 to 1, weights, dt, lambda, temperatures, mu, the
iteration count and counter, the region parameters, region depths and sizes, labels, growth
rings, node ids) is set
half of the time to a value at or just beyond an edge of that range (PARAMETER_EDGES and the
like below, k = nb_it + 1, label = the number of labels); otherwise a float is set to one of
FLOAT_VALUES and an integer moved by one (a worker-block integer set to one of INT_VALUES
half of the time). Without HUNT_KINDS the batch hunt changes the layer-graph kinds (with
weight) and the image size, and the resume hunt every kind. Each variant picks a kind
first, then one of its numbers. HUNT_SEED (31) picks them; HUNT_JOBS (4) runs that many at
once; HUNT_SLICES (3) bounds the resumed optimiser slices.

Both programs open the sketch the file names relative to their working folder: a stored
path relative to the repository root is made in the work folder, a link to the
repository's file. Every variant must end refused (exit status 2 with a message naming the
file) or as a normal run (0); a signal, another status or a sanitizer report is a find, kept in
fuzz/findings/. The hunt prints the commonest refusals, then the variants' ends by kind
(values at a range edge counted apart) and in all. Run from the repository root (config/
is copied into each work folder)."""

import concurrent.futures
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

FLOAT_VALUES = [1778812.6, float("-inf"), float("inf"), 1e-38, float("nan"), -1778812.6, 0.0]
# Values a worker-block integer is set to half of the time (else moved by one).
INT_VALUES = [-7, -1, 0, 100000, 2**31 - 1, -2**31]
# Values at and just beyond the edges of the ranges that the reader checks, one of which a
# number with a range is set to half of the time. A single-precision number stores them
# rounded (dt 0.99999999 as 1, 1e-300 as 0) and leaves out those beyond its range.
PARAMETER_EDGES = [5.7e47, 1e10, 1e30, -1e30, 40, 1.5, -1e-12, 1 + 1e-15, 0.0, 1.0]  # 0 to 1
WEIGHT_EDGES = [-1, -1e-30, 0.0, 1.0, 2]  # fragments: 0 or more; layers: 0 to 1
OPTIMISER_EDGES = {
    "nb_it": [-5, -1, 0, 1],
    "Ti": [-1, 0.0, 1e-45, 1e30],  # above 0
    "T": [-1, 0.0, -1e-45, 1e-45],  # 0 or more
    "dt": [1, 0.99999999, 5, 1e-300, 0.0, 1e-45, 0.99999994, -0.5],  # above 0, below 1 as a float
    "lambda": [1e30, -0.25, 1.5, 1.0, 0.0, -1e-30],  # 0 to 1
    "mu": [-0.01, 0.0, -1e-30, 1e30, 3e38],  # 0 or more
    "print_interval": [0, -1],
}
LAYER_GRAPH_KINDS = {"link", "coordinate", "float", "count", "size", "parameter", "weight"}
WORKER_KINDS = {"region", "box", "table", "label", "image", "pixel", "ring", "weight", "node", "optimiser"}
BLOCK_KINDS = {"shorten", "lengthen", "noimage", "step", "stem"}
MATRIX_SAMPLES = 64  # elements of a window image that may be changed
# The region parameters' ranges: least depth and neck margin 0 to 16484 (the largest
# window's side), least size 0 to 16484 squared, neck ratio 0 to 1.
REGION_EDGES = [
    [0, -1, 16484, 16485, -3],
    [0, -1, 271722256, 271722257, -40],
    [0.0, 1.0, -1e-7, 1.0000001, 1.5],
    [0, -1, 16484, 16485, -2**31, 1073741827],
]
# Stems no run stores (and a plain one, which is read).
STEMS = [b"..", b".", b"", b"../escaped", b"a/../../x", b"a\\b", b"a\0b", b"plain"]


class reader:
    """Walks the layer-graph records and notes where each number lies: fields (kind,
    position, format, edges), edges being the values at the edges of the number's range
    (empty when it has none, a function of the layer's window until its box is read)."""

    def __init__(self, data):
        self.data, self.pos, self.fields = data, 0, []

    def take(self, fmt, *kinds):
        """Reads a number, noted under each kind given: a name, or (name, edges)."""
        size = struct.calcsize(fmt)
        value = struct.unpack_from(fmt, self.data, self.pos)[0]
        for kind in kinds:
            name, edges = (kind, []) if isinstance(kind, str) else kind
            self.fields.append((name, self.pos, fmt, edges))
        self.pos += size
        return value

    def vector(self, fmt, *kinds):
        for _ in range(self.take("<Q", "count")):
            for f in fmt:
                self.take("<" + f, *kinds)

    def string(self):
        length = self.take("<Q")
        self.pos += length

    def layer_graph(self):
        counts = [self.take("<Q", "count") for _ in range(8)]
        self.take("<i", "size")
        self.take("<i", "size")
        links = lambda n=1: self.vector("i" * n, "link")
        for _ in range(counts[0]):  # fragments
            self.vector("ff", "coordinate")
            self.vector("d", "float", ("parameter", PARAMETER_EDGES))
            self.vector("f", "float", ("weight", WEIGHT_EDGES))
            self.vector("dd", "coordinate")
            links(), links(), links()
            self.take("<f", "float")
            self.take("<f", "float")
        for _ in range(counts[1]):  # junctions
            links(2), links(), links(), links(), links()
        for _ in range(counts[2]):  # edges
            links(), links(), links(), links()
            self.take("<i", "link")
        for _ in range(counts[3]):  # nodes
            links(), links(), links()
        for _ in range(counts[4]):  # regions
            links(), links(2)
            self.take("<i")
            links()
        for _ in range(counts[5]):  # connections
            links(), links(), links()
        for _ in range(counts[6]):  # curves
            links(), links(), links()
            self.take("<Q", "count")
            self.take("<d", "float")
            self.take("<i")

    def file(self):
        self.string()
        self.fields.append(("stem", self.pos, "string", []))
        self.string()
        for _ in range(self.take("<Q", "count")):
            self.layer_graph()
        for _ in range(2):
            self.take("<i", "size")  # image rows, cols
        self.worker_block()
        return self.fields

    # The worker block after the image size: numbers are noted under the worker kinds,
    # tables and window images also as whole blocks (see BLOCK_KINDS).

    def table(self, fmt, kind, whole=True):
        """A value vector: its count, its entries; noted whole for shorten and lengthen.
        Returns the count."""
        at = self.pos
        n = self.take("<Q")
        size = struct.calcsize("<" + fmt)
        if whole:
            self.fields.append(("vector", at, ("vector", size), []))
        for _ in range(n):
            for f in fmt:
                self.take("<" + f, kind)
        return n

    def matrix(self, fmt, kind):
        """rows, cols, data; some evenly spread elements noted, the whole for noimage."""
        at = self.pos
        rows = self.take("<i", "image")
        cols = self.take("<i", "image")
        size = struct.calcsize("<" + fmt)
        count = rows * cols if rows > 0 and cols > 0 else 0
        if count:
            self.fields.append(("noimage", at, ("matrix", size), []))
            step = max(1, count // MATRIX_SAMPLES)
            name, edges = (kind, []) if isinstance(kind, str) else kind
            for i in range(0, count, step):
                self.fields.append((name, self.pos + i * size, "<" + fmt, edges))
        self.pos += count * size

    def pixels(self):
        for _ in range(self.take("<Q")):
            self.take("<i", "pixel")
            self.take("<i", "pixel")

    def pixel_map(self, fmt, kind):
        for _ in range(self.take("<Q")):
            self.take("<i", "pixel")
            self.take("<i", "pixel")
            self.take("<" + fmt, kind)

    def int_set(self, kind):
        for _ in range(self.take("<Q")):
            self.take("<i", kind)

    def layer(self):
        first = len(self.fields)
        # Edges that need the layer's window (width + 2 margin by height + 2 margin), known
        # once its box is read: region depths up to its larger side, sizes and the growth
        # ring count up to its pixel count.
        depth = lambda cols, rows: [max(cols, rows), max(cols, rows) + 1, -1, 0]
        size = lambda cols, rows: [cols * rows, cols * rows + 1, -1, 0]
        self.table("i", ("table", depth))  # largest ink distances
        self.table("i", ("table", size))  # pixel counts
        labels = self.table("ii", "pixel")  # peaks, one per label
        self.table("fff", "float")  # colours
        self.table("b", "table")  # discarded flags
        self.matrix("i", "image")  # ink distance
        self.matrix("i", "image")  # stroke depth
        self.matrix("i", "image")  # graph distance
        self.matrix("i", ("label", [labels, labels - 1, -1, 0]))  # labels
        self.matrix("b", "image")  # region mask
        rings = self.take("<i", ("ring", size))  # growth ring count
        box = [self.take("<i", "box") for _ in range(7)]  # min x, min y, width, height, offset y, offset x, margin
        for _ in range(3):
            self.pixels()  # neck, ink, traced pixels
        self.pixel_map("i", ("ring", [rings, rings - 1, -1, 0]))  # growth rings
        self.pixel_map("f", ("weight", WEIGHT_EDGES))  # sample weights
        nodes = self.table("ff", "coordinate")  # node centroids
        self.table("ii", "pixel")  # node pixels
        self.table("fff", "float")  # node colours
        self.pixels()  # junction pixels
        self.pixels()  # edge pixels
        self.pixel_map("i", ("node", [nodes, nodes - 1, -1, 0]))  # node of pixel
        self.pixel_map("i", "node")  # edge of pixel
        for _ in range(2):  # edge and junction pixels by label pair
            for _ in range(self.take("<Q")):
                self.take("<i", ("label", [labels, -1]))
                self.take("<i", ("label", [labels, -1]))
                self.pixels()
        cols, rows = box[2] + 2 * box[6], box[3] + 2 * box[6]
        for i in range(first, len(self.fields)):
            kind, pos, fmt, edges = self.fields[i]
            if callable(edges):
                self.fields[i] = (kind, pos, fmt, edges(cols, rows))
        for _ in range(2):  # nodes of edge, edges of node
            for _ in range(self.take("<Q")):
                self.take("<i", "node")
                self.int_set("node")
        for _ in range(self.take("<Q")):  # edges of label pair
            self.take("<i", ("label", [labels, -1]))
            self.take("<i", ("label", [labels, -1]))
            self.int_set("node")

    def worker_block(self):
        for f, edges in zip(("i", "i", "f", "i"), REGION_EDGES):
            self.take("<" + f, ("region", edges))
        self.fields.append(("step", self.pos, "steps", []))
        self.pos += 12
        self.take("<i")  # flags
        self.matrix("i", "image")
        self.matrix("i", "image")
        for _ in range(self.take("<Q")):
            self.layer()
        self.take("<d", "optimiser")  # progress scale
        self.take("<f", "optimiser")  # energy
        self.pos += 32
        nb_it = self.take("<i", ("optimiser", OPTIMISER_EDGES["nb_it"]))
        for name in ("Ti", "T", "dt", "lambda", "mu"):
            self.take("<f", ("optimiser", OPTIMISER_EDGES[name]))
        self.take("<i", ("optimiser", OPTIMISER_EDGES["print_interval"]))
        self.take("<i", ("optimiser", [nb_it + 1, nb_it, -1, 0]))  # k
        self.string()
        self.table("i", "optimiser", whole=False)
        for _ in range(8):
            self.take("<i", "optimiser")
        for _ in range(2):
            self.take("<d", "optimiser")


def mutate_block(data, kind, pos, fmt, rng):
    """Shortens or lengthens a table by its last entry, empties a window image, or stores
    another step."""
    out = bytearray(data)
    if kind == "stem":
        length = struct.unpack_from("<Q", data, pos)[0]
        stem = rng.choice(STEMS)
        return (data[:pos] + struct.pack("<Q", len(stem)) + stem + data[pos + 8 + length:],
                "stem at %d = %r" % (pos, stem))
    if kind == "step":
        saved = struct.unpack_from("<i", data, pos)[0]
        if rng.random() < 0.5:
            step = rng.randrange(16)
            struct.pack_into("<iii", out, pos, step, step, step)
            return bytes(out), "step at %d = %d" % (pos, step)
        copy = rng.randrange(3)
        value = rng.choice([-5, -1, 0, 2**31 - 1, saved - 1, saved + 1, rng.randrange(16)])
        struct.pack_into("<i", out, pos + 4 * copy, value)
        return bytes(out), "step copy %d at %d = %d (saved %d)" % (copy, pos, value, saved)
    if fmt[0] == "matrix":
        rows, cols = struct.unpack_from("<ii", data, pos)
        end = pos + 8 + rows * cols * fmt[1]
        return data[:pos] + struct.pack("<ii", 0, 0) + data[end:], "%s at %d (%d x %d)" % (kind, pos, rows, cols)
    n = struct.unpack_from("<Q", data, pos)[0]
    size = fmt[1]
    last = pos + 8 + (n - 1) * size
    if kind == "shorten" and n > 0:
        struct.pack_into("<Q", out, pos, n - 1)
        return bytes(out[:last] + out[last + size:]), "shorten at %d (%d entries)" % (pos, n)
    if n == 0:
        return None, None
    struct.pack_into("<Q", out, pos, n + 1)
    end = last + size
    return bytes(out[:end] + out[last:end] + out[end:]), "lengthen at %d (%d entries)" % (pos, n)


INT_RANGES = {"<Q": (0, 2**64 - 1), "<b": (-128, 127), "<i": (-2**31, 2**31 - 1)}


def fits(fmt, value):
    """Whether `fmt` stores `value` (floats round; integers must lie in the format's range)."""
    if fmt in ("<f", "<d"):
        return fmt == "<d" or not math.isfinite(value) or abs(value) < 3.4e38
    lo, hi = INT_RANGES[fmt]
    return value == int(value) and lo <= value <= hi


def mutate(data, field, rng, kinds):
    kind, pos, fmt, edges = field
    if kind == "vector":
        kind = rng.choice([k for k in ("shorten", "lengthen") if not kinds or k in kinds])
    if kind in BLOCK_KINDS:
        return mutate_block(data, kind, pos, fmt, rng)
    out = bytearray(data)
    edges = [e for e in edges if fits(fmt, e)]
    if edges and rng.random() < 0.5:
        value = rng.choice(edges)
        struct.pack_into(fmt, out, pos, value if fmt in ("<f", "<d") else int(value))
        return bytes(out), "%s at %d = %r (edge)" % (kind, pos, struct.unpack_from(fmt, out, pos)[0])
    if kind in WORKER_KINDS and fmt in ("<i", "<b") and rng.random() < 0.5:
        value = rng.choice(INT_VALUES)
        if fmt == "<b":
            value = max(-128, min(127, value))
        struct.pack_into(fmt, out, pos, value)
        return bytes(out), "%s at %d = %d" % (kind, pos, value)
    if fmt in ("<f", "<d"):
        struct.pack_into(fmt, out, pos, rng.choice(FLOAT_VALUES))
        what = "%s at %d = %s" % (kind, pos, struct.unpack_from(fmt, out, pos)[0])
    else:
        delta = rng.choice([1, -1])
        value = struct.unpack_from(fmt, data, pos)[0] + delta
        lo, hi = INT_RANGES[fmt]
        struct.pack_into(fmt, out, pos, min(max(value, lo), hi))
        what = "%s at %d %+d" % (kind, pos, delta)
    return bytes(out), what


def command(program):
    """The program's command line on the variant in/x.graph: the batch program's one test,
    or the resume program with its slices."""
    if os.path.basename(program).startswith("resume_graph"):
        return [program, os.path.join("in", "x.graph"), os.environ.get("HUNT_SLICES", "3")]
    return [program, "3", "0.25", "0.9", "0", "1", "x.graph"]


def stored_path(data):
    length = struct.unpack_from("<Q", data)[0]
    return data[8:8 + length]


def link_sketch(folder, data):
    """Both programs open the sketch the file names relative to their working folder: a
    path relative to the repository root is made there, a link to the repository's file."""
    sketch = os.fsdecode(stored_path(data))
    if not sketch or os.path.isabs(sketch) or ".." in sketch.split("/") or not os.path.isfile(sketch):
        return
    os.makedirs(os.path.join(folder, os.path.dirname(sketch)), exist_ok=True)
    os.symlink(os.path.abspath(sketch), os.path.join(folder, sketch))


def run_variant(batch, variant, runs):
    """Runs one variant (made here: whole files are large) and returns its name, bytes and outcomes."""
    name, data = variant()
    if data is None:
        return name, data, []
    outcomes = []
    folder = tempfile.mkdtemp(prefix="mutant_")
    try:
        shutil.copytree("config", os.path.join(folder, "config"))
        with open(os.path.join(folder, "config", "default_dir_open.conf"), "w") as f:
            f.write("in\n")
        with open(os.path.join(folder, "config", "input_sketch.conf"), "w") as f:
            f.write("out\n0\n")
        os.makedirs(os.path.join(folder, "in"))
        with open(os.path.join(folder, "in", "x.graph"), "wb") as f:
            f.write(data)
        link_sketch(folder, data)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        for _ in range(runs):
            try:
                p = subprocess.run(command(batch), cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=600)
                err = p.stderr.decode(errors="replace")
                sanitizer = "Sanitizer" in err or "runtime error:" in err
                if p.returncode == 0 and not sanitizer:
                    outcomes.append(("normal", ""))
                elif p.returncode == 2 and not sanitizer and "x.graph" in err:
                    outcomes.append(("refused", next(l for l in err.splitlines() if "x.graph" in l)))
                else:
                    outcomes.append(("fault", "status %d\n%s" % (p.returncode, err[-3000:])))
            except subprocess.TimeoutExpired:
                outcomes.append(("fault", "timeout"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return name, data, outcomes


def main():
    batch, nb_variants, runs, graphs = os.path.abspath(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    kinds = [k for k in os.environ.get("HUNT_KINDS", "").split(",") if k]
    resume = os.path.basename(batch).startswith("resume_graph")
    if not kinds and not resume:
        kinds = sorted(LAYER_GRAPH_KINDS)
    rng = random.Random(int(os.environ.get("HUNT_SEED", "31")))
    fields_of = {}
    for path in set(graphs):
        with open(path, "rb") as f:
            fields = [f for f in reader(f.read()).file() if not kinds or f[0] in kinds
                      or f[0] == "vector" and {"shorten", "lengthen"} & set(kinds)]
        if not fields:
            sys.exit("%s holds no number of the kinds %s" % (path, ",".join(kinds)))
        fields_of[path] = fields

    def variant(path, seed):
        """The variant's name and bytes (None when the change does not apply)."""
        def make():
            pick = random.Random(seed)
            fields = fields_of[path]
            # A kind first: the ink pixels alone outnumber all other numbers of a layer,
            # the links all other numbers of a layer graph.
            kind = pick.choice(sorted({f[0] for f in fields}))
            fields = [f for f in fields if f[0] == kind]
            with open(path, "rb") as f:
                data, what = mutate(f.read(), pick.choice(fields), pick, kinds)
            return "%s: %s" % (os.path.basename(path), what), data
        return make

    variants = [variant(graphs[i % len(graphs)], rng.randrange(2**32)) for i in range(nb_variants)]
    os.makedirs("fuzz/findings", exist_ok=True)
    tally = {"normal": 0, "refused": 0, "fault": 0}
    variant_tally = {"normal": 0, "refused": 0, "mixed": 0, "fault": 0}
    by_kind = {}  # "kind" or "kind (edge)": variant ends as in variant_tally
    refusals = {}
    made = 0
    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("HUNT_JOBS", "4"))) as pool:
        jobs = [pool.submit(run_variant, batch, v, runs) for v in variants]
        for n, job in enumerate(concurrent.futures.as_completed(jobs)):
            name, data, outcomes = job.result()
            if data is None:
                continue
            made += 1
            ends = {k for k, _ in outcomes}
            for k, detail in outcomes:
                tally[k] += 1
                if k == "refused":
                    reason = re.sub(r"-?\b\d[\d.e+-]*|\bnan\b|-?\binf\b", "#", detail.split("x.graph: ", 1)[-1].split(";")[0])
                    refusals[reason] = refusals.get(reason, 0) + 1
            end = "fault" if "fault" in ends else ends.pop() if len(ends) == 1 else "mixed"
            variant_tally[end] += 1
            what = name.split(": ", 1)[1]
            kind = what.split()[0] + (" (edge)" if what.endswith("(edge)") else "")
            by_kind.setdefault(kind, dict.fromkeys(variant_tally, 0))[end] += 1
            for k, detail in outcomes:
                if k == "fault":
                    print("FAULT", name, detail, sep="\n", flush=True)
                    with open("fuzz/findings/mutant_%d.graph" % n, "wb") as f:
                        f.write(data)
                    break
    for reason, n in sorted(refusals.items(), key=lambda r: -r[1])[:15]:
        print("%5d refused: %s" % (n, reason))
    for kind, ends in sorted(by_kind.items()):
        print("%5d %s: %s" % (sum(ends.values()), kind, ", ".join("%s %d" % e for e in ends.items() if e[1])))
    print("variants:", made, variant_tally)
    print("runs:", sum(tally.values()), tally)
    return 1 if tally["fault"] else 0


if __name__ == "__main__":
    sys.exit(main())
