# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-thread compilers, which
# give std::thread and friends): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
# Produces keldranor.dll and keldranor-run.exe, both linked statically. When Wine is found,
# CTest runs the test programs through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_Fortran_COMPILER x86_64-w64-mingw32-gfortran-posix) # examples/fortran_host

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Eigen is header-only: the build machine's Debian package (libeigen3-dev) serves the stand-in's
# modal summary in every target's build.
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's package folder")

# The 64-bit loader itself rather than Debian's wrapper script, which only adds a hint about
# the 32-bit Wine to every run.
find_program(KELDRANOR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KELDRANOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDRANOR_WINE})
endif()

# GoogleTest from Debian's source package (googletest), compiled with this compiler.
set(KELDRANOR_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
