/*
 * Decodes gzip data held in memory and passes the text to a sink in pieces. Inflater::members
 * loops over the members; for each one, member reads the header, decodes blocks until one is
 * marked last, and compares the trailer with the running CRC and length. Compressed blocks meet in
 * codes, which turns Huffman symbols into bytes and copies, while stored blocks are copied
 * straight across. All output goes through put, which keeps enough recent bytes in out_ for later
 * matches. Bit-level reads run ahead of the bits used, so align_to_byte must come before any
 * direct read of data_.
 */
#include "gunzip.hpp"
#include "path_text.hpp"
#include "file_guard.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace keldranor::standin {
namespace {

constexpr int MAX_CODE_BITS = 15;                     // longest DEFLATE code
constexpr std::size_t WINDOW = 32768;                 // farthest a match reaches back
constexpr std::size_t FLUSH_AT = (1u << 20) + WINDOW; // output gathered before it is handed on

// The DEFLATE length and distance codes: base values and extra bits (RFC 1951, 3.2.5).
constexpr std::uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DIST_BASE[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths of its code-length code.
constexpr std::uint8_t CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

// Each entry is the effect of one byte on the CRC, worked out lowest bit first. For n = 128, seven
// shifts leave 1 and the eighth gives 0xEDB88320.
std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

// A canonical Huffman code as a table indexed by the next MAX_CODE_BITS input bits (first
// bit lowest): each entry holds symbol << 4 | code length, 0 where no code begins so.
struct Huffman {
  std::vector<std::uint16_t> table;
};

// False for lengths that over-subscribe the code; an incomplete code is allowed (a block
// with a single distance code has one), its unused entries stay 0.
bool build_code(Huffman& h, const std::uint8_t* lengths, int symbols) {
  int count[MAX_CODE_BITS + 1] = {};
  for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
  // Length 0 marks an unused symbol; counted, it would shift the first codes computed below.
  count[0] = 0;
  int left = 1;
  for (int len = 1; len <= MAX_CODE_BITS; ++len) {
    // `left` is the number of codes still free at this length, doubling with each added bit. Three
    // codes of length 1 give 2 - 3 = -1 and are refused.
    left = (left << 1) - count[len];
    if (left < 0) return false;
  }
  int next[MAX_CODE_BITS + 2] = {};
  for (int len = 1, code = 0; len <= MAX_CODE_BITS; ++len) {
    // Gives the first code of each length. For symbols 0, 1, 2 of lengths 2, 1, 2, length 1 starts
    // at 0 and length 2 at (0 + 1) << 1 = 2, so symbol 1 gets 0, symbol 0 gets 10 and symbol 2
    // gets 11 in binary.
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  h.table.assign(std::size_t(1) << MAX_CODE_BITS, 0);
  for (int s = 0; s < symbols; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const int code = next[len]++;
    int reversed = 0;
    // Codes arrive highest bit first, but peek puts the first bit lowest, so the index is the
    // reversed code. Code 110 becomes 3 and fills entries 3, 11, 19 and so on, whatever bits
    // follow it.
    for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
    for (std::size_t j = std::size_t(reversed); j < h.table.size(); j += std::size_t(1) << len) {
      h.table[j] = std::uint16_t(s << 4 | len);
    }
  }
  return true;
}

// The input and the sink are held by pointer and reference, so both must outlive the object.
class Inflater {
public:
  Inflater(const unsigned char* data, std::size_t size, const TextSink& sink)
      : data_(data), size_(size), sink_(sink), crc_(crc_table()) {}

  bool members(std::string& error);

private:
  bool fail(const std::string& why) {
    if (error_.empty()) error_ = why + " (at byte " + std::to_string(pos_) + ")";
    return false;
  }
  // The next `n` bits (n <= 16), first bit lowest; past the end they read as 0 and the
  // overrun is noted.
  std::uint32_t peek(int n) {
    while (count_ < n) {
      const std::uint32_t byte = pos_ < size_ ? data_[pos_] : 0u;
      if (pos_ >= size_) ++past_end_;
      ++pos_;
      bits_ |= std::uint64_t(byte) << count_;
      count_ += 8;
    }
    return std::uint32_t(bits_ & ((std::uint64_t(1) << n) - 1));
  }
  void drop(int n) {
    bits_ >>= n;
    count_ -= n;
  }
  std::uint32_t take(int n) {
    const std::uint32_t v = peek(n);
    drop(n);
    return v;
  }
  // Padding zeros sit above the real bits, so input is overrun only when fewer bits are held than
  // were padded. With 8 real and 8 padded bits, using 7 leaves 9 and is fine; using 9 leaves 7 and
  // is an overrun.
  bool cut_short() const { return past_end_ * 8 > std::size_t(count_); }
  std::size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  // The byte position of the bit reader, the bits held back returned to the input.
  void align_to_byte() {
    // Whole bytes were loaded, so the remainder is the unused part of the current byte. With 21
    // bits held, 5 are dropped and pos_ steps back 2 bytes.
    drop(count_ % 8);
    pos_ -= std::size_t(count_ / 8);
    past_end_ = 0;
    bits_ = 0;
    count_ = 0;
  }
  int decode(const Huffman& h);
  void put(unsigned char c) {
    out_.push_back(c);
    // At 1081344 bytes this hands on 1048576 and keeps the last 32768, the farthest a match can
    // reach.
    if (out_.size() >= FLUSH_AT) hand_on(out_.size() - WINDOW);
  }
  void hand_on(std::size_t n);
  bool header();
  bool stored_block();
  bool fixed_block();
  bool dynamic_block();
  bool codes(const Huffman& lit, const Huffman& dist);
  bool member();

  const unsigned char* data_;
  std::size_t size_;
  const TextSink& sink_;
  std::array<std::uint32_t, 256> crc_;
  std::size_t pos_ = 0;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  std::size_t past_end_ = 0; // zero bytes read past the end into bits_
  std::vector<unsigned char> out_;
  std::uint32_t crc_value_ = 0xFFFFFFFFu;
  std::uint32_t length_ = 0; // the member's output length modulo 2^32
  std::string error_;
};

int Inflater::decode(const Huffman& h) {
  const std::uint16_t entry = h.table[peek(MAX_CODE_BITS)];
  const int len = entry & 15;
  // A real entry has a length of at least 1, even for symbol 0, so 0 can only mean that no code
  // matches.
  if (len == 0) return -1;
  drop(len);
  return entry >> 4;
}

void Inflater::hand_on(std::size_t n) {
  std::uint32_t c = crc_value_;
  // The checksum must take in these bytes before they are erased from out_.
  for (std::size_t i = 0; i < n; ++i) c = crc_[(c ^ out_[i]) & 0xFF] ^ (c >> 8);
  crc_value_ = c;
  length_ += std::uint32_t(n);
  sink_(reinterpret_cast<const char*>(out_.data()), n);
  out_.erase(out_.begin(), out_.begin() + std::ptrdiff_t(n));
}

bool Inflater::header() {
  if (remaining() < 10) return fail("the gzip header is cut short");
  const unsigned char* h = data_ + pos_;
  if (h[0] != 0x1F || h[1] != 0x8B) return fail("not a gzip file");
  if (h[2] != 8) return fail("not DEFLATE data (compression method " + std::to_string(h[2]) + ")");
  const unsigned flags = h[3];
  if (flags & 0xE0) return fail("reserved gzip header flags are set");
  pos_ += 10;
  if (flags & 0x04) { // FEXTRA
    if (remaining() < 2) return fail("the gzip header is cut short");
    const std::size_t xlen = std::size_t(data_[pos_]) | std::size_t(data_[pos_ + 1]) << 8;
    pos_ += 2;
    if (remaining() < xlen) return fail("the gzip header is cut short");
    pos_ += xlen;
  }
  // The optional fields follow one another in this fixed order, so each must be skipped to find
  // the next.
  for (unsigned field : {0x08u, 0x10u}) { // FNAME, FCOMMENT: zero-terminated
    if (!(flags & field)) continue;
    while (pos_ < size_ && data_[pos_] != 0) ++pos_;
    if (pos_ == size_) return fail("the gzip header is cut short");
    ++pos_;
  }
  if (flags & 0x02) pos_ += 2; // FHCRC
  return pos_ <= size_ || fail("the gzip header is cut short");
}

bool Inflater::stored_block() {
  // Table lookups may have loaded bytes beyond the block header; they go back to the input before
  // the length is read directly.
  align_to_byte();
  if (remaining() < 4) return fail("the compressed data are cut short");
  const unsigned len = unsigned(data_[pos_]) | unsigned(data_[pos_ + 1]) << 8;
  const unsigned nlen = unsigned(data_[pos_ + 2]) | unsigned(data_[pos_ + 3]) << 8;
  pos_ += 4;
  // The second field is the complement of the first: length 5 comes with 0xFFFA.
  if ((len ^ 0xFFFFu) != nlen) return fail("a stored block's length is damaged");
  if (remaining() < len) return fail("the compressed data are cut short");
  for (unsigned i = 0; i < len; ++i) put(data_[pos_ + i]);
  pos_ += len;
  return true;
}

bool Inflater::codes(const Huffman& lit, const Huffman& dist) {
  while (true) {
    const int symbol = decode(lit);
    // The padding zeros can decode to a valid symbol, so the overrun is tested along with the code
    // itself.
    if (symbol < 0 || cut_short()) {
      return fail(cut_short() ? "the compressed data are cut short" : "an invalid code");
    }
    if (symbol < 256) {
      put(static_cast<unsigned char>(symbol));
      continue;
    }
    if (symbol == 256) return true;
    if (symbol > 285) return fail("an invalid length code");
    // Symbol 266 has base 13 and one extra bit, so it stands for a length of 13 or 14.
    const std::size_t length = LENGTH_BASE[symbol - 257] + take(LENGTH_EXTRA[symbol - 257]);
    const int d = decode(dist);
    if (d < 0 || d > 29) return fail("an invalid distance code");
    const std::size_t distance = DIST_BASE[d] + take(DIST_EXTRA[d]);
    if (cut_short()) return fail("the compressed data are cut short");
    // out_ is emptied after each member, so a match cannot reach into the previous one. The
    // longest distance, 24577 + 8191 = 32768, still fits what put retains after handing on.
    if (distance > out_.size()) return fail("a match reaches back before the start");
    // Copying byte by byte lets a match overlap its own output: distance 1 and length 5 after an
    // "a" add five more. Reading the size anew each time keeps the source right when put hands
    // bytes on midway.
    for (std::size_t i = 0; i < length; ++i) put(out_[out_.size() - distance]);
  }
}

bool Inflater::fixed_block() {
  static const auto codes_ = [] {
    std::pair<Huffman, Huffman> c;
    std::uint8_t lengths[288];
    // Symbols 286 and 287 take part only so that the other codes come out right; codes refuses
    // them.
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    build_code(c.first, lengths, 288);
    std::uint8_t five[30];
    // Thirty 5-bit codes leave two of the 32 patterns without an entry, and decode returns -1 for
    // those.
    for (auto& l : five) l = 5;
    build_code(c.second, five, 30);
    return c;
  }();
  return codes(codes_.first, codes_.second);
}

bool Inflater::dynamic_block() {
  // The declarators are evaluated left to right, which the order of the fields in the stream
  // requires.
  const int nlit = int(take(5)) + 257, ndist = int(take(5)) + 1, nlen = int(take(4)) + 4;
  if (nlit > 286 || ndist > 30) return fail("a block gives too many codes");
  std::uint8_t lengths[320] = {};
  for (int i = 0; i < nlen; ++i) lengths[CODE_LENGTH_ORDER[i]] = std::uint8_t(take(3));
  Huffman lencode;
  if (!build_code(lencode, lengths, 19)) return fail("a damaged code-length code");
  std::uint8_t all[320] = {};
  // Literal and distance lengths form one list, so a repeat may run from the first part into the
  // second. At most 286 + 30 = 316 entries are filled.
  for (int i = 0; i < nlit + ndist;) {
    const int symbol = decode(lencode);
    if (symbol < 0 || cut_short()) return fail("a damaged code-length code");
    if (symbol < 16) {
      all[i++] = std::uint8_t(symbol);
      continue;
    }
    if (symbol == 16 && i == 0) return fail("a repeated code length with none before it");
    const std::uint8_t value = symbol == 16 ? all[i - 1] : 0;
    const int repeat = symbol == 16   ? 3 + int(take(2))
                       : symbol == 17 ? 3 + int(take(3))
                                      : 11 + int(take(7));
    if (i + repeat > nlit + ndist) return fail("code lengths run past their count");
    for (int k = 0; k < repeat; ++k) all[i++] = value;
  }
  // Without a code for symbol 256 the block could never reach its end.
  if (all[256] == 0) return fail("a block without an end code");
  Huffman lit, dist;
  if (!build_code(lit, all, nlit) || !build_code(dist, all + nlit, ndist)) {
    return fail("a damaged Huffman code");
  }
  return codes(lit, dist);
}

bool Inflater::member() {
  if (!header()) return false;
  crc_value_ = 0xFFFFFFFFu;
  length_ = 0;
  for (bool last = false; !last;) {
    last = take(1) == 1;
    const std::uint32_t type = take(2);
    if (cut_short()) return fail("the compressed data are cut short");
    const bool ok = type == 0   ? stored_block()
                    : type == 1 ? fixed_block()
                    : type == 2 ? dynamic_block()
                                : fail("a block of the reserved type 3");
    if (!ok) return false;
  }
  // The remaining bytes must enter the CRC and length before the comparison below, so the sink has
  // the member's whole text before damage can be reported.
  hand_on(out_.size());
  out_.clear();
  align_to_byte();
  if (remaining() < 8) return fail("the gzip trailer is cut short");
  const auto word = [&](std::size_t at) {
    return std::uint32_t(data_[at]) | std::uint32_t(data_[at + 1]) << 8 |
           std::uint32_t(data_[at + 2]) << 16 | std::uint32_t(data_[at + 3]) << 24;
  };
  const std::uint32_t crc = word(pos_), length = word(pos_ + 4);
  pos_ += 8;
  // The running CRC starts with all bits set and is inverted at the end, as the trailer's value
  // is.
  if (crc != (crc_value_ ^ 0xFFFFFFFFu)) return fail("the CRC-32 does not match: damaged data");
  if (length != length_) return fail("the length does not match: damaged data");
  return true;
}

bool Inflater::members(std::string& error) {
  // The first member is required, so empty input fails in header.
  bool ok = member();
  // Members may follow one another (files compressed apart and joined); zero bytes after
  // the last are padding.
  while (ok && pos_ < size_) {
    std::size_t k = pos_;
    while (k < size_ && data_[k] == 0) ++k;
    // Zeros are passed over only when they run to the end; otherwise member starts at pos_ and
    // expects a header there.
    if (k == size_) break;
    ok = member();
  }
  if (!ok) error = error_;
  return ok;
}

} // namespace

bool gunzip_bytes(const unsigned char* data, std::size_t size, const std::string& name,
                  const TextSink& sink, std::string& error) {
  Inflater inflater(data, size, sink);
  if (inflater.members(error)) return true;
  error = name + ": " + error;
  return false;
}

bool gunzip(const std::filesystem::path& path, const TextSink& sink, std::string& error) {
  // The compressed file is held whole in memory, while the decompressed text is held only in part.
  std::string bytes;
  if (!read_regular_file(path, bytes, error)) {
    error = path_text(path) + ": " + error;
    return false;
  }
  return gunzip_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      path_text(path), sink, error);
}

} // namespace keldranor::standin
