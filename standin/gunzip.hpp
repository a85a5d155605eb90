// Reading a gzip-compressed file (a trace that a sweep compressed, fort.98.gz) without a
// compression library: the gzip members (RFC 1952) and their DEFLATE data (RFC 1951) are
// decoded here, and the text is handed on in pieces as it comes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace keldranor::standin {

// Takes each piece of the decompressed text, in order.
using TextSink = std::function<void(const char* data, std::size_t size)>;

// Decompresses every member of the gzip file `path` into `sink`, checking each member's CRC-32
// and length. False when the file cannot be read, is not gzip, or is damaged or cut short;
// `error` then says why and at which byte of the file. What came before the fault has been
// handed on.
bool gunzip(const std::filesystem::path& path, const TextSink& sink, std::string& error);

// The same on compressed bytes already in memory; `name` names them in messages.
bool gunzip_bytes(const unsigned char* data, std::size_t size, const std::string& name,
                  const TextSink& sink, std::string& error);

} // namespace keldranor::standin
