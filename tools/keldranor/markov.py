"""Markov matrices of a sweep: the lifetime's rainflow cycles binned by range and mean.

Each run leaves its closed rainflow cycles in cycles.bin beside its summary.json: one ASCII
line "KELDRANOR cycles 1 <names...>\\n" naming the channels, then 10-byte little-endian
records: uint8 channel index, uint8 count code (2 a full cycle, 1 a half cycle of the
residue), float32 range, float32 mean.

markov_<channel>.csv counts the cycles of the lifetime in range x mean bins, scaled as the
lifetime row of fatigue.csv is: a run's cycles per second n / T (T = steps x dt), averaged
over its bin's seeds, weighted by the bin's probability p_b and multiplied by A T_life:

    N_ij = A T_life sum_b p_b (mean over bin b's seeds of n_ij / T).

The bins are common to all runs: ranges from 0 to the largest max - min of the channel in
any run (rounded up to single precision, as the file's ranges are rounded), means from its
smallest minimum to its largest maximum, MARKOV_BINS of each.
"""

import math
import os
import struct

from . import atomic

RECORD = struct.Struct("<BBff")
MAGIC = ["KELDRANOR", "cycles", "1"]
CYCLES_FILE = "cycles.bin"
DEFAULT_BINS = 50
_CHUNK = RECORD.size * 65536


def read_header(f, path):
    """The channel names of an open cycles file, positioned at its first record."""
    line = f.readline(4096)
    try:
        words = line.decode("ascii").split() if line.endswith(b"\n") else []
    except UnicodeDecodeError:
        words = []
    if words[:3] != MAGIC or len(words) < 4:
        raise ValueError("%s: not a cycles file (expected a first line \"KELDRANOR cycles 1 "
                         "<channels>\")" % path)
    return words[3:]


def read_cycles(path, take):
    """Calls take(channel name, range, mean, count) for every cycle of a cycles file, count
    1.0 or 0.5; returns the channel names. Raises ValueError naming the file and the byte
    of a record it cannot read, OSError when it cannot be opened."""
    with open(path, "rb") as f:
        names = read_header(f, path)
        offset = f.tell()
        while True:
            data = f.read(_CHUNK)
            if not data:
                break
            whole = len(data) - len(data) % RECORD.size
            if whole != len(data):  # chunks are whole records but at the file's end
                raise ValueError("%s: ends in a part record at byte %d" % (path, offset + whole))
            for k, (ch, code, rng, mean) in enumerate(RECORD.iter_unpack(data[:whole])):
                if ch >= len(names) or code not in (1, 2) or not (
                        math.isfinite(rng) and rng >= 0 and math.isfinite(mean)):
                    raise ValueError("%s: the record at byte %d is not a cycle of its %d "
                                     "channels" % (path, offset + k * RECORD.size, len(names)))
                take(names[ch], rng, mean, 0.5 * code)
            offset += whole
    return names


class Edges:
    """Range and mean bins of one channel: count bins each, ranges 0 to top, means low to
    high (a channel of one mean gets a mean bin of the range's width about it)."""

    def __init__(self, top, low, high, count):
        self.count = count
        self.top = top
        if not high > low:
            half = max(top, abs(low), 1.0) / 2.0
            low, high = low - half, high + half
        self.low, self.high = low, high

    def range_edges(self):
        return [self.top * i / self.count for i in range(self.count + 1)]

    def mean_edges(self):
        return [self.low + (self.high - self.low) * j / self.count for j in range(self.count + 1)]

    def cell(self, rng, mean):
        """(i, j): the range and mean bin of a cycle; values on the outer edges (and beyond
        by the rounding of single precision) go into the end bins."""
        i = int(rng / self.top * self.count) if self.top > 0 else 0
        j = int((mean - self.low) / (self.high - self.low) * self.count)
        return min(max(i, 0), self.count - 1), min(max(j, 0), self.count - 1)


