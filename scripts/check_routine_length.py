#!/usr/bin/env python3
"""No routine longer than a hundred lines.

Usage: scripts/check_routine_length.py [--most N] PATH...

Every PATH is a file or a folder searched for .cpp, .hpp, .c, .h and .py files. A routine's
length counts its lines from the first line of its head (its return type, name and
parameters, the template line included) to its closing brace, or for Python from `def` to its
last line, comments and blank lines within included. C and C++ routines are found by a brace
scan: comments, string and character literals and preprocessor lines are passed over, and a
brace that opens after a parameter list (and its qualifiers) at namespace or class scope opens
a routine body; the lambdas and local classes within it count towards it. Python routines are
those `ast` finds, methods and nested routines each on their own.

Prints each routine over the limit as FILE:LINE: NAME has N lines (most M), then one line
counting the routines looked at; exit status 1 when any is over.
"""

import argparse
import ast
import os
import re
import sys

MOST_LINES = 100
CXX_SUFFIXES = (".cpp", ".hpp", ".c", ".h")


def blank_out(text):
    """The text with comments, literals and preprocessor lines turned into blanks, line ends
    kept, so that braces and parentheses in them are not counted and lines keep their
    numbers."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#" or (line_start and c in " \t" and
                                       text[i:].lstrip(" \t").startswith("#")):
            # A preprocessor line, continued over backslash-newlines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = text.find(")" + raw.group(1) + '"', i)
            end = n if close < 0 else close + len(raw.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j + 1, n) - i))
            i = j + 1
            line_start = False
            continue
        out.append(c)
        if c == "\n":
            line_start = True
        elif c not in " \t":
            line_start = False
        i += 1
    return "".join(out)


# A constructor's member initialiser list begun: the parameters, then a single colon.
CTOR_INIT = re.compile(r"\)\s*(noexcept\s*)?:(?!:)")
SCOPE_HEAD = re.compile(r"\b(namespace|struct|class|union|enum|extern)\b")


def routine_name(head):
    """The name before the parameter list of a routine head."""
    depth = 0
    for k in range(len(head) - 1, -1, -1):
        if head[k] == ")":
            depth += 1
        elif head[k] == "(":
            depth -= 1
            if depth == 0:
                before = head[:k].rstrip()
                m = re.search(r"(operator\s*[^\s(]+|~?[A-Za-z_]\w*)$", before)
                if m:
                    return m.group(1)
                break
    return "?"


def is_routine_head(head):
    """A head that ends in a parameter list and its qualifiers opens a routine body."""
    h = head.strip()
    if not h or SCOPE_HEAD.match(h) or re.search(r"=\s*$", h):
        return False
    if re.match(r"(if|for|while|switch|catch|do|else|try|return)\b", h):
        return False
    # Qualifiers after the parameters: const, noexcept(...), override, final, -> type,
    # attributes, and a constructor's member initialisers.
    h = re.sub(r"\)\s*:\s*[\w:]+\s*[({].*$", ")", h, flags=re.S)
    h = re.sub(r"(\s*(const|volatile|noexcept(\s*\([^)]*\))?|override|final|&&?|"
               r"\[\[[^\]]*\]\]|->\s*[\w:<>,\s*&]+))*\s*$", "", h)
    return h.endswith(")") and "(" in h


def cxx_routines(path):
    """(line, name, lines) of every routine defined in a C or C++ file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_out(f.read())
    found = []
    # The stack holds, for each open brace, whether it is a scope where routines are defined
    # (namespace, class) and, for a routine body, where its head began.
    stack = []
    head_start = 0  # where the text since the last statement or brace at this level begins
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        in_scope = all(kind == "scope" for kind, _, _ in stack)
        if c == "{":
            head = text[head_start:i]
            if in_scope and CTOR_INIT.search(head) and re.search(r"[\w>]\s*$", head):
                # A member initialised with braces in a constructor's initialiser list.
                stack.append(("init", 0, ""))
                i += 1
                continue
            if in_scope and is_routine_head(head):
                lead = len(head) - len(head.lstrip())
                stack.append(("routine", head_start + lead, routine_name(head)))
            elif in_scope and (SCOPE_HEAD.search(head) and not re.search(r"[=(]", head)
                               or re.match(r"\s*extern\s*$", head)):
                stack.append(("scope", 0, ""))
            else:
                stack.append(("other", 0, ""))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, start, name = stack.pop()
                if kind == "init":
                    i += 1
                    continue
                if kind == "routine":
                    first = text.count("\n", 0, start) + 1
                    last = text.count("\n", 0, i) + 1
                    found.append((first, name, last - first + 1))
            head_start = i + 1
        elif c == ";" and in_scope:
            head_start = i + 1
        elif c == ":" and in_scope and re.search(r"\b(public|private|protected)\s*$",
                                                text[head_start:i]):
            head_start = i + 1
        i += 1
    return found


def python_routines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    try:
        tree = ast.parse(source, filename=path)
    except SyntaxError as e:
        sys.exit(f"check_routine_length.py: {path}: cannot parse: {e}")
    return [(node.lineno, node.name, node.end_lineno - node.lineno + 1)
            for node in ast.walk(tree)
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef))]


def files(paths):
    for p in paths:
        if os.path.isdir(p):
            for folder, dirs, names in os.walk(p):
                dirs.sort()
                for name in sorted(names):
                    if name.endswith(CXX_SUFFIXES + (".py",)):
                        yield os.path.join(folder, name)
        elif os.path.isfile(p):
            yield p
        else:
            sys.exit(f"check_routine_length.py: no file or folder {p}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--most", type=int, default=MOST_LINES,
                        help=f"most lines a routine may have (default {MOST_LINES})")
    parser.add_argument("paths", nargs="+", help="files or folders to look at")
    args = parser.parse_args()
    seen = 0
    over = 0
    for path in files(args.paths):
        routines = python_routines(path) if path.endswith(".py") else cxx_routines(path)
        seen += len(routines)
        for line, name, lines in routines:
            if lines > args.most:
                over += 1
                print(f"{path}:{line}: {name} has {lines} lines (most {args.most})")
    print(f"routines: {seen} looked at, {over} over {args.most} lines")
    sys.exit(1 if over else 0)


if __name__ == "__main__":
    main()
