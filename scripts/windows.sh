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
command -v x86_64-w64-mingw32-gfortran-posix >/dev/null 2>&1 || pkgs+=(gfortran-mingw-w64-x86-64-posix)
command -v i686-w64-mingw32-gfortran-posix >/dev/null 2>&1 || pkgs+=(gfortran-mingw-w64-i686-posix)
command -v llvm-dlltool >/dev/null 2>&1 || pkgs+=(llvm)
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

# Every time in the packages is the last commit's (or the one the caller fixes), so that
# two builds of one commit give the same zip files.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH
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
# shellcheck disable=SC1003 # '\\' is tr's backslash, not a quote escaped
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

# The export list of a DLL as a module-definition file, read from the DLL's own export table.
write_def() { # TOOL DLL NAME
  echo "LIBRARY $3"
  echo "EXPORTS"
  "$1-objdump" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] /    /p'
}

# The commands in a shipped case file's comments, as a user types them in the unpacked
# package on Windows: the stand-in is keldranor-run.exe, Python is python, paths take
# backslashes, and the Linux-only sweep and plot tools give way to one run of the case.
windows_comments() { # FILE
  sed -E -i '/^#/{
    s#tools/keldranor-sweep -o ([^ ]+) ([^ ]+) [^ ]+#keldranor-run.exe -o \1 \2\n\#   (one run of the case; the sweep itself, keldranor-sweep, is a Linux tool: docs\\sweeps.md)#
    s#build/keldranor-run#keldranor-run.exe#
    s#(^\#[ ]+)python3 #\1python #
    s#tools/plot_trace\.py#the Linux tool keldranor-plot-trace#
    :path
    s#(^|[ (])((examples|docs|out)(\\[A-Za-z0-9_.-]+)*)/#\1\2\\#
    t path
  }' "$1"
}

# The first sentence of a case file's leading comment, for the package's list of cases.
case_summary() { # CASE_FILE
  awk '/^#/ { sub(/^# ?/, ""); text = text (text == "" ? "" : " ") $0; next } { exit }
    END { n = index(text ". ", ". "); if (n == 0) n = length(text); print substr(text, 1, n) }' \
    "$1"
}

