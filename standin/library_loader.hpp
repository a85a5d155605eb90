// Loading the library at run time, as a host does: dlopen and dlsym on POSIX systems,
// LoadLibrary and GetProcAddress on Windows, with the system's own text when it fails.
#pragma once

#include <string>

namespace keldranor::standin {

// Loads the library; nullptr on failure, with the system's reason in `error`. A name without
// a folder is left to the system's search (on Windows the program's own folder comes first).
void* load_library(const std::string& path, std::string& error);

// The address of an exported routine; nullptr when the library has none of that name, with
// the system's reason in `error`.
void* find_routine(void* library, const char* name, std::string& error);

} // namespace keldranor::standin
