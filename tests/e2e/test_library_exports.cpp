// The built library as the host's loader sees it: one exported routine, and no dependency
// beyond the C runtime (on Windows: beyond system DLLs), so that it loads into any host
// whatever C++ runtime that host has. ELF dynamic tables on Linux, PE export and import
// tables on Windows, read from the file itself.
#ifndef _WIN32
#include <elf.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A sanitized build links the sanitizer runtimes into every program and library.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif
#else
constexpr bool SANITIZED_BUILD = false;
#endif

#ifndef _WIN32

struct DynamicView {
  std::set<std::string> exported; // defined, global or weak, default or protected visibility
  std::vector<std::string> needed;
  std::string error;
};

DynamicView read_dynamic_view(const std::string& path) {
  DynamicView view;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64) {
    view.error = "not a 64-bit ELF file";
    return view;
  }
  auto at = [&](std::size_t offset, std::size_t size) -> const char* {
    return offset + size <= image.size() ? image.data() + offset : nullptr;
  };
  Elf64_Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const char* p = at(eh.e_shoff + i * eh.e_shentsize, sizeof(Elf64_Shdr));
    if (p == nullptr) {
      view.error = "truncated section table";
      return view;
    }
    std::memcpy(&sections[i], p, sizeof(Elf64_Shdr));
  }
  auto string_at = [&](const Elf64_Shdr& strtab, std::size_t index) {
    const char* p = at(strtab.sh_offset + index, 1);
    return p ? std::string(p, strnlen(p, strtab.sh_size - index)) : std::string();
  };
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strtab = sections[sh.sh_link];
    if (sh.sh_type == SHT_DYNSYM) {
      for (std::size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
        Elf64_Sym sym;
        const char* p = at(sh.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
        if (p == nullptr) break;
        std::memcpy(&sym, p, sizeof sym);
        const int bind = ELF64_ST_BIND(sym.st_info);
        const int vis = ELF64_ST_VISIBILITY(sym.st_other);
        if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) &&
            (vis == STV_DEFAULT || vis == STV_PROTECTED)) {
          view.exported.insert(string_at(strtab, sym.st_name));
        }
      }
    } else if (sh.sh_type == SHT_DYNAMIC) {
      for (std::size_t k = 0; k < sh.sh_size / sizeof(Elf64_Dyn); ++k) {
        Elf64_Dyn dyn;
        const char* p = at(sh.sh_offset + k * sizeof(Elf64_Dyn), sizeof dyn);
        if (p == nullptr || (std::memcpy(&dyn, p, sizeof dyn), dyn.d_tag == DT_NULL)) break;
        if (dyn.d_tag == DT_NEEDED) view.needed.push_back(string_at(strtab, dyn.d_un.d_val));
      }
    }
  }
  return view;
}

TEST(LibraryExports, OnlyTheEntryRoutineIsExported) {
  const DynamicView view = read_dynamic_view(KELDRANOR_LIBRARY_PATH);
  ASSERT_EQ(view.error, "");
  EXPECT_EQ(view.exported, std::set<std::string>{"gfexfo_"});
}

TEST(LibraryExports, DependsOnTheCRuntimeOnly) {
  const DynamicView view = read_dynamic_view(KELDRANOR_LIBRARY_PATH);
  ASSERT_EQ(view.error, "");
  // The C++ runtime and the compiler's support library are linked in, never needed.
  auto allowed = [](const std::string& name) {
    if (SANITIZED_BUILD && (name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0))
      return true;
    return name.rfind("libc.so", 0) == 0 || name.rfind("libm.so", 0) == 0 ||
           name.rfind("ld-linux", 0) == 0;
  };
  for (const std::string& name : view.needed) {
    EXPECT_TRUE(allowed(name)) << "unexpected dependency " << name;
  }
  EXPECT_FALSE(view.needed.empty()) << "no NEEDED entry found, yet the library calls the C runtime";
}

#else

// Little-endian fields of a PE image.
struct PeImage {
  std::vector<char> bytes;
  std::uint32_t u16(std::size_t at) const {
    return at + 2 <= bytes.size() ? std::uint32_t(std::uint8_t(bytes[at])) |
                                        std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
                                  : 0;
  }
  std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
  std::string text(std::size_t at) const {
    if (at >= bytes.size()) return {};
    return std::string(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at));
  }
};

struct PeView {
  std::set<std::string> exported;              // names in the export table
  std::map<std::string, std::uint32_t> target; // each name's address (RVA) in the image
  std::vector<std::string> imported;           // DLLs in the import table
  std::string error;
};