# Stages the package of one architecture into DIR: binaries stripped, the export lists and
# import libraries, the CMake package, licence and notices, examples, docs and README.
stage_package() { # ARCH BUILD TOOL DIR
  local arch=$1 build=$2 tool=$3 p=$4 status=0 dlls=(keldranor) machine=i386:x86-64
  [ "$arch" = win32 ] && dlls+=(keldranor-stdcall) && machine=i386
  rm -rf "$p"
  mkdir -p "$p/cmake" "$p/examples" "$p/docs"
  cp "$build/keldranor-run.exe" include/keldranor.h LICENSE THIRD-PARTY-NOTICES.txt "$p/"
  "$tool-strip" --strip-all "$p/keldranor-run.exe"
  local dll
  for dll in "${dlls[@]}"; do
    cp "$build/$dll.dll" "$p/"
    "$tool-strip" --strip-all "$p/$dll.dll"
    if "$tool-objdump" -h "$p/$dll.dll" | grep -q '\.debug'; then
      echo "$arch: $dll.dll keeps debug sections after stripping" >&2
      status=1
    fi
    write_def "$tool" "$p/$dll.dll" "$dll.dll" >"$p/$dll.def"
    grep -qx '    gfexfo_' "$p/$dll.def" || { echo "$arch: gfexfo_ not in $dll.def" >&2; status=1; }
    # Import libraries: lib$dll.dll.a from the MinGW linker, $dll.lib for Microsoft's and
    # Intel's linkers from the export list.
    cp "$build/lib$dll.dll.a" "$p/"
    llvm-dlltool -m "$machine" -d "$p/$dll.def" -l "$p/$dll.lib" ||
      { echo "$arch: llvm-dlltool made no $dll.lib" >&2; status=1; }
  done
  cp "$build/zip-package/keldranorConfig.cmake" "$build/zip-package/keldranorConfigVersion.cmake" \
    "$p/cmake/"
  cp -r examples/* "$p/examples/"
  cp -r docs/* "$p/docs/"
  local f
  while IFS= read -r f; do windows_comments "$f"; done < <(find "$p/examples" -name '*.txt' \
    ! -name CMakeLists.txt)
  if grep -n -E '^#.*(build/|tools/|(examples|docs|out)/)' -r "$p/examples" --include='*.txt' \
    --exclude=CMakeLists.txt; then
    echo "$arch: Linux commands left in the comments of the shipped case files above" >&2
    status=1
  fi
  write_readme "$arch" >"$p/README-windows.txt"
  return $status
}

# README-windows.txt of one architecture, from cmake/README-windows.txt.in.
write_readme() { # ARCH
  local bits=64 machine=x86-64 lib_machine=x64 other=win32 calling cases="" dir stdcall_files=""
  calling="  The routine follows the x64 calling convention, the only one of 64-bit Windows; a
  C or C++ host declares it as keldranor.h does (extern \"C\", no other attribute)."
  if [ "$1" = win32 ]; then
    bits=32 machine=x86 lib_machine=x86 other=win64
    calling="  keldranor.dll: the routine is cdecl (the caller removes the arguments from the
  stack) and is exported undecorated, as gfexfo_ alone. A C or C++ host declares it as
  keldranor.h does (extern \"C\", cdecl being the default of C compilers).
  keldranor-stdcall.dll: the same routine with the stdcall convention (it removes its 100
  bytes of arguments itself), exported as gfexfo_ and gfexfo_@100, for hosts that call
  their external-force routines with stdcall. Its 25 arguments are four-byte addresses and
  no hidden string length follows FILNAM: a host that passes one (and so looks for
  gfexfo_@104) is not served. A host of the wrong DLL unbalances its stack and dies after
  some thousands of steps: docs\\windows.md says which DLL a host needs and how to tell."
    stdcall_files="  keldranor-stdcall.dll   the same library for hosts that call with stdcall (below),
                      exporting gfexfo_ and gfexfo_@100; keldranor-stdcall.def,
                      keldranor-stdcall.lib and libkeldranor-stdcall.dll.a are its export
                      list and import libraries, keldranor::stdcall its CMake target
                      (define KELDRANOR_STDCALL before including keldranor.h)
"
  fi
  for dir in examples/*/; do
    [ -f "$dir/case.txt" ] || continue
    cases+=$(case_summary "$dir/case.txt" | fold -s -w 73 | sed -e 's/ *$//' \
      -e "1s/^/$(printf '    %-10s ' "$(basename "$dir")")/" -e '2,$s/^/               /')$'\n'
  done
  CALLING=$calling CASES=${cases%$'\n'} STDCALL_FILES=$stdcall_files awk -v version="$version" -v bits="$bits" \
    -v machine="$machine" -v lib_machine="$lib_machine" -v other="$other" '{
      gsub(/@VERSION@/, version); gsub(/@BITS@/, bits); gsub(/@MACHINE@/, machine)
      gsub(/@LIB_MACHINE@/, lib_machine); gsub(/@OTHER@/, other)
      if ($0 == "@CALLING@") print ENVIRON["CALLING"]
      else if ($0 == "@CASES@") print ENVIRON["CASES"]
      else if ($0 == "@STDCALL_FILES@") printf "%s", ENVIRON["STDCALL_FILES"]
      else print
    }' cmake/README-windows.txt.in
}

# Packs DIR (in STAGE) into ZIP so that the zip's bytes depend on the content alone: entries
# sorted, every time SOURCE_DATE_EPOCH, fixed permissions, no extra attributes (zip -X).
pack_zip() { # STAGE DIR ZIP
  local stage=$1 dir=$2 zip=$3
  rm -f "$zip"
  find "$stage/$dir" -type d -exec chmod 755 {} +
  find "$stage/$dir" -type f -exec chmod 644 {} +
  find "$stage/$dir" -type f \( -name '*.exe' -o -name '*.dll' \) -exec chmod 755 {} +
  find "$stage/$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$stage" && find "$dir" -type f | LC_ALL=C sort | TZ=UTC zip -qX -D -@ "$zip")
}

