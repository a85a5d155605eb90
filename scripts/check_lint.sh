#!/usr/bin/env bash
# Checks the Python and the shell scripts: pyflakes on every tracked Python file, shellcheck
# on every tracked shell script (the launchers of tools/ with the find-python.sh they
# source), and mypy on the package keldranor as pyproject.toml configures it (type hints on
# every function of its public modules). Installs the three from Debian packages when they
# are missing. A deliberate exception is a `# shellcheck disable=SCnnnn` line with its reason.
# Usage: scripts/check_lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh lint
python=()
while IFS= read -r -d '' f; do python+=("$f"); done < <(git ls-files -z -- '*.py')
shell=()
while IFS= read -r -d '' f; do shell+=("$f"); done < <(git ls-files -z -- '*.sh' '*.sh.in' \
  .ci/run tools/keldranor-sweep 'tools/keldranor-*')
status=0
pyflakes3 "${python[@]}" || status=1
shellcheck -x -P SCRIPTDIR -s bash "${shell[@]}" || status=1
mypy --cache-dir "${TMPDIR:-/tmp}/keldranor-mypy-cache" || status=1
[ $status -eq 0 ] && echo "lint: ${#python[@]} Python files and ${#shell[@]} shell scripts clean"
exit $status
