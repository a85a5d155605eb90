// Loading the library at run time, as a host does, with the system's own text when it fails:
// one implementation per platform, library_loader_posix.cpp (dlopen and dlsym) and
// library_loader_windows.cpp (LoadLibrary and GetProcAddress).
#pragma once

#include <string>

namespace keldranor::standin {

// The library loaded when none is named: the one beside this program (the build folder, an
// unpacked Windows package), else, on POSIX systems, the installed one in the library folder
// of the prefix the program is installed in. The path is absolute (UTF-8 on Windows), never a
// bare name, for which the system's search would look in the current folder too; when neither
// file is there it names the one beside the program, which the error message then shows.
std::string default_library();

// Loads the library; nullptr on failure, with the system's reason in `error`. A name without
// a folder is left to the system's search (on Windows the program's own folder comes first).
// On Windows a name that is valid UTF-8 is taken as UTF-8, anything else in the ANSI code
// page (the one of the command line), as the library takes its file names.
void* load_library(const std::string& path, std::string& error);

// The address of an exported routine; nullptr when the library has none of that name, with
// the system's reason in `error`.
void* find_routine(void* library, const char* name, std::string& error);

} // namespace keldranor::standin
