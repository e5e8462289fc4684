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
stem replaced by one that is no plain file name, or by a plain one), stembytes (the stem
set to one of STEM_BYTES: 200 to 5000 bytes long around the longest that leaves room for
the pictures' endings, bytes that are not UTF-8, control characters, spaces, leading dashes
and dots, plain names) and path (the stored image path set to one of PATHS, made in the
variant's work folder before its runs: a FIFO with no writer and a link to one, links to
/dev/zero, /dev/urandom, /dev/null, /proc/self/mem, /proc/self/pagemap, /proc/self/status
and /proc/kmsg when it exists, /dev/zero itself, a folder, a socket, nothing, a dangling
link, a loop of links, a path through a file, a 5000-byte name and path, an empty path, an
empty file, the .graph file itself and a regular copy of the right sketch); the string's
length is stored with it and the rest of the file kept byte for byte. In the layer graphs:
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
first, then one of its numbers (or strings). HUNT_SEED (31) picks them; HUNT_JOBS (4) runs
that many at once; HUNT_SLICES (3) bounds the resumed optimiser slices; HUNT_TIMEOUT (600)
stops a run after that many seconds and HUNT_MEMORY_MB (1024) once its resident size
(sanitizer's shadow and quarantine included) goes beyond that many megabytes.

Both programs open the sketch the file names relative to their working folder: a stored
path relative to the repository root is made in the work folder, a link to the
repository's file. Every variant must end refused (exit status 2 with a message naming the
file) or as a normal run (0); a signal, another status, a sanitizer report, a run stopped
for its time or a peak resident size beyond the limit is a find, kept in fuzz/findings/
(the variant's bytes, and its name with what ended it). The hunt prints the commonest
refusals, then the variants' ends by kind (values at a range edge, and each path and stem
case, counted apart) with the slowest run and the largest peak resident size, and in all.
Run from the repository root (config/ is copied into each work folder)."""

import concurrent.futures
import math
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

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
HEADER_KINDS = {"path", "stembytes"}


def make_socket(at):
    with socket.socket(socket.AF_UNIX) as s:
        s.bind(at)


def make_through_file(at, sketch):
    with open(os.path.dirname(at), "wb") as f:
        f.write(b"not a folder")


def make_empty(at, sketch):
    open(at, "wb").close()


# The stored image path's cases: a name, the path stored, and what is made at that path
# in the variant's work folder before its runs (a function of the path there and of the
# right sketch's absolute path; None makes nothing). Each must be refused without
# waiting, but for the regular copy of the right sketch, which runs as the file does (the
# batch program, which needs no sketch, also runs when it finds none at the path: nothing,
# a dangling link, a loop of links, a name too long, a path through a file, no path).
PATHS = [
    ("fifo", b"sketch.fifo", lambda at, sketch: os.mkfifo(at)),
    ("fifo-link", b"fifo.png", lambda at, sketch: (os.mkfifo(at + ".fifo"), os.symlink("fifo.png.fifo", at))),
    ("zero", b"zero.png", lambda at, sketch: os.symlink("/dev/zero", at)),
    ("urandom", b"urandom.png", lambda at, sketch: os.symlink("/dev/urandom", at)),
    ("null", b"null.png", lambda at, sketch: os.symlink("/dev/null", at)),
    ("dev-zero", b"/dev/zero", None),
    ("mem", b"mem.png", lambda at, sketch: os.symlink("/proc/self/mem", at)),
    ("pagemap", b"pagemap.png", lambda at, sketch: os.symlink("/proc/self/pagemap", at)),
    ("status", b"status.png", lambda at, sketch: os.symlink("/proc/self/status", at)),
    ("folder", b"folder.png", lambda at, sketch: os.mkdir(at)),
    ("socket", b"socket.png", lambda at, sketch: make_socket(at)),
    ("missing", b"missing.png", None),
    ("dangling", b"dangling.png", lambda at, sketch: os.symlink("nowhere.png", at)),
    ("loop", b"loop.png", lambda at, sketch: os.symlink("loop.png", at)),
    ("through-file", b"file.png/x", make_through_file),
    ("long-name", b"l" * 4996 + b".png", None),  # 5000 bytes
    ("long-path", (b"d" * 99 + b"/") * 49 + b"s" * 96 + b".png", None),  # 5000 bytes
    ("empty-path", b"", None),
    ("empty-file", b"empty.png", make_empty),
    ("graph-itself", b"in/x.graph", None),
    ("copy", b"copy.png", lambda at, sketch: shutil.copyfile(sketch, at)),
]
if os.path.exists("/proc/kmsg"):
    PATHS.append(("kmsg", b"kmsg.png", lambda at, sketch: os.symlink("/proc/kmsg", at)))
# Stored stems: too long for a file name with the pictures' endings (205 bytes is the
# most in 255), counted in bytes, not UTF-8 characters; not UTF-8; control characters;
# odd but plain file names; plain ones. All but the too long are read, and run as the
# file does.
STEM_BYTES = [("long%d" % n, b"s" * n) for n in (200, 204, 205, 206, 255, 256, 300, 5000)] + [
    ("utf8-204", "\u00e9".encode() * 102),
    ("utf8-206", "\u00e9".encode() * 103),
    ("fffe", b"\xff\xfe"),
    ("c0af", b"\xc0\xaf"),
    ("latin1", b"maison_\xe9t\xe9"),
    ("continuation", b"\x80"),
    ("continuations", b"a\xbf\x80b"),
    ("cut-sequence", b"ab\xe2\x82"),
    ("overlong-nul", b"\xc0\x80"),
    ("overlong-slash", b"a\xe0\x80\xafb"),
    ("overlong-4", b"\xf0\x80\x80\xaf"),
    ("surrogate", b"\xed\xa0\x80"),
    ("newline", b"a\nb"),
    ("newline-only", b"\n"),
    ("tab", b"a\tb"),
    ("escape", b"\x1b[31mred"),
    ("delete", b"a\x7fb"),
    ("return", b"a\rb"),
    ("bell", b"\x07"),
    ("space", b"a b"),
    ("space-only", b" "),
    ("leading-space", b" lead"),
    ("trailing-space", b"trail "),
    ("dash", b"-"),
    ("dash-rf", b"-rf"),
    ("dash-help", b"--help"),
    ("dot-hidden", b".hidden"),
    ("dots", b"..."),
    ("trailing-dot", b"a."),
    ("dot-dot-name", b"..a"),
    ("plain", b"house"),
    ("plain-digits", b"sketch_2"),
    ("plain-letter", b"x"),
    ("plain-dash", b"drawing-1"),
]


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
        self.fields.append(("path", self.pos, "string", []))
        self.string()
        self.fields.append(("stem", self.pos, "string", []))
        self.fields.append(("stembytes", self.pos, "string", []))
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


def with_string(data, pos, value):
    """`data` with the string at `pos` (a u64 length, the bytes) replaced by `value`."""
    length = struct.unpack_from("<Q", data, pos)[0]
    return data[:pos] + struct.pack("<Q", len(value)) + value + data[pos + 8 + length:]


def mutate_header(data, kind, pos, rng):
    """The stored image path set to one of PATHS, or the stem to one of STEM_BYTES: the
    variant's bytes, what changed and what is made in its work folder (a function of the
    folder; None when the stored sketch is only linked as it is). No bytes when the change
    does not apply (a copy of a sketch that is not there)."""
    if kind == "stembytes":
        name, stem = rng.choice(STEM_BYTES)
        return with_string(data, pos, stem), "stembytes=%s (%d bytes)" % (name, len(stem)), None
    name, path, make = rng.choice(PATHS)
    stored = os.fsdecode(stored_path(data))
    sketch = os.path.abspath(stored) if stored and os.path.isfile(stored) else None
    if name == "copy" and sketch is None:
        return None, "path=copy of %r, not there" % stored, None

    def setup(folder):
        if make:
            make(os.path.join(folder, os.fsdecode(path)), sketch)
    return with_string(data, pos, path), "path=%s (%d bytes)" % (name, len(path)), setup


def mutate_block(data, kind, pos, fmt, rng):
    """Shortens or lengthens a table by its last entry, empties a window image, or stores
    another step."""
    out = bytearray(data)
    if kind == "stem":
        stem = rng.choice(STEMS)
        return with_string(data, pos, stem), "stem at %d = %r" % (pos, stem)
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


# GNU time gives the peak resident size of the program alone: a process's own count also
# holds, from its exec, the peak of the process it was forked from (this script, large).
TIME = "/usr/bin/time"


def status_kb(pid, field):
    """A size from /proc/<pid>/status (VmHWM, VmRSS) in KB; 0 once the process has ended."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def program_pid(pid):
    """The program that time (process `pid`) runs, its only child; None before it starts."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


def run_once(line, folder, env, timeout, limit_kb):
    """Runs the command in `folder`: its exit status (128 + the signal that ended it), its
    standard error, why it was stopped ("timeout" after `timeout` seconds, "memory" once
    its peak resident size went over `limit_kb`, or ""), its seconds and peak resident
    size in KB (from time, else the largest VmHWM seen while it ran)."""
    peak_file = os.path.join(folder, "run.peak")
    timed = os.access(TIME, os.X_OK)
    if timed:
        line = [TIME, "-f", "%M", "-o", peak_file] + line
    with open(os.path.join(folder, "run.out"), "wb") as out, open(os.path.join(folder, "run.err"), "wb+") as err:
        start = time.monotonic()
        # A session of its own, which can be stopped whole.
        p = subprocess.Popen(line, cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                             start_new_session=True)
        stopped, peak, pause = "", 0, 0.002
        while p.poll() is None:
            program = program_pid(p.pid) if timed else p.pid
            if program:
                peak = max(peak, status_kb(program, "VmHWM"))
            if not stopped and time.monotonic() - start > timeout:
                stopped = "timeout"
            elif not stopped and peak > limit_kb:
                stopped = "memory"
            if stopped:
                # The program first, so that time reaps it; the whole session when there is
                # none to find.
                program = program_pid(p.pid) if timed else None
                if program:
                    os.kill(program, 9)
                else:
                    os.killpg(p.pid, 9)
            time.sleep(pause)
            pause = min(0.05, pause * 2)
        seconds = time.monotonic() - start
        status = p.returncode if p.returncode >= 0 else 128 - p.returncode
        err.seek(0)
        text = err.read().decode(errors="replace")
    if timed and os.path.exists(peak_file):
        with open(peak_file) as f:
            last = f.read().split()
        if last and last[-1].isdigit():
            peak = max(peak, int(last[-1]))
    return status, text, stopped, seconds, peak


def run_variant(batch, variant, runs):
    """Runs one variant (made here: whole files are large) and returns its name, bytes and
    outcomes: (end, detail, seconds, peak resident KB) for each run."""
    name, data, setup = variant()
    if data is None:
        return name, data, []
    outcomes = []
    timeout = float(os.environ.get("HUNT_TIMEOUT", "600"))
    limit_kb = int(os.environ.get("HUNT_MEMORY_MB", "1024")) * 1024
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
        if setup:
            setup(folder)
        else:
            link_sketch(folder, data)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        for _ in range(runs):
            status, err, stopped, seconds, peak = run_once(command(batch), folder, env, timeout, limit_kb)
            sanitizer = "Sanitizer" in err or "runtime error:" in err
            if stopped == "timeout":
                end = ("fault", "timeout after %g s" % timeout)
            elif stopped == "memory" or peak > limit_kb:
                end = ("fault", "peak resident size %d MB, over %d MB" % (peak // 1024, limit_kb // 1024))
            elif status == 0 and not sanitizer:
                end = ("normal", "")
            elif status == 2 and not sanitizer and "x.graph" in err:
                end = ("refused", next(l for l in err.splitlines() if "x.graph" in l))
            else:
                end = ("fault", "status %s\n%s" % (status, err[-3000:]))
            outcomes.append(end + (seconds, peak))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    # Only a find's bytes are kept: the hunt holds every variant's outcome to the end.
    return name, data if any(o[0] == "fault" for o in outcomes) else b"", outcomes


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
        """The variant's name, bytes (None when the change does not apply) and what is made
        in its work folder (None: the stored sketch linked)."""
        def make():
            pick = random.Random(seed)
            fields = fields_of[path]
            # A kind first: the ink pixels alone outnumber all other numbers of a layer,
            # the links all other numbers of a layer graph.
            kind = pick.choice(sorted({f[0] for f in fields}))
            field = pick.choice([f for f in fields if f[0] == kind])
            with open(path, "rb") as f:
                data = f.read()
            if kind in HEADER_KINDS:
                data, what, setup = mutate_header(data, kind, field[1], pick)
            else:
                (data, what), setup = mutate(data, field, pick, kinds), None
            return "%s: %s" % (os.path.basename(path), what), data, setup
        return make

    variants = [variant(graphs[i % len(graphs)], rng.randrange(2**32)) for i in range(nb_variants)]
    os.makedirs("fuzz/findings", exist_ok=True)
    tally = {"normal": 0, "refused": 0, "fault": 0}
    variant_tally = {"normal": 0, "refused": 0, "mixed": 0, "fault": 0}
    by_kind = {}  # "kind" or "kind (edge)": variant ends as in variant_tally
    slowest, peak = {}, {}  # by kind: the longest run's seconds, the largest peak resident KB
    refusals = {}
    made = 0
    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("HUNT_JOBS", "4"))) as pool:
        jobs = [pool.submit(run_variant, batch, v, runs) for v in variants]
        for n, job in enumerate(concurrent.futures.as_completed(jobs)):
            name, data, outcomes = job.result()
            if data is None:
                continue
            made += 1
            what = name.split(": ", 1)[1]
            kind = what.split()[0] + (" (edge)" if what.endswith("(edge)") else "")
            ends = {o[0] for o in outcomes}
            for k, detail, seconds, kb in outcomes:
                tally[k] += 1
                slowest[kind] = max(slowest.get(kind, 0), seconds)
                peak[kind] = max(peak.get(kind, 0), kb)
                if k == "refused":
                    reason = re.sub(r"-?\b\d[\d.e+-]*|\bnan\b|-?\binf\b", "#", detail.split("x.graph: ", 1)[-1].split(";")[0])
                    reason = reason if len(reason) <= 160 else reason[:157] + "..."
                    refusals[reason] = refusals.get(reason, 0) + 1
            end = "fault" if "fault" in ends else ends.pop() if len(ends) == 1 else "mixed"
            variant_tally[end] += 1
            by_kind.setdefault(kind, dict.fromkeys(variant_tally, 0))[end] += 1
            for k, detail, _, _ in outcomes:
                if k == "fault":
                    print("FAULT", name, detail, sep="\n", flush=True)
                    found = "fuzz/findings/mutant_%s_%s_%d" % (
                        os.path.basename(batch), os.environ.get("HUNT_SEED", "31"), n)
                    with open(found + ".graph", "wb") as f:
                        f.write(data)
                    with open(found + ".txt", "w") as f:
                        f.write("%s\n%s\n" % (name, detail))
                    break
    for reason, n in sorted(refusals.items(), key=lambda r: -r[1])[:15]:
        print("%5d refused: %s" % (n, reason))
    for kind, ends in sorted(by_kind.items()):
        print("%5d %s: %s; slowest %.1f s, peak %d MB" % (
            sum(ends.values()), kind, ", ".join("%s %d" % e for e in ends.items() if e[1]),
            slowest.get(kind, 0), peak.get(kind, 0) // 1024))
    print("variants:", made, variant_tally)
    print("runs:", sum(tally.values()), tally)
    if slowest:
        print("slowest run: %.1f s; largest peak resident size: %d MB" % (
            max(slowest.values()), max(peak.values()) // 1024))
    return 1 if tally["fault"] else 0


if __name__ == "__main__":
    sys.exit(main())
