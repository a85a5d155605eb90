#!/usr/bin/env python3
"""The routine-length check finds every routine of a C++ or Python file with its length, and
is not misled by braces in comments, literals, initialisers and the routines' own lambdas."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check_routine_length.py")
spec = importlib.util.spec_from_file_location("check_routine_length", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

# (what it shows, source, the routines found as (first line, name, lines)).
CXX_CASES = [
    ("a free routine counts from its head to its closing brace",
     "int f(int a,\n      int b) {\n  return a + b;\n}\n", [(1, "f", 4)]),
    ("braces in comments and literals are not counted",
     "void g() {\n  // }\n  const char* s = \"}{\";\n  char c = '}';\n  /* { */\n}\n",
     [(1, "g", 6)]),
    ("a lambda and a local struct count towards the routine holding them",
     "void h() {\n  auto k = [] {\n    return 1;\n  };\n  struct L { int x; };\n}\n",
     [(1, "h", 6)]),
    ("a braced initialiser is no routine, the routine after it is found",
     "const int T[] = {1, 2,\n  3};\nstruct S { int a; };\nvoid r() {}\n", [(4, "r", 1)]),
    ("routines in namespaces and classes are found, member initialisers included",
     "namespace n {\nclass C {\npublic:\n  C() : x_{0} {}\n  int get() const { return x_; }\n"
     "private:\n  int x_;\n};\n} // namespace n\n",
     [(4, "C", 1), (5, "get", 1)]),
    ("a template line is part of the head",
     "template <int n>\nint twice() {\n  return 2 * n;\n}\n", [(1, "twice", 4)]),
    ("preprocessor lines do not end or open anything",
     "#if defined(X) && (Y)\n#define M(a) { a }\n#endif\nvoid p(\n#ifdef Z\n    int z\n#endif\n"
     ") {\n}\n", [(4, "p", 6)]),
    ("control statements inside a routine are not routines",
     "void q(int n) {\n  if (n) {\n  }\n  for (;;) {\n  }\n}\n", [(1, "q", 6)]),
]


class RoutineLength(unittest.TestCase):
    def found(self, source, suffix):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "file" + suffix)
            with open(path, "w") as f:
                f.write(source)
            if suffix == ".py":
                return check.python_routines(path)
            return check.cxx_routines(path)

    def test_cxx_routines_are_found_with_their_lengths(self):
        for what, source, want in CXX_CASES:
            with self.subTest(what):
                self.assertEqual(sorted(self.found(source, ".cpp")), want)

    def test_python_routines_and_methods_are_found_with_their_lengths(self):
        source = "def a():\n    return 1\n\n\nclass K:\n    def m(self):\n        x = 1\n" \
                 "        return x\n"
        self.assertEqual(sorted(self.found(source, ".py")), [(1, "a", 2), (6, "m", 3)])

    def test_a_routine_over_the_limit_fails_the_check_and_is_named(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "long.cpp")
            with open(path, "w") as f:
                f.write("void short_one() {}\nvoid long_one() {\n" + "  ;\n" * 99 + "}\n")
            run = subprocess.run([sys.executable, SCRIPT, folder], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stdout)
            self.assertIn("long.cpp:2: long_one has 101 lines (most 100)", run.stdout)
            self.assertNotIn("short_one", run.stdout)
            run = subprocess.run([sys.executable, SCRIPT, "--most", "101", folder],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
