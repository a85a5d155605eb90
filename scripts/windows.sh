#!/usr/bin/env bash
# The Windows build, checked on Linux: cross-builds keldranor.dll, keldranor-run.exe and the
# tests with MinGW-w64 for 64-bit and for 32-bit Windows, runs the whole suite of each under
# Wine (64-bit and 32-bit), runs every bundled case through each Windows stand-in and compares
# its channel and result files with the Linux run of the same case byte for byte, then packs
# dist/keldranor-VERSION-win64.zip and dist/keldranor-VERSION-win32.zip, unpacks each into a
# folder with a non-ASCII name and blanks and runs the kaimal case from there, compared
# again. Installs what it needs from Debian packages (for 32-bit Wine the i386 architecture).
#
# Usage: scripts/windows.sh   (build folders: build for Linux, build-windows for 64-bit and
#                              build-win32 for 32-bit Windows; packages in dist/)
# Exit status 0 only when the tests pass and every compared file is identical; a machine on
# which Wine cannot start fails with a plain message, never a silent skip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$(date +%s)

# --- Packages ---------------------------------------------------------------------------
scripts/deps.sh
pkgs=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || pkgs+=(g++-mingw-w64-x86-64-posix)
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || pkgs+=(g++-mingw-w64-i686-posix)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || pkgs+=(wine64)
[ -x /usr/lib/wine/wine ] || pkgs+=(wine32)
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] || pkgs+=(googletest)
command -v zip >/dev/null 2>&1 || pkgs+=(zip)
command -v unzip >/dev/null 2>&1 || pkgs+=(unzip)
if [ ${#pkgs[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # 32-bit Wine comes from Debian's i386 architecture; adding it may upgrade base packages
  # of the machine to the current point release (docs/windows.md says what it costs).
  if [[ " ${pkgs[*]} " == *" wine32 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding Debian's i386 architecture for 32-bit Wine"
    $sudo dpkg --add-architecture i386
  fi
  echo "Installing ${pkgs[*]} from Debian packages"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${pkgs[@]}"
fi
if [ -x /usr/lib/wine/wine64 ]; then
  wine64=/usr/lib/wine/wine64
else
  wine64=$(command -v wine64 || command -v wine)
fi
wine32=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
export WINEDEBUG=-all

jobs=$(nproc 2>/dev/null || echo 2)
linux=build
version=$(sed -n 's/^project(keldranor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
prepared=$(date +%s)

# --- Linux reference runs ---------------------------------------------------------------
echo "== Linux build (reference runs)"
werror=-DKELDRANOR_WERROR="${KELDRANOR_WERROR:-OFF}" # ON in CI: a warning fails the build
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release "$werror" >/dev/null
cmake --build "$linux" -j "$jobs" --target keldranor keldranor-run >/dev/null
refs="$root/$linux/windows-reference"
rm -rf "$refs"
for dir in examples/*/; do
  [ -f "$dir/case.txt" ] || continue # the C host and the sample sweep are not cases
  name=$(basename "$dir")
  "$linux/keldranor-run" -o "$refs/$name" "$dir/case.txt" >/dev/null
done

failed=0
summary=()
times=()
winpath() { echo "Z:$1" | tr / '\\'; }

# Compares every file of a Linux run with the Windows run of the same case; adds a line per
# file to the summary. Returns 1 when a file differs or is missing.
compare_run() { # LABEL LINUX_DIR WINDOWS_DIR [FILE...]
  local label=$1 ours=$2 theirs=$3 status=0 compared=0
  shift 3
  local files=("$@")
  if [ ${#files[@]} -eq 0 ]; then
    for f in "$ours"/*; do files+=("$(basename "$f")"); done
  fi
  for base in "${files[@]}"; do
    local f=$ours/$base
    if [ ! -f "$theirs/$base" ]; then
      summary+=("$(printf '  %-14s %-12s %10s  missing on Windows' "$label" "$base" "$(stat -c %s "$f")")")
      status=1
    elif [ "$base" = summary.json ] &&
      cmp -s <(grep -v -E '^  "(case|output_folder)":|^    "file":' "$f") \
        <(grep -v -E '^  "(case|output_folder)":|^    "file":' "$theirs/$base"); then
      # The summary names the case file and the output folder (and a coupled run its platform
      # and wave-force files), which differ by platform.
      summary+=("$(printf '  %-14s %-12s %10s  identical but for its two paths' "$label" "$base" "$(stat -c %s "$f")")")
    elif cmp -s "$f" "$theirs/$base"; then
      summary+=("$(printf '  %-14s %-12s %10s  identical' "$label" "$base" "$(stat -c %s "$f")")")
    else
      local lines
      lines=$(diff <(cat "$f") <(cat "$theirs/$base") | grep -c '^<' || true)
      summary+=("$(printf '  %-14s %-12s %10s  DIFFERS (%s lines)' "$label" "$base" "$(stat -c %s "$f")" "$lines")")
      status=1
    fi
    compared=$((compared + 1))
  done
  [ "$compared" -ge 3 ] || { summary+=("  $label: only $compared files written"); status=1; }
  return $status
}

# One Windows architecture: build, tests under Wine, bundled cases, package, unpacked run.
check_windows() { # ARCH (win64|win32) BUILD_DIR TOOLCHAIN_PREFIX WINE
  local arch=$1 build=$2 tool=$3 wine=$4 step_start
  step_start=$(date +%s)
  local arch_failed=0
  echo "== $arch: cross-build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_TESTS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$tool.cmake" -DKELDRANOR_WINE="$wine" "$werror" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  local built
  built=$(date +%s)

  # A Wine configuration of our own in the build folder, quiet, kept alive for the run.
  export WINEPREFIX="$root/$build/wineprefix"
  rm -f "$build/wineboot.log" "$build/wine-check.log"
  # (A 64-bit configuration, which runs 32-bit programs too.) A fresh configuration goes on
  # being set up after wineboot returns: wait for its server to end before the first program,
  # and give that program a second try.
  local booted=0
  "$wine" wineboot -i >"$build/wineboot.log" 2>&1 && booted=1
  [ -z "$wineserver" ] || "$wineserver" -w || true
  if [ "$booted" -eq 0 ] ||
    { ! "$wine" "$build/keldranor-run.exe" --help >"$build/wine-check.log" 2>&1 &&
      ! { sleep 5 && "$wine" "$build/keldranor-run.exe" --help >"$build/wine-check.log" 2>&1; }; }; then
    echo "scripts/windows.sh: Wine cannot start $arch programs on this machine ($wine)." >&2
    echo "The $arch tests were NOT run. What Wine said:" >&2
    cat "$build/wineboot.log" "$build/wine-check.log" >&2 2>/dev/null || true
    exit 1
  fi
  [ -z "$wineserver" ] || "$wineserver" -p30 || true

  echo "== $arch: tests under Wine"
  local tests_status=0 tests_line retried
  ctest --test-dir "$build" -j "$jobs" --output-on-failure >"$build/ctest.log" 2>&1 ||
    tests_status=$?
  tests_line=$(grep -E "tests passed|No tests were found" "$build/ctest.log" | tail -1)
  if [ "$tests_status" -ne 0 ] && [ -s "$build/Testing/Temporary/LastTestsFailed.log" ]; then
    # Under a loaded machine Wine now and then fails to start a program at all (no output,
    # no time): such tests get one more run, one at a time, and are named. A test that
    # fails again fails the step.
    retried=$(cut -d: -f2 "$build/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
    tests_status=0
    ctest --test-dir "$build" --rerun-failed --output-on-failure >"$build/ctest-rerun.log" 2>&1 ||
      tests_status=$?
    cat "$build/ctest.log" "$build/ctest-rerun.log"
    [ "$tests_status" -ne 0 ] || tests_line="$tests_line; passed on a second run: $retried"
  fi
  [ "$tests_status" -eq 0 ] || arch_failed=1
  local tested
  tested=$(date +%s)

  # The Windows stand-in reads a copy of each case from a folder whose name holds a blank,
  # by a name with the drive letter and backslashes, so that such names reach the library.
  echo "== $arch: bundled cases, Linux against Windows"
  local runs="$root/$build/case runs"
  rm -rf "$runs"
  mkdir -p "$runs"
  for dir in examples/*/; do
    [ -f "$dir/case.txt" ] || continue
    local name
    name=$(basename "$dir")
    mkdir -p "$runs/case files/$name"
    cp "$dir"* "$runs/case files/$name/"
    "$wine" "$build/keldranor-run.exe" -o "$(winpath "$runs/windows/$name")" \
      "$(winpath "$runs/case files/$name/case.txt")" >"$runs/windows-$name.summary.txt" ||
      { echo "$arch run of $name failed" >&2; arch_failed=1; }
    compare_run "$arch $name" "$refs/$name" "$runs/windows/$name" || arch_failed=1
  done

  # The package: what a user unzips.
  echo "== $arch: package"
  local package=keldranor-$version-$arch stage="$root/$build/package"
  rm -rf "$stage" "dist/$package.zip"
  mkdir -p "$stage/$package"
  local p=$stage/$package
  cp "$build/keldranor.dll" "$build/keldranor-run.exe" include/keldranor.h "$p/"
  "$tool-strip" --strip-all "$p/keldranor.dll" "$p/keldranor-run.exe"
  if "$tool-objdump" -h "$p/keldranor.dll" | grep -q '\.debug'; then
    echo "$arch: keldranor.dll keeps debug sections after stripping" >&2
    arch_failed=1
  fi
  { # The export list, from the DLL's own export table.
    echo "LIBRARY keldranor.dll"
    echo "EXPORTS"
    "$tool-objdump" -p "$p/keldranor.dll" |
      sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[ *[0-9]*\] /    /p'
  } >"$p/keldranor.def"
  grep -qx '    gfexfo_' "$p/keldranor.def" || { echo "$arch: gfexfo_ not in keldranor.def" >&2; arch_failed=1; }
  mkdir -p "$p/examples" "$p/docs"
  cp -r examples/* "$p/examples/"
  cp -r docs/* "$p/docs/"
  local bits=64 machine=x86-64 lib_machine=x64 calling
  calling="  The routine follows the x64 calling convention, the only one of 64-bit Windows; a
  C or C++ host declares it as keldranor.h does (extern \"C\", no other attribute)."
  if [ "$arch" = win32 ]; then
    bits=32 machine=x86 lib_machine=x86
    calling="  The routine is cdecl (the caller removes the arguments from the stack) and is
  exported undecorated, as gfexfo_: no leading underscore, no @100. A C or C++ host
  declares it as keldranor.h does (extern \"C\", cdecl being the default of C compilers,
  or with __cdecl written out); a host that declares it __stdcall, or looks up
  _gfexfo_ or gfexfo_@100, does not find it or unbalances its stack."
  fi
  CALLING=$calling awk -v version="$version" -v bits="$bits" -v machine="$machine" \
    -v lib_machine="$lib_machine" '{
      gsub(/@VERSION@/, version); gsub(/@BITS@/, bits); gsub(/@MACHINE@/, machine)
      gsub(/@LIB_MACHINE@/, lib_machine)
      if ($0 == "@CALLING@") print ENVIRON["CALLING"]; else print
    }' cmake/README-windows.txt.in >"$p/README-windows.txt"
  (cd "$stage" && zip -qrX "$root/dist/$package.zip" "$package")
  sizes+=("$(printf '  %-6s keldranor.dll %s bytes as built, %s stripped; %s %s bytes' "$arch" \
    "$(stat -c %s "$build/keldranor.dll")" "$(stat -c %s "$p/keldranor.dll")" \
    "dist/$package.zip" "$(stat -c %s "dist/$package.zip")")")

  # Unpacked into a folder with a non-ASCII name and blanks, the kaimal case run from there.
  echo "== $arch: unpacked package, kaimal case"
  local unpacked="$root/$build/Entpackt für Lastfälle"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  unzip -q "dist/$package.zip" -d "$unpacked"
  (cd "$unpacked/$package" &&
    "$wine" keldranor-run.exe -o 'out\kaimal' 'examples\kaimal\case.txt') \
    >"$build/unpacked-kaimal.txt" 2>&1 ||
    { cat "$build/unpacked-kaimal.txt"; echo "$arch: the unpacked run failed" >&2; arch_failed=1; }
  # It loaded the DLL beside it. (Its own console lines end in CR LF on Windows.)
  local loaded
  loaded=$(tr -d '\r' <"$build/unpacked-kaimal.txt" | sed -n 's/^  Library  *//p')
  [ "$loaded" = "$(winpath "$unpacked/$package/keldranor.dll")" ] ||
    { echo "$arch: the unpacked stand-in loaded '$loaded', not the DLL beside it" >&2; arch_failed=1; }
  compare_run "$arch unpacked" "$refs/kaimal" "$unpacked/$package/out/kaimal" \
    fort.98 fort.99 kaimal.res || arch_failed=1

  [ -z "$wineserver" ] || "$wineserver" -k 2>/dev/null || true
  local finished
  finished=$(date +%s)
  summaries+=("$(printf '  %-6s exports: %s; imports: %s' "$arch" \
    "$("$tool-objdump" -p "$build/keldranor.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | tr '\n' ' ')" \
    "$("$tool-objdump" -p "$build/keldranor.dll" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')")")
  summaries+=("$(printf '  %-6s tests: %s' "$arch" "$tests_line")")
  times+=("$(printf '  %-6s build %d s, tests %d s, cases and package %d s, in all %d s' "$arch" \
    $((built - step_start)) $((tested - built)) $((finished - tested)) $((finished - step_start)))")
  [ "$arch_failed" -eq 0 ] || failed=1
}

stop_wine() { [ -z "$wineserver" ] || "$wineserver" -k 2>/dev/null || true; }
trap stop_wine EXIT
sizes=()
summaries=()
check_windows win64 build-windows x86_64-w64-mingw32 "$wine64"
check_windows win32 build-win32 i686-w64-mingw32 "$wine32"
finished=$(date +%s)

# --- Summary ----------------------------------------------------------------------------
echo
echo "== Windows summary"
printf '%s\n' "${summaries[@]}"
echo "  Cases (case, file, bytes, Linux against Windows):"
printf '%s\n' "${summary[@]}"
echo "  Packages:"
printf '%s\n' "${sizes[@]}"
echo "  Time: packages $((prepared - started)) s, Linux reference runs and:"
printf '%s\n' "${times[@]}"
echo "  Total $((finished - started)) s"
if [ "$failed" -ne 0 ]; then
  echo "scripts/windows.sh: FAILED" >&2
  exit 1
fi
echo "scripts/windows.sh: passed"
