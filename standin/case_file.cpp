/*
 * Reads a case file of KEY = VALUE lines into CaseSettings and stops at the first error with a
 * message for the user. Parser::run splits the text into lines, finds each key in the KEYS table
 * and calls that entry's reader, which checks and stores the value. Parser::finish then makes the
 * checks that need several keys, in a fixed order: the step count must be known before the wave
 * and motion tables are held against the run's length. The enum, the KEYS table and part of the
 * printed key table all expand from keldranor/keys.def. After a failure the settings may be partly
 * filled.
 */
#include "case_file.hpp"
#include "path_text.hpp"
#include "text_fields.hpp"
#include "file_guard.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

namespace keldranor::standin {
namespace {

namespace fs = std::filesystem;

// The message in read_result spells out 120 on its own, so a change here must be made there too.
constexpr std::size_t FILE_NAME_FIELD = 120; // characters per name in the host's FILNAM

// The keys of the case file, in the order of the key table.
enum Key {
// Each CASE_KEY line becomes one enumerator. The other three macros expand to nothing and stay
// defined until the KEYS table below has included the same file.
#define CASE_KEY(name, ...) K_##name,
#define SWEEP_KEY(...)
#define TURBINE_KEY(...)
#define WIND_KEY(...)
#include "keldranor/keys.def"
#undef CASE_KEY
  // Stands after the last key, so it sizes KEYS and line_of and also serves as the "not found"
  // index in Parser::run.
  KEY_COUNT
};

struct Parser;

// How a key's value is read; its entry in KEYS says what is expected and what range holds.
using KeyReader = bool (*)(Parser&, Key, std::string_view);

struct KeyEntry {
  const char* name;
  const char* unit; // empty for names, counts and switches
  bool required;
  const char* what; // what the value is, for messages: "expected <what>, found ..."
  const char* hint; // what to give when a required key is missing; empty: `what`
  double low;       // smallest value accepted (integers), or 0 when unbounded
  double high;      // largest value accepted (integers)
  KeyReader read;
};

// KEYS needs the addresses of the readers, and the readers report through Parser::fail, which
// reads KEYS. Declaring them here breaks that circle.
bool read_input_file(Parser& p, Key key, std::string_view value);
bool read_result(Parser& p, Key key, std::string_view value);
bool read_positive(Parser& p, Key key, std::string_view value);
bool read_hubpos(Parser& p, Key key, std::string_view value);
bool read_integer(Parser& p, Key key, std::string_view value);
bool read_harmonic(Parser& p, Key key, std::string_view value);
bool read_motion(Parser& p, Key key, std::string_view value);
bool read_woehler(Parser& p, Key key, std::string_view value);
bool read_platform(Parser& p, Key key, std::string_view value);

constexpr double NO_LIMIT = 0.0;
// A double holds every 32-bit integer exactly, so the range checks against low and high lose
// nothing. read_integer also compares high with INT_MAX_D to recognise a key without an upper
// limit.
constexpr double INT_MIN_D = -2147483648.0, INT_MAX_D = 2147483647.0;
constexpr bool REQUIRED = true, OPTIONAL = false;

// The keys of the case file in the order of the enum. An integer key is refused outside
// [low, high]; MODE and ICOORD take any 32-bit integer (the library decides what they mean).
constexpr KeyEntry KEYS[KEY_COUNT] = {
#define CASE_KEY(name, need, reader, low, high, sweep, unit, what, hint)                           \
  {#name, unit, need, what, hint, low, high, reader},
#include "keldranor/keys.def"
#undef CASE_KEY
#undef SWEEP_KEY
#undef TURBINE_KEY
#undef WIND_KEY
};

// Values are separated by blanks, tabs or commas.
std::vector<std::string_view> split_values(std::string_view s) { return split_fields(s, " \t\r,"); }

// from_chars accepts no leading plus sign, so it is taken off first. The whole token must be used
// up: "12x" and "3.0" fail, as does a number beyond 32 bits. After "12x" the value already holds
// 12, so callers must go by the returned flag.
bool to_int(std::string_view token, std::int32_t& value) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Holds references only, so the path, settings and error text must outlive it.
struct Parser {
  const fs::path& path;
  CaseSettings& settings;
  std::string& error;
  // The line on which each key was given. Lines count from 1, so 0 means the key is absent.
  int line_of[KEY_COUNT] = {};
  int line = 0;

  // Returns false in every case, so a caller can write "return fail(...)". The message takes its
  // place from the member line, which checks made after the last line must first set to the line
  // of the key they blame.
  bool fail(Key key, const std::string& what) {
    std::ostringstream msg;
    msg << path.string() << ':' << line << ": " << KEYS[key].name << ": " << what;
    error = msg.str();
    return false;
  }

  // Demands exactly count numbers. When a later token is bad, the earlier ones are already in out,
  // so the readers pass a local variable and copy to the settings only on success.
  bool reals(Key key, std::string_view value, std::size_t count, double* out) {
    const char* what = KEYS[key].what;
    const auto tokens = split_values(value);
    if (tokens.size() != count) {
      std::ostringstream msg;
      msg << "expected " << what << " (" << count << (count == 1 ? " number" : " numbers")
          << "), found " << tokens.size() << (tokens.size() == 1 ? " value" : " values");
      return fail(key, msg.str());
    }
    for (std::size_t i = 0; i < count; ++i) {
      // The limit keeps the later casts to float in range: 1e39 is a valid double but exceeds the
      // largest float, about 3.4e38, and is refused.
      if (!parse_real(tokens[i], out[i]) ||
          std::fabs(out[i]) > double(std::numeric_limits<float>::max())) {
        return fail(key, "expected " + std::string(what) + ", found \"" + std::string(tokens[i]) +
                             "\" where a number belongs");
      }
    }
    return true;
  }

  bool run(std::string_view text);
  bool finish();
};

// Takes off one enclosing pair of quotes. The length test keeps a value that is a single quote
// character from being counted as both the opening and the closing one.
std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// An input file that must exist; a relative name is taken from the case file's folder.
bool read_input_file(Parser& p, Key key, std::string_view value) {
  value = unquoted(value);
  if (value.empty())
    return p.fail(key, "expected " + std::string(KEYS[key].what) + ", found nothing");
  fs::path file = path_from_text(std::string(value));
  if (file.is_relative()) file = p.path.parent_path() / file;
  // If no absolute path can be formed, the name as joined above is used instead.
  std::error_code ec;
  fs::path abs = fs::absolute(file, ec).lexically_normal();
  if (ec) abs = file;
  // The decision rests on the returned status, not on ec. A path whose status cannot be determined
  // therefore counts as missing, just like one that is not there.
  const fs::file_status st = fs::status(abs, ec);
  if (!fs::exists(st)) return p.fail(key, "no such file: " + abs.string());
  // An empty kind means a regular file. After this check the path goes to the setting that belongs
  // to the key; a key not listed by name in the selection falls through to the motion table.
  const std::string kind = not_regular_kind(st);
  if (!kind.empty()) {
    return p.fail(key, abs.string() + " is " + kind +
                           (kind == "not a regular file" ? "" : ", not a regular file") +
                           "; only a regular file is read");
  }
  (key == K_WIND         ? p.settings.wind_file
   : key == K_TURBINE    ? p.settings.turbine_file
   : key == K_PLATFORM   ? p.settings.platform.file
   : key == K_WAVE_FORCE ? p.settings.wave_force_file
                         : p.settings.motion_table.file) = abs;
  return true;
}

bool read_result(Parser& p, Key key, std::string_view value) {
  value = unquoted(value);
  if (value.empty()) return p.fail(key, "expected the result file name, found nothing");
  // Counted after the quotes are removed, in bytes, so a character encoded in several bytes uses
  // up several of the 120.
  if (value.size() > FILE_NAME_FIELD) {
    return p.fail(key, "the name has " + std::to_string(value.size()) +
                           " characters; the host passes at most 120");
  }
  p.settings.result_file = std::string(value);
  p.settings.result_line = p.line;
  return true;
}

// What single precision makes of a positive value below its smallest normal number.
std::string tiny_in_single(double v) {
  // For example, 1e-50 becomes 0 as a float, while 1e-40 survives as a subnormal.
  return static_cast<float>(v) == 0.0f ? "0"
                                       : "a subnormal number (too few digits to compute with)";
}

bool read_positive(Parser& p, Key key, std::string_view value) {
  double v = 0.0;
  if (!p.reals(key, value, 1, &v)) return false;
  // Written as a negated comparison so that a value that is not a number is refused too.
  if (!(v > 0.0)) return p.fail(key, "must be positive, found " + std::string(value));
  if (v < double(std::numeric_limits<float>::min())) {
    return p.fail(key, std::string(value) + " is " + tiny_in_single(v) +
                           " in single precision, which the library computes in; give a "
                           "positive number of at least 1.2e-38");
  }
  // Duration and time step stay in double precision for the step count; the density is stored as a
  // float. A further key given this reader would land in rho unless it gets its own case.
  switch (key) {
  case K_DURATION: p.settings.duration = v; break;
  case K_DT: p.settings.dt = v; break;
  default: p.settings.rho = static_cast<float>(v); break;
  }
  return true;
}

bool read_hubpos(Parser& p, Key key, std::string_view value) {
  double v[3];
  if (!p.reals(key, value, 3, v)) return false;
  for (int i = 0; i < 3; ++i) p.settings.hubpos[i] = static_cast<float>(v[i]);
  return true;
}

// Keys without a case of their own fall to irepeat, so a new integer key needs a line here or it
// would overwrite that setting.
std::int32_t* integer_target(CaseSettings& s, Key key) {
  switch (key) {
  case K_NBODY: return &s.nbody;
  case K_IBODY: return &s.ibody;
  case K_MODE: return &s.mode;
  case K_ICOORD: return &s.icoord;
  default: return &s.irepeat;
  }
}

bool read_integer(Parser& p, Key key, std::string_view value) {
  const KeyEntry& entry = KEYS[key];
  // A reference into the settings: to_int writes the number there before the range is checked. A
  // refused number thus stays behind, but the failure ends the parse.
  std::int32_t& out = *integer_target(p.settings, key);
  const auto tokens = split_values(value);
  if (tokens.size() != 1 || !to_int(tokens[0], out)) {
    return p.fail(key,
                  "expected " + std::string(entry.what) + ", found \"" + std::string(value) + "\"");
  }
  if (out >= entry.low && out <= entry.high) return true;
  const std::string found = ", found " + std::string(value);
  // Three wordings for one failed range test: no upper limit gives "must be 1 or more", limits one
  // apart such as 0 and 1 give "must be 0 or 1", and other ranges name both ends.
  if (entry.high == INT_MAX_D) {
    return p.fail(key, "must be " + std::to_string(std::int32_t(entry.low)) + " or more" + found);
  }
  if (entry.high - entry.low == 1.0) {
    return p.fail(key, "must be " + std::to_string(std::int32_t(entry.low)) + " or " +
                           std::to_string(std::int32_t(entry.high)) + found);
  }
  return p.fail(key, "must lie between " + std::to_string(std::int32_t(entry.low)) + " and " +
                         std::to_string(std::int32_t(entry.high)) + found);
}

bool read_harmonic(Parser& p, Key key, std::string_view value) {
  // Relies on the six keys from K_SURGE to K_YAW standing together in keys.def in the order of the
  // motion indices; K_SURGE itself gives 0.
  const int dof = key - K_SURGE;
  const bool angle = dof >= ROLL;
  double v[2];
  if (!p.reals(key, value, 2, v)) return false;
  if (angle && !(std::fabs(v[0]) < MAX_ANGLE_DEG)) {
    return p.fail(key, "the amplitude must lie between -90 and 90 degrees, found " +
                           std::string(split_values(value)[0]));
  }
  // The period matters only when there is motion: "0 0" is accepted and leaves the degree of
  // freedom at rest, while "2 0" is refused.
  if (v[0] != 0.0 && !(v[1] > 0.0)) {
    return p.fail(key, "the period must be positive when the amplitude is not 0, found " +
                           std::string(split_values(value)[1]));
  }
  if (v[0] != 0.0 && v[1] < double(std::numeric_limits<float>::min())) {
    return p.fail(key, "the period " + std::string(split_values(value)[1]) + " is " +
                           tiny_in_single(v[1]) +
                           " in single precision; give a period of at "
                           "least 1.2e-38 s");
  }
  // Reached with a negative period only when the amplitude is 0, since the tests above skip that
  // case: "0 -5" is refused here.
  if (v[1] < 0.0) {
    return p.fail(key,
                  "the period must not be negative, found " + std::string(split_values(value)[1]));
  }
  p.settings.motion[dof] = HarmonicMotion{v[0], v[1]};
  return true;
}

// A body motion file: read at once, so that a bad row stops the run before it starts.
bool read_motion(Parser& p, Key key, std::string_view value) {
  if (!read_input_file(p, key, value)) return false;
  std::string error;
  // read_input_file has put the path inside the very table that is about to be refilled, so a
  // separate copy is passed to the reader.
  const fs::path file = p.settings.motion_table.file; // the reader starts a fresh table
  if (!read_motion_file(file, p.settings.motion_table, error)) {
    return p.fail(key, error);
  }
  // Set only after the table has been read. A clash with SURGE to YAW is left to finish, because
  // those keys may follow on later lines.
  p.settings.motion_from_file = true;
  return true;
}

// The exponents m of the damage-equivalent loads, each a whole number in [low, high], once.
bool read_woehler(Parser& p, Key key, std::string_view value) {
  const KeyEntry& entry = KEYS[key];
  // Collected apart and assigned at the end, so the list given replaces the one in the settings as
  // a whole. "4 10 4" fails at its third token and leaves the settings as they were.
  std::vector<std::int32_t> exponents;
  for (std::string_view token : split_values(value)) {
    std::int32_t m = 0;
    if (!to_int(token, m)) {
      return p.fail(key, "expected " + std::string(entry.what) + ", found \"" + std::string(token) +
                             "\"");
    }
    if (m < entry.low || m > entry.high) {
      return p.fail(key, "each exponent must lie between " +
                             std::to_string(std::int32_t(entry.low)) + " and " +
                             std::to_string(std::int32_t(entry.high)) + ", found " +
                             std::string(token));
    }
    for (std::int32_t earlier : exponents) {
      if (earlier == m) return p.fail(key, "the exponent " + std::to_string(m) + " is given twice");
    }
    exponents.push_back(m);
  }
  p.settings.woehler = exponents;
  return true;
}

// The platform file, or a wave-force file that replaces its own: named here, read at the end,
// when both are known.
bool read_platform(Parser& p, Key key, std::string_view value) {
  return read_input_file(p, key, value);
}

// A coupled run: the body answers to its loads, so nothing may prescribe its motion.
bool finish_platform(Parser& p, const int (&line_of)[KEY_COUNT]) {
  CaseSettings& s = p.settings;
  if (line_of[K_PLATFORM] == 0) {
    if (line_of[K_WAVE_FORCE] == 0) return true;
    p.line = line_of[K_WAVE_FORCE];
    return p.fail(K_WAVE_FORCE, "a wave force needs a platform to act on; give PLATFORM too");
  }
  p.line = line_of[K_PLATFORM];
  // The clash named is the first in this list, not the first in the file.
  for (int key : {K_SURGE, K_SWAY, K_HEAVE, K_ROLL, K_PITCH, K_YAW, K_MOTION, K_IREPEAT}) {
    if (line_of[key] == 0) continue;
    return p.fail(K_PLATFORM, "the platform moves with its loads, so " +
                                  std::string(KEYS[key].name) + " (line " +
                                  std::to_string(line_of[key]) + ") cannot be given with it" +
                                  (key == K_IREPEAT ? "; the coupled run makes its own calls"
                                                    : "; give one or the other"));
  }
  std::string error;
  const fs::path platform_file = s.platform.file; // the reader starts a fresh record
  if (!read_platform_file(platform_file, s.platform, error)) return p.fail(K_PLATFORM, error);
  // Must come after the platform file: reading that file starts a fresh record, which would
  // discard a wave table loaded before it.
  if (line_of[K_WAVE_FORCE] != 0) {
    p.line = line_of[K_WAVE_FORCE];
    if (!read_wave_force_file(s.wave_force_file, s.platform.wave, error)) {
      return p.fail(K_WAVE_FORCE, error);
    }
    s.platform.has_wave = true;
  }
  s.coupled = true;
  const WaveForceTable& w = s.platform.wave;
  // Steps fall at 0, DT and so on up to (steps - 1) DT: 600 s in steps of 0.1 s is 6000 steps, the
  // last at 599.9 s.
  const double t_last = double(s.steps - 1) * s.dt;
  // has_wave is tested first, so front and back are not called on a table that was never filled.
  if (s.platform.has_wave && (w.time.front() > 0.0 || w.time.back() < t_last)) {
    std::ostringstream msg;
    msg << w.file.string() << " covers " << w.time.front() << " to " << w.time.back()
        << " s; the run needs 0 to " << t_last << " s";
    // Blames the key whose file supplied the wave table: WAVE_FORCE if given, otherwise PLATFORM.
    return p.fail(line_of[K_WAVE_FORCE] != 0 ? K_WAVE_FORCE : K_PLATFORM, msg.str());
  }
  return true;
}

bool Parser::run(std::string_view text) {
  // Editors on Windows may start the file with a byte-order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t pos = 0;
  // An empty text still passes once as a blank line and goes on to finish, which reports the first
  // missing required key.
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view raw = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line;
    std::string_view content = trim(strip_comment(raw));
    if (content.empty()) {
      if (eol == text.size()) break;
      continue;
    }
    // Only the first equals sign divides the line, so a value such as a file name may contain
    // others.
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) {
      std::ostringstream msg;
      msg << path.string() << ':' << line << ": expected KEY = VALUE, found \"" << content << '"';
      error = msg.str();
      return false;
    }
    const std::string name = upper(trim(content.substr(0, eq)));
    const std::string_view value = trim(content.substr(eq + 1));
    int key = 0;
    while (key < KEY_COUNT && name != KEYS[key].name) ++key;
    if (key == KEY_COUNT) {
      std::ostringstream msg;
      msg << path.string() << ':' << line << ": " << (name.empty() ? "\"\"" : name)
          << ": unknown key; the keys are";
      for (const KeyEntry& k : KEYS) msg << ' ' << k.name;
      error = msg.str();
      return false;
    }
    // A repeated key is an error rather than an override, even when both values agree.
    if (line_of[key] != 0) {
      return fail(Key(key), "given twice (first on line " + std::to_string(line_of[key]) + ")");
    }
    line_of[key] = line;
    if (value.empty()) return fail(Key(key), "no value after '='");
    if (!KEYS[key].read(*this, Key(key), value)) return false;
    if (eol == text.size()) break;
  }
  return finish();
}

bool Parser::finish() {
  // Comes first because the checks below use values that required keys supply. The message carries
  // no line number, as a missing key has none.
  for (int key = 0; key < KEY_COUNT; ++key) {
    if (KEYS[key].required && line_of[key] == 0) {
      const KeyEntry& k = KEYS[key];
      const char* hint = k.hint[0] != '\0' ? k.hint : k.what;
      error = path.string() + ": " + k.name + ": missing; give " + std::string(hint) + " as " +
              k.name + " = ...";
      return false;
    }
  }
  // Either number may be a default, so the error points to IBODY when the file gives it and to
  // NBODY otherwise.
  if (settings.ibody > settings.nbody) {
    line = line_of[K_IBODY] != 0 ? line_of[K_IBODY] : line_of[K_NBODY];
    return fail(line_of[K_IBODY] != 0 ? K_IBODY : K_NBODY,
                "body " + std::to_string(settings.ibody) +
                    " does not exist among NBODY = " + std::to_string(settings.nbody) + " bodies");
  }
  const double ratio = settings.duration / settings.dt;
  line = line_of[K_DT];
  // Tested before rounding, so llround gets only a ratio it can represent. The half matches the
  // rounding: a ratio of MAX_STEPS + 0.4 still rounds down to MAX_STEPS, while MAX_STEPS + 0.5
  // would give one step too many.
  if (!(ratio < double(MAX_STEPS) + 0.5)) {
    return fail(K_DT, "DURATION / DT asks for more than " + std::to_string(MAX_STEPS) + " steps");
  }
  // Rounds to the nearest whole step, so the run may end a little off DURATION: 10 s in steps of 3
  // s gives 3 steps. A ratio below 0.5 gives 0 and is refused on the next line.
  settings.steps = std::llround(ratio);
  if (settings.steps < 1) return fail(K_DT, "the time step is longer than twice DURATION");
  // TSIM is single precision: a step shorter than the spacing of its values at the run's end
  // leaves it standing or moving by whole spacings there (a step of a few spacings is warned
  // of before the run).
  if (const double spacing = time_spacing_at_end(settings); settings.dt < spacing) {
    std::ostringstream msg;
    msg << "steps of " << settings.dt << " s are shorter than the spacing of single-precision "
        << "times at the run's end, t = " << double(settings.steps - 1) * settings.dt
        << " s, where they lie " << spacing
        << " s apart: TSIM would stand still or jump; lengthen DT or shorten DURATION";
    return fail(K_DT, msg.str());
  }
  // Goes before the MOTION checks, so a file that gives both PLATFORM and MOTION is told about
  // that clash first.
  if (!finish_platform(*this, line_of)) return false;
  if (settings.motion_from_file) {
    line = line_of[K_MOTION];
    // Walks the enum from K_SURGE to K_YAW and so depends on the same key order as read_harmonic.
    for (int key = K_SURGE; key <= K_YAW; ++key) {
      if (line_of[key] != 0) {
        return fail(K_MOTION, "the body follows the file, so " + std::string(KEYS[key].name) +
                                  " (line " + std::to_string(line_of[key]) +
                                  ") cannot move it too; give one or the other");
      }
    }
    const MotionTable& m = settings.motion_table;
    const double t_last = double(settings.steps - 1) * settings.dt;
    if (m.time.front() > 0.0 || m.time.back() < t_last) {
      std::ostringstream msg;
      msg << m.file.string() << " covers " << m.time.front() << " to " << m.time.back()
          << " s; the run needs 0 to " << t_last << " s";
      return fail(K_MOTION, msg.str());
    }
  }
  return true;
}

} // namespace

