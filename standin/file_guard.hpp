// What the stand-in reads and writes is checked before it is touched: inputs must be regular
// files (a FIFO would block, a device never end, a folder read as empty), and no output of a
// run may be one of its inputs or another of its outputs.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace keldranor::standin {

// "a folder", "a FIFO (named pipe)", "a device", "a socket", or "not a regular file" for a
// file that is neither a regular file nor one of those; "" for a regular file.
std::string not_regular_kind(const std::filesystem::file_status& status);

// Reads a whole regular file into `text`. A FIFO, device or folder is refused at once, without
// blocking: the file is opened without waiting for a writer and looked at before reading.
// On failure `error` says why ("is a FIFO (named pipe); only a regular file is read", or the
// system's reason) and the function returns false.
bool read_regular_file(const std::filesystem::path& path, std::string& text, std::string& error);

// True when the two names denote the same file: the same file on disk when both exist (hard
// and symbolic links included), else the same path once links and dots are resolved.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Opens a file for reading only when it is a regular file, without blocking on a FIFO;
// nullptr otherwise.
std::FILE* open_regular_for_reading(const std::filesystem::path& path);

// Creates `path` afresh for writing, removing first whatever holds the name, so that the
// opening neither blocks on a FIFO nor writes through into another file. nullptr on failure,
// with the system's reason in `error`.
std::FILE* create_fresh(const std::filesystem::path& path, std::string& error);

// Renames the finished `part` to `path`, replacing it; on failure removes `part` and puts the
// system's reason in `error`.
bool replace_with(const std::filesystem::path& part, const std::filesystem::path& path,
                  std::string& error);

} // namespace keldranor::standin
