# Finds the python3 for the commands (sourced by the launchers of tools/ and, copied in
# when CMake configures them, by the installed ones): sets py to $KELDRANOR_PYTHON when
# set, else /usr/bin/python3, which Debian's python3-numpy and python3-matplotlib serve,
# else the first python3 on the PATH that has both; without either, py is python3 and the
# tools say what is missing. Debian's is asked first: a python3 on the PATH may be a version
# manager's shim, which takes a few tenths of a second to start, every time. The packages
# are looked up, not imported: importing matplotlib takes about half a second, which every
# command would pay once more.
# shellcheck shell=bash disable=SC2034 # py is for the script that sources this
if [ -n "${KELDRANOR_PYTHON:-}" ]; then
  py=$KELDRANOR_PYTHON
elif [ -x /usr/bin/python3 ] && [ -f /usr/lib/python3/dist-packages/numpy/__init__.py ] &&
  [ -f /usr/lib/python3/dist-packages/matplotlib/__init__.py ]; then
  py=/usr/bin/python3 # Debian's packages, where they install: no interpreter started to ask
else
  py=python3
  for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" >/dev/null 2>&1 &&
      "$candidate" -c "import importlib.util as u, sys
sys.exit(not (u.find_spec('numpy') and u.find_spec('matplotlib')))" >/dev/null 2>&1; then
      py=$candidate
      break
    fi
  done
fi