# Builds the C host of examples/c_host against the unpacked package PKG, through its CMake
# package (find_package, MinGW import library) and through the import library for
# Microsoft's linkers (STEM.lib, which MinGW's linker reads too); on 32-bit Windows both
# again for the stdcall DLL. Each host runs 50 steps of the kaimal wind with the DLL of the
# package beside it; every one must write the same fort.99.
check_zip_hosts() { # ARCH BUILD TOOL WINE PKG
  local arch=$1 build=$2 tool=$3 wine=$4 pkg=$5 status=0 work="$root/$2/zip-hosts"
  rm -rf "$work"
  mkdir -p "$work"
  # CMAKE_PREFIX_PATH as on Windows: the toolchain's find root keeps the compiler's own
  # libraries, and packages are found outside it too.
  printf 'include("%s")\nset(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)\n' \
    "$root/cmake/$tool.cmake" >"$work/toolchain.cmake"
  local variants=(keldranor) stem first=""
  [ "$arch" = win32 ] && variants+=(keldranor-stdcall)
  for stem in "${variants[@]}"; do
    local stdcall=OFF defs=()
    [ "$stem" = keldranor-stdcall ] && stdcall=ON defs=(-DKELDRANOR_STDCALL)
    if ! { cmake -S "$pkg/examples/c_host" -B "$work/cmake-$stem" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_PREFIX_PATH="$pkg" \
      -DKELDRANOR_STDCALL=$stdcall -DCMAKE_EXE_LINKER_FLAGS=-static &&
      cmake --build "$work/cmake-$stem"; } >"$work/cmake-$stem.log" 2>&1; then
      cat "$work/cmake-$stem.log"
      echo "$arch: examples/c_host does not build from the package for $stem.dll" >&2
      status=1
      continue
    fi
    cp "$work/cmake-$stem/c_host.exe" "$pkg/c_host-cmake-$stem.exe"
    "$tool-gcc-posix" -O2 -static "${defs[@]}" -I"$pkg" "$pkg/examples/c_host/main.c" \
      "$pkg/$stem.lib" -o "$pkg/c_host-lib-$stem.exe" ||
      { echo "$arch: examples/c_host does not link with $stem.lib" >&2; status=1; continue; }
    local how
    for how in cmake lib; do
      local run="$work/run-$how-$stem"
      mkdir -p "$run"
      cp examples/kaimal/wind.inp examples/kaimal/turbine.inp "$run/"
      if ! (cd "$run" && "$wine" "$pkg/c_host-$how-$stem.exe" wind.inp turbine.inp c.res 50) \
        >"$run/console.txt" 2>&1 || ! grep -q '^50 steps: force' "$run/console.txt"; then
        cat "$run/console.txt"
        echo "$arch: the C host linked by $how with $stem failed" >&2
        status=1
      elif [ -z "$first" ]; then
        first=$run/fort.99
      elif ! cmp -s "$first" "$run/fort.99"; then
        echo "$arch: the C host linked by $how with $stem wrote another fort.99" >&2
        status=1
      fi
    done
  done
  summaries+=("$(printf '  %-6s C host from the package: %s' "$arch" \
    "$([ $status -eq 0 ] && echo "built and run with ${variants[*]}" || echo FAILED)")")
  return $status
}