def channel_edges(summaries, channels, count):
    """{channel: Edges} from the runs' extremes; a channel that is zero throughout has none."""
    edges = {}
    for ch in channels:
        top, low, high = 0.0, math.inf, -math.inf
        for s in summaries:
            st = ((s or {}).get("loads") or {}).get(ch) or {}
            hi, lo = st.get("max"), st.get("min")
            if not all(isinstance(v, (int, float)) and math.isfinite(v) for v in (hi, lo)):
                continue
            top, low, high = max(top, hi - lo), min(low, lo), max(high, hi)
        if top > 0:
            edges[ch] = Edges(single_above(top), low, high, count)
    return edges


def single_above(value):
    """The least single-precision number not below value: a cycle's range, rounded to single
    precision in cycles.bin, never exceeds the top edge made so from max - min."""
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    rounded = struct.unpack("<f", struct.pack("<I", bits))[0]
    if rounded < value:
        rounded = struct.unpack("<f", struct.pack("<I", bits + 1))[0]
    return rounded


def run_rates(path, duration, edges):
    """{channel: {(i, j): cycles per second}} of one run's cycles file."""
    counts = {ch: {} for ch in edges}

    def take(name, rng, mean, n):
        if name in edges:
            cell = edges[name].cell(rng, mean)
            counts[name][cell] = counts[name].get(cell, 0.0) + n
    read_cycles(path, take)
    return {ch: {c: n / duration for c, n in cells.items()} for ch, cells in counts.items()}


def _duration(summary):
    steps, dt = (summary or {}).get("steps"), (summary or {}).get("dt")
    ok = all(isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)
             and v > 0 for v in (steps, dt))
    return steps * dt if ok else None


def lifetime_cycles(sweep_dir, runs, speeds, probabilities, life, edges):
    """{channel: {(i, j): cycles of the lifetime}} of a group's runs (as tables take them,
    failed ones with summary None), or (None, why) when a run that ended well left no
    cycles it could be read from. speeds and probabilities: the fatigue table's bins."""
    sums = {u: {ch: {} for ch in edges} for u in speeds}
    seeds = {u: 0 for u in speeds}
    for r in runs:
        if not r["summary"]:
            continue
        path = os.path.join(sweep_dir, r["folder"], "out", CYCLES_FILE)
        duration = _duration(r["summary"])
        if duration is None:
            return None, "%s: its summary gives no steps and dt" % r["folder"]
        try:
            rates = run_rates(path, duration, edges)
        except OSError as e:
            return None, "%s: %s" % (path, e.strerror or e)
        except ValueError as e:
            return None, str(e)
        u = float(r["wind_speed"])
        seeds[u] += 1
        for ch, cells in rates.items():
            into = sums[u][ch]
            for c, v in cells.items():
                into[c] = into.get(c, 0.0) + v
    scale = life["availability"] * life["years"] * life["seconds_per_year"]
    out = {ch: {} for ch in edges}
    for u, p in zip(speeds, probabilities):
        if not seeds[u]:
            return None, "no run at %g m/s left its cycles" % u
        for ch in edges:
            for c, v in sums[u][ch].items():
                out[ch][c] = out[ch].get(c, 0.0) + scale * p * v / seeds[u]
    return out, None


def write_matrix(path, channel, edges, cells, header):
    """markov_<channel>.csv: a row per range bin (range_low, range_high), a column per mean
    bin named by its centre; the header lines give the edges and the scaling."""
    ranges, means = edges.range_edges(), edges.mean_edges()
    centres = ["%.9g" % ((a + b) / 2.0) for a, b in zip(means, means[1:])]

    def fill(f):
        for line in header + [
                "%s: lifetime cycles per range bin (rows) and mean bin (columns, named by "
                "their centres); the loads' units (N, N m)" % channel,
                "range edges: %s" % " ".join(repr(v) for v in ranges),
                "mean edges: %s" % " ".join(repr(v) for v in means),
                "read with pandas: pandas.read_csv(\"%s\", comment=\"#\")"
                % os.path.basename(path)]:
            f.write("# %s\n" % line)
        f.write(",".join(["range_low", "range_high"] + centres) + "\n")
        for i in range(edges.count):
            row = [repr(ranges[i]), repr(ranges[i + 1])]
            row += [repr(cells.get((i, j), 0.0)) for j in range(edges.count)]
            f.write(",".join(row) + "\n")
    atomic.write_file(path, fill)
