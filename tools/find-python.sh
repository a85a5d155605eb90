# Sourced by the launchers in tools/: sets py to the python3 that has numpy and matplotlib,
# which the figures need. Debian's python3-numpy and python3-matplotlib serve /usr/bin/python3,
# which is not necessarily the first python3 on the PATH; without either, py is python3 and the
# tools say what is missing.
py=python3
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1 &&
    "$candidate" -c "import numpy, matplotlib" >/dev/null 2>&1; then
    py=$candidate
    break
  fi
done
