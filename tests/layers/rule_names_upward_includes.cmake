# Runs scripts/check_layers.sh on a small tree with an upward include in each spelling, and
# allowed includes beside them: each upward one must be reported with its file and line, no
# allowed one may be.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P rule_names_upward_includes.cmake
cmake_minimum_required(VERSION 3.20)

set(tree ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/src/fft/upward.cpp
  "#include \"fft/fft_types.hpp\"\n"          # 1 own folder
  "#include \"platform/heap.hpp\"\n"          # 2 the one header below it may see
  "#include <vector>\n"                       # 3 the standard library
  "#include \"wind/timgen.hpp\"\n"            # 4 up
  "#include <wind/timgen.hpp>\n"              # 5 up
  "#include \"fft/../wind/timgen.hpp\"\n"     # 6 up, through its own folder
  "#include \"../wind/timgen.hpp\"\n"         # 7 up, relative to the file
  "#include \"platform/format.hpp\"\n")       # 8 below, but not the heap
file(WRITE ${tree}/src/wind/below.cpp
  "#include \"fft/fft_entry.hpp\"\n"
  "#include <sys/stat.h>\n"
  "#include \"model/records.hpp\"\n")
file(WRITE ${tree}/standin/host.cpp
  "#include \"keldranor.h\"\n"
  "#include \"../src/model/records.hpp\"\n"   # 2 up: a relative name into src/
  "#include \"elementary/elementary_kernels.hpp\"\n" # 3 the kernels, which it may see
  "#include <platform/elementary.hpp>\n")      # 4 a library folder
file(WRITE ${tree}/src/elementary/kernels.hpp
  "#include <cmath>\n"                        # 1 the standard library
  "#include \"platform/heap.hpp\"\n")          # 2 the bottom sees nothing above it
file(WRITE ${tree}/src/platform/elementary.hpp
  "#include \"elementary/elementary_kernels.hpp\"\n")

execute_process(COMMAND bash ${SOURCE_DIR}/scripts/check_layers.sh ${tree}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(failures "")
if(rc EQUAL 0)
  list(APPEND failures "the rule passed a tree with upward includes")
endif()
foreach(place src/fft/upward.cpp:4 src/fft/upward.cpp:5 src/fft/upward.cpp:6
              src/fft/upward.cpp:7 src/fft/upward.cpp:8 standin/host.cpp:2 standin/host.cpp:4
              src/elementary/kernels.hpp:2)
  if(NOT out MATCHES "${place}:")
    list(APPEND failures "not reported: ${place}")
  endif()
endforeach()
foreach(place src/fft/upward.cpp:1 src/fft/upward.cpp:2 src/fft/upward.cpp:3 src/wind/below.cpp
              standin/host.cpp:1 standin/host.cpp:3 src/elementary/kernels.hpp:1
              src/platform/elementary.hpp)
  if(out MATCHES "${place}:")
    list(APPEND failures "reported though allowed: ${place}")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "scripts/check_layers.sh:\n  ${failures}\nIt said:\n${out}")
endif()
message(STATUS "every upward include reported:\n${out}")
