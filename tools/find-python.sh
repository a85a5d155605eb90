# Sourced by the launchers in tools/: sets py to the python3 that has numpy and matplotlib,
# which the figures need. Debian's python3-numpy and python3-matplotlib serve /usr/bin/python3,
# which is not necessarily the first python3 on the PATH; without either, py is python3 and the
# tools say what is missing. The packages are looked up, not imported: importing matplotlib
# takes about half a second, which every command would pay once more.
py=python3
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1 &&
    "$candidate" -c "import importlib.util as u, sys
sys.exit(not (u.find_spec('numpy') and u.find_spec('matplotlib')))" >/dev/null 2>&1; then
    py=$candidate
    break
  fi
done