# The Fortran example host, built with MinGW gfortran, loads the package's DLL with
# LoadLibrary and must write the stand-in's files (tests/hosts/fortran_host_test.sh). On
# 32-bit Windows the stdcall host does the same with keldranor-stdcall.dll under both its
# names, and then runs 25,000 steps, beyond the ~10,000 calls after which a host that lost
# 100 bytes of its 1 MB stack per call overflows it; with the cdecl DLL it must fail so
# (tried, so that the check stays sharp).
check_fortran_hosts() { # ARCH BUILD TOOL WINE PKG
  local arch=$1 build=$2 tool=$3 wine=$4 pkg=$5 status=0 work="$root/$2/fortran-host"
  rm -rf "$work"
  local kinds=(cdecl) kind
  [ "$arch" = win32 ] && kinds+=(stdcall)
  for kind in "${kinds[@]}"; do
    local stdcall=OFF
    [ "$kind" = stdcall ] && stdcall=ON
    if ! { cmake -S examples/fortran_host -B "$work/build-$kind" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$tool.cmake" -DCMAKE_Fortran_FLAGS="-Wall -Werror" \
      -DKELDRANOR_STDCALL=$stdcall && cmake --build "$work/build-$kind"; } \
      >"$work-$kind.log" 2>&1; then
      cat "$work-$kind.log"
      echo "$arch: examples/fortran_host does not build ($kind)" >&2
      status=1
    fi
  done
  [ $status -eq 0 ] || return 1
  export KELDRANOR_HOST_WINE=$wine
  local test=tests/hosts/fortran_host_test.sh ref="$root/$linux/keldranor-run" done=()
  bash $test "$root" "$work/cdecl" "$ref" "$pkg/keldranor.dll" "$work/build-cdecl/fortran_host.exe" &&
    done+=("keldranor.dll") || status=1
  if [ "$arch" = win32 ]; then
    local name
    for name in gfexfo_ gfexfo_@100; do
      bash $test "$root" "$work/stdcall-$name" "$ref" "$pkg/keldranor-stdcall.dll" \
        "$work/build-stdcall/fortran_host.exe" "$name" && done+=("stdcall $name") || status=1
    done
    local dll
    for dll in keldranor-stdcall keldranor; do
      local long="$work/long-$dll" ok=0
      mkdir -p "$long"
      cp examples/kaimal/wind.inp examples/kaimal/turbine.inp "$long/"
      (cd "$long" && timeout 300 "$wine" "$work/build-stdcall/fortran_host.exe" \
        "$(winpath "$pkg/$dll.dll")" wind.inp turbine.inp long.res 25000 0.1 gfexfo_) \
        >"$long/console.txt" 2>&1 && grep -q '^25000 steps: force' "$long/console.txt" && ok=1
      if [ "$dll" = keldranor-stdcall ] && [ $ok -eq 0 ]; then
        tail -5 "$long/console.txt"
        echo "$arch: the stdcall host did not run 25,000 steps of $dll.dll" >&2
        status=1
      elif [ "$dll" = keldranor ] && [ $ok -eq 1 ]; then
        echo "$arch: the stdcall host ran 25,000 steps of the cdecl DLL: the check is blunt" >&2
        status=1
      fi
    done
    [ $status -ne 0 ] || done+=("and 25,000 steps (with the cdecl DLL it overflows its stack, as it must)")
  fi
  unset KELDRANOR_HOST_WINE
  summaries+=("$(printf '  %-6s Fortran host, the stand-in'"'"'s bytes: %s' "$arch" "${done[*]}")")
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

  # The package: what a user unzips. Packed twice, the second time after the shipped
  # binaries were compiled and linked again in the same folder: the same zip, byte for byte.
  echo "== $arch: package"
  local package=keldranor-$version-$arch stage="$root/$build/package"
  local shipped=(keldranor keldranor-run)
  [ "$arch" = win32 ] && shipped+=(keldranor_stdcall)
  stage_package "$arch" "$build" "$tool" "$stage/$package" || arch_failed=1
  pack_zip "$stage" "$package" "$root/dist/$package.zip"
  find "$build/CMakeFiles" \( -path '*/keldranor.dir/*' -o -path '*/keldranor_stdcall.dir/*' \
    -o -path '*/keldranor-run.dir/*' \) \( -name '*.obj' -o -name '*.res' -o -name objects.a \) -delete
  rm -f "$build"/keldranor*.dll "$build"/keldranor-run.exe "$build"/libkeldranor*.dll.a
  cmake --build "$build" -j "$jobs" --target "${shipped[@]}" >/dev/null
  stage_package "$arch" "$build" "$tool" "$stage/$package" >/dev/null 2>&1 || arch_failed=1
  pack_zip "$stage" "$package" "$root/$build/$package-rebuilt.zip"
  if ! cmp -s "dist/$package.zip" "$build/$package-rebuilt.zip"; then
    echo "$arch: a second build gives another zip (is SOURCE_DATE_EPOCH fixed?)" >&2
    arch_failed=1
  fi
  local p=$stage/$package
  sizes+=("$(printf '  %-6s keldranor.dll %s bytes as built, %s stripped; %s %s bytes, sha256 %s' \
    "$arch" "$(stat -c %s "$build/keldranor.dll")" "$(stat -c %s "$p/keldranor.dll")" \
    "dist/$package.zip" "$(stat -c %s "dist/$package.zip")" \
    "$(sha256sum "dist/$package.zip" | cut -c1-16)")")
  if [ "$arch" = win32 ]; then
    sizes+=("$(printf '  %-6s keldranor-stdcall.dll %s bytes as built, %s stripped' "$arch" \
      "$(stat -c %s "$build/keldranor-stdcall.dll")" "$(stat -c %s "$p/keldranor-stdcall.dll")")")
  fi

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

  # Hosts built against the unpacked package: the C host of examples/c_host through
  # find_package(keldranor 2) and the MinGW import library, and through keldranor.lib; on
  # 32-bit Windows the same for the stdcall DLL. Each runs 50 steps of the kaimal wind.
  echo "== $arch: hosts built against the unpacked package"
  local hosts="$root/$build/hosts"
  rm -rf "$hosts"
  mkdir -p "$hosts"
  unzip -q "dist/$package.zip" -d "$hosts"
  check_zip_hosts "$arch" "$build" "$tool" "$wine" "$hosts/$package" || arch_failed=1

  # The Fortran example host, loading the DLL of the package with LoadLibrary: the stand-in's
  # files for a case with the body at rest; on 32-bit Windows also the stdcall host.
  echo "== $arch: Fortran host"
  check_fortran_hosts "$arch" "$build" "$tool" "$wine" "$hosts/$package" || arch_failed=1

  [ -z "$wineserver" ] || "$wineserver" -k 2>/dev/null || true
  local finished
  finished=$(date +%s)
  summaries+=("$(printf '  %-6s exports: %s; imports: %s' "$arch" \
    "$("$tool-objdump" -p "$build/keldranor.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | tr '\n' ' ')" \
    "$("$tool-objdump" -p "$build/keldranor.dll" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')")")
  if [ "$arch" = win32 ]; then
    summaries+=("$(printf '  %-6s keldranor-stdcall.dll exports: %s' "$arch" \
      "$(sed -n 's/^    //p' "$p/keldranor-stdcall.def" | tr '\n' ' ')")")
  fi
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