PeView read_pe_view(const std::string& path) {
  PeView view;
  std::ifstream in(path, std::ios::binary);
  PeImage pe{
      std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
  if (pe.bytes.size() < 64 || pe.u16(0) != 0x5A4D) { // "MZ"
    view.error = "not a PE file";
    return view;
  }
  // The image is of the tests' own width, so that a host of that width can load it: PE32+
  // for x86-64, PE32 for x86 (whose optional header is 16 bytes shorter before the
  // directories).
  constexpr bool wide = sizeof(void*) == 8;
  const std::size_t nt = pe.u32(0x3C);
  const std::size_t file_header = nt + 4;
  if (pe.u32(nt) != 0x00004550 || pe.u16(nt + 24) != (wide ? 0x20Bu : 0x10Bu) || // "PE\0\0"
      pe.u16(file_header) != (wide ? 0x8664u : 0x14Cu)) {
    view.error = wide ? "not a 64-bit PE image for x86-64" : "not a 32-bit PE image for x86";
    return view;
  }
  const std::uint32_t nsections = pe.u16(file_header + 2);
  const std::size_t optional = file_header + 20;
  const std::size_t sections = optional + pe.u16(file_header + 16);
  // A relative virtual address as an offset in the file, through the section table.
  auto offset = [&](std::uint32_t rva) -> std::size_t {
    for (std::uint32_t k = 0; k < nsections; ++k) {
      const std::size_t sh = sections + 40 * k;
      const std::uint32_t va = pe.u32(sh + 12), size = std::max(pe.u32(sh + 8), pe.u32(sh + 16));
      if (rva >= va && rva < va + size) return rva - va + pe.u32(sh + 20);
    }
    return pe.bytes.size();
  };
  const std::size_t directories = optional + (wide ? 112 : 96); // export, import, ... pairs
  if (const std::uint32_t rva = pe.u32(directories); rva != 0) {
    const std::size_t dir = offset(rva);
    const std::uint32_t nnames = pe.u32(dir + 24);
    const std::size_t functions = offset(pe.u32(dir + 28));
    const std::size_t names = offset(pe.u32(dir + 32));
    const std::size_t ordinals = offset(pe.u32(dir + 36));
    for (std::uint32_t k = 0; k < nnames; ++k) {
      const std::string name = pe.text(offset(pe.u32(names + 4 * k)));
      view.exported.insert(name);
      view.target[name] = pe.u32(functions + 4 * pe.u16(ordinals + 2 * k));
    }
  }
  if (const std::uint32_t rva = pe.u32(directories + 8); rva != 0) {
    for (std::size_t d = offset(rva); d + 20 <= pe.bytes.size() && pe.u32(d + 12) != 0; d += 20)
      view.imported.push_back(pe.text(offset(pe.u32(d + 12))));
  }
  return view;
}

TEST(LibraryExports, OnlyTheEntryRoutineIsExported) {
  const PeView view = read_pe_view(KELDRANOR_LIBRARY_PATH);
  ASSERT_EQ(view.error, "");
  EXPECT_EQ(view.exported, std::set<std::string>{"gfexfo_"});
}

#if defined(KELDRANOR_STDCALL_LIBRARY_PATH)
// The stdcall build for 32-bit hosts: the one routine under its decorated name (100 bytes
// of arguments) and under the plain name that hosts look up, both the same code.
TEST(LibraryExports, TheStdcallLibraryExportsTheRoutineUnderTwoNamesOnly) {
  const PeView view = read_pe_view(KELDRANOR_STDCALL_LIBRARY_PATH);
  ASSERT_EQ(view.error, "");
  EXPECT_EQ(view.exported, (std::set<std::string>{"gfexfo_", "gfexfo_@100"}));
  ASSERT_EQ(view.target.count("gfexfo_"), 1u);
  ASSERT_EQ(view.target.count("gfexfo_@100"), 1u);
  EXPECT_NE(view.target.at("gfexfo_"), 0u);
  EXPECT_EQ(view.target.at("gfexfo_"), view.target.at("gfexfo_@100"));
}
#endif

TEST(LibraryExports, ImportsOnlySystemLibraries) {
  // The compiler's runtimes (libstdc++, libgcc, winpthread) are linked in, never imported.
  auto system_library = [](std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "kernel32.dll" || name == "msvcrt.dll" || name == "ucrtbase.dll" ||
           name.rfind("api-ms-win-", 0) == 0;
  };
  for (const char* path : {
         KELDRANOR_LIBRARY_PATH,
#if defined(KELDRANOR_STDCALL_LIBRARY_PATH)
             KELDRANOR_STDCALL_LIBRARY_PATH,
#endif
       }) {
    SCOPED_TRACE(path);
    const PeView view = read_pe_view(path);
    ASSERT_EQ(view.error, "");
    for (const std::string& name : view.imported)
      EXPECT_TRUE(system_library(name)) << "unexpected dependency " << name;
    EXPECT_FALSE(view.imported.empty()) << "no import found, yet the library calls the system";
  }
}

#endif

} // namespace
