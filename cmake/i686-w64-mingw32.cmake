# Cross build for 32-bit Windows with Debian's MinGW-w64 (the POSIX-thread compilers):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
# Produces a PE32 keldranor.dll and keldranor-run.exe, both linked statically, for hosts that
# are 32-bit processes. When 32-bit Wine is found, CTest runs the test programs through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_Fortran_COMPILER i686-w64-mingw32-gfortran-posix) # examples/fortran_host

# Single and double precision in SSE2 registers, each operation rounded once to its own
# format, as on x86-64. GCC's i686 default is the x87 unit, which keeps intermediate results
# in extended precision and rounds them a second time when they are stored: other bytes.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Eigen is header-only: the build machine's Debian package (libeigen3-dev) serves the stand-in's
# modal summary in every target's build.
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's package folder")

# The 32-bit loader of Debian's wine32 package rather than the wrapper script.
find_program(KELDRANOR_WINE NAMES wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT KELDRANOR_WINE)
  find_program(KELDRANOR_WINE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
endif()
if(KELDRANOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDRANOR_WINE})
endif()

# GoogleTest from Debian's source package (googletest), compiled with this compiler.
set(KELDRANOR_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
