"""The rotor and the Ct and Cp tables of a turbine input file, for the sweep's curves.

The file is read as the library reads it (docs/input_files.md): empty lines are passed
over, a comment line is one line, each read starts on a new line and goes on to the next
lines when it needs more values, and what follows the values a read needs is a remark.
"""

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
