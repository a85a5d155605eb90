// File names as text: what the command line and the case file give, and what messages show.
// On Windows a path holds UTF-16, and a narrow name converts through the ANSI code page, which
// has no letters for most of the world's names: text that is valid UTF-8 is taken as UTF-8
// there, other bytes in the ANSI code page, and a path is shown in UTF-8. Elsewhere a path is
// its bytes.
#pragma once

#include <filesystem>
#include <string>

namespace keldranor::standin {

// True when `text` is valid UTF-8 (plain ASCII included).
bool valid_utf8(const std::string& text);

// The path a name of the command line or a case file denotes.
std::filesystem::path path_from_text(const std::string& text);

// The path as text for messages and summary.json: its bytes (POSIX), its UTF-8 (Windows).
std::string path_text(const std::filesystem::path& path);

} // namespace keldranor::standin