std::string case_file_keys() {
  std::string text;
  for (const KeyEntry& k : KEYS) {
    std::string line = "  " + std::string(k.name);
    // Pads to a column of 12, but resize also cuts: with the two leading blanks, a name of more
    // than 10 characters would lose its end.
    line.resize(12, ' ');
    std::string unit;
    if (k.unit[0] != '\0') {
      unit += '[';
      unit += k.unit;
      unit += ']';
    }
    unit.resize(12, ' ');
    text += line + unit + (k.required ? "required  " : "optional  ") + k.what + "\n";
  }
  return text;
}

// Returns one tab-separated line per key: first the case keys, taken from KEYS, then the wind
// keys, taken straight from keys.def.
std::string key_table() {
  std::string text;
  for (const KeyEntry& k : KEYS) {
    text += std::string("case\t") + k.name + '\t' + (k.required ? "required" : "optional") + '\t' +
            k.unit + '\t' + k.what + '\n';
  }
// The file is included inside the function body, where each WIND_KEY line becomes a statement that
// appends to text and the other kinds vanish. The pieces are joined as adjacent literals, so kind
// and unit must be string literals in keys.def.
#define CASE_KEY(...)
#define SWEEP_KEY(...)
#define TURBINE_KEY(...)
#define WIND_KEY(name, line, kind, unit, field)                                                    \
  text += "wind\t" #name "\t" #line "\t" kind "\t" unit "\n";
#include "keldranor/keys.def"
#undef CASE_KEY
#undef SWEEP_KEY
#undef TURBINE_KEY
#undef WIND_KEY
  return text;
}

