# keldranor-run without --library loads the library beside itself, here in a folder with a
# non-ASCII name and blanks (and writes its outputs in another such folder), and no other: not
# one of the same name in the current folder, which the system's search for a bare name would
# take when none lies beside the program.
# cmake -DRUN=PROGRAM -DLIBRARY=LIBRARY -DCASE_DIR=DIR -DSCRATCH=DIR [-DEMULATOR=WINE]
#       -P library_beside.cmake
file(REMOVE_RECURSE "${SCRATCH}")
set(program_dir "${SCRATCH}/Programm für Läufe")
set(current_dir "${SCRATCH}/aktueller Ordner für Läufe")
get_filename_component(program_name "${RUN}" NAME)
get_filename_component(library_name "${LIBRARY}" NAME)
file(COPY "${RUN}" DESTINATION "${program_dir}")
file(COPY "${CASE_DIR}/" DESTINATION "${current_dir}")
file(COPY "${LIBRARY}" DESTINATION "${current_dir}")

function(run_standin output)
  execute_process(COMMAND ${EMULATOR} "${program_dir}/${program_name}" -o "${output}" case.txt
    WORKING_DIRECTORY "${current_dir}" RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# No library beside the program: refused with status 4, naming the file beside the program,
# although the current folder holds one.
run_standin(first)
if(NOT status EQUAL 4)
  message(FATAL_ERROR "without a library beside it the stand-in gave status ${status}, not 4 "
    "(a library of the current folder loaded?)\n${out}${err}")
endif()
if(NOT err MATCHES "cannot load the library [^\n]*Programm für Läufe[/\\]${library_name}: ")
  message(FATAL_ERROR "the refusal does not name the library beside the program:\n${err}")
endif()

# With the library beside the program, from the same current folder: that one is loaded.
file(COPY "${LIBRARY}" DESTINATION "${program_dir}")
run_standin(second)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "with the library beside it the stand-in gave status ${status}\n${out}${err}")
endif()
if(NOT out MATCHES "\n  Library +[^\n]*Programm für Läufe[/\\]${library_name}\n")
  message(FATAL_ERROR "the stand-in did not load the library beside it:\n${out}")
endif()
if(NOT EXISTS "${current_dir}/second/fort.98")
  message(FATAL_ERROR "the run left no fort.98")
endif()
message(STATUS "the library beside the program was loaded, the current folder's never")
