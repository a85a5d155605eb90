"""The rotor and the Ct and Cp tables of a turbine input file, for the sweep's curves.

The file is read as the library reads it (docs/input_files.md): empty lines are passed
over, a comment line is one line, each read starts on a new line and goes on to the next
lines when it needs more values, and what follows the values a read needs is a remark.
"""

import re

from .values import int_value, real_value


class _Reader:
    def __init__(self, path):
        with open(path, encoding="latin-1") as f:
            self.lines = [l for l in f.read().splitlines() if l.strip()]
        self.pos = 0

    def comment(self, count=1):
        self.pos += count

    def values(self, count):
        found = []
        while len(found) < count:
            if self.pos >= len(self.lines):
                raise ValueError("the file ends early")
            found += self.lines[self.pos].replace(",", " ").split()
            self.pos += 1
        return found[:count]

    def reals(self, count):
        out = [real_value(t) for t in self.values(count)]
        if any(v is None for v in out):
            raise ValueError("not a number near line %d" % self.pos)
        return out

    def integer(self):
        v = int_value(self.values(1)[0])
        if v is None:
            raise ValueError("not an integer near line %d" % self.pos)
        return v


def read_turbine(path):
    """{"radius": R, "ct": ([U], [Ct]), "cp": ([U], [Cp])} of a turbine input file.

    Raises OSError when it cannot be opened, ValueError when it cannot be read this way."""
    r = _Reader(path)
    r.comment(5)
    radius = r.reals(7)[0]
    r.comment(2)
    r.values(2)
    r.comment(2)
    r.values(5)
    r.comment(2)
    tables = {}
    for name, comments in (("ct", 0), ("cp", 2)):
        r.comment(comments)
        count = r.integer()
        r.comment(1)
        rows = [r.reals(2) for _ in range(max(count, 0))]
        tables[name] = ([u for u, _ in rows], [c for _, c in rows])
    return {"radius": radius, "ct": tables["ct"], "cp": tables["cp"]}


ROTOR_VALUES = 7  # RADIUS, XAXIS x y z, RPM, INERTIA, WINDDIR


class TurbineFile:
    """A turbine input file whose rotor-line values (RPM, WINDDIR: values.TURBINE_KEYS) can be
    rewritten in place; every other byte stays as written (it is read as Latin-1, one
    character a byte). The rotor line is the first read after the five comment lines, a
    free-format read that passes over empty lines and may run on to the next lines."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding="latin-1", newline="") as f:
            self.lines = f.read().splitlines(keepends=True)
        pos, comments = 0, 0
        while comments < 5:
            if pos >= len(self.lines):
                raise ValueError("%s: the file ends before the rotor line" % path)
            comments += 1 if self.lines[pos].strip() else 0
            pos += 1
        self.spans = []  # (line, start, end) of each rotor value
        while len(self.spans) < ROTOR_VALUES:
            if pos >= len(self.lines):
                raise ValueError("%s: the file ends before the rotor line's %d values"
                                 % (path, ROTOR_VALUES))
            for m in re.finditer(r"[^\s,]+", self.lines[pos]):
                if len(self.spans) < ROTOR_VALUES:
                    self.spans.append((pos, m.start(), m.end()))
            pos += 1

    def value(self, place):
        line, start, end = self.spans[place]
        return self.lines[line][start:end]

    def rewritten(self, values):
        """The file's text with {place: text} put in place of the values written."""
        lines = list(self.lines)
        for place, text in sorted(values.items(), key=lambda kv: self.spans[kv[0]],
                                  reverse=True):
            line, start, end = self.spans[place]
            lines[line] = lines[line][:start] + text + lines[line][end:]
        return "".join(lines)