bool parse_case_text(std::string_view text, const std::filesystem::path& path,
                     CaseSettings& settings, std::string& error) {
  // Every parse starts from the defaults, so nothing carries over from an earlier case. The path
  // must not be a reference to settings.case_file, which this reset overwrites before the path is
  // used.
  settings = CaseSettings{};
  settings.case_file = path;
  Parser parser{path, settings, error};
  return parser.run(text);
}

// The gap from the last step's time up to the next larger float, valid once steps and dt are set.
// It grows with time: near 3600 s it is about 0.00024 s.
double time_spacing_at_end(const CaseSettings& settings) {
  const float t_end = static_cast<float>(double(settings.steps - 1) * settings.dt);
  return double(std::nextafter(t_end, std::numeric_limits<float>::infinity())) - double(t_end);
}

bool read_case_file(const std::filesystem::path& path, CaseSettings& settings, std::string& error) {
  std::string text;
  // An error that begins with "is " describes what the path turned out to be and is kept in the
  // message; any other text is replaced by a plain "cannot open".
  if (!read_regular_file(path, text, error)) {
    // A file that is there but no regular file says what it is.
    error = error.rfind("is ", 0) == 0 ? path.string() + ": the case file " + error
                                       : path.string() + ": cannot open the case file";
    return false;
  }
  return parse_case_text(text, path, settings, error);
}

} // namespace keldranor::standin
