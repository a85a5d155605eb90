/*
 * Turns the text of a platform file into PlatformSettings, one KEY = VALUE line at a time, and
 * stops at the first error. read_platform_file loads the text and parse_platform_text resets the
 * settings and starts the parser. Its run() finds each key in PKEYS, value() stores what follows
 * the equals sign, and finish() makes the checks that need the whole file. The parser writes
 * straight into the caller's settings, so after a failure they may be partly filled.
 */
#include "platform_file.hpp"
#include "file_guard.hpp"
#include "text_fields.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace keldranor::standin {
namespace {

namespace fs = std::filesystem;

constexpr double PI = 3.14159265358979323846;
constexpr double RAD_PER_DEG = PI / 180.0;

// The values index both PKEYS and line_of, and PKEY_COUNT gives their length, so it must stay
// last.
enum PKey {
  P_MASS,
  P_ADDED_MASS,
  P_DAMPING,
  P_QUADRATIC_DAMPING,
  P_STIFFNESS,
  P_FORCE,
  P_WAVE_FORCE,
  P_INITIAL,
  P_INITIAL_VELOCITY,
  P_GYROSCOPIC,
  PKEY_COUNT
};

struct PKeyEntry {
  const char* name;
  std::size_t count; // numbers expected; 0 for a file name or a word
  bool required;
  const char* what;
};

// Rows stand in the order of PKey, because run() casts the row number it finds to a PKey. Each
// count must also fit the array that value() passes for that key, since numbers() writes that many
// values.
constexpr PKeyEntry PKEYS[PKEY_COUNT] = {
    {"MASS", 36, true, "the rigid-body mass matrix, row by row (kg, kg m, kg m^2)"},
    {"ADDED_MASS", 36, false, "the added mass matrix, row by row"},
    {"DAMPING", 36, false, "the linear damping matrix, row by row"},
    {"QUADRATIC_DAMPING", 6, false, "the six quadratic drag coefficients"},
    {"STIFFNESS", 36, true, "the restoring matrix, row by row (N/m, N/rad, N m/m, N m/rad)"},
    {"FORCE", 6, false, "the constant force x y z in N and moment x y z in N m"},
    {"WAVE_FORCE", 0, false, "the wave-force file"},
    {"INITIAL", 6, false, "surge, sway, heave in m and roll, pitch, yaw in degrees"},
    {"INITIAL_VELOCITY", 6, false, "the six rates in m/s and deg/s"},
    {"GYROSCOPIC", 0, false, "as_returned or reaction"},
};

struct PlatformParser {
  const fs::path& path;
  PlatformSettings& p;
  std::string& error;
  // Line on which each key was given, counted from 1; 0 means not given. It serves the checks for
  // repeated and missing keys.
  int line_of[PKEY_COUNT] = {};
  int line = 0;

  // Always returns false, so a caller can report and leave in one statement. The message carries
  // the current `line`, which must be set first.
  bool fail(PKey key, const std::string& what) {
    std::ostringstream msg;
    msg << path.string() << ':' << line << ": " << PKEYS[key].name << ": " << what;
    error = msg.str();
    return false;
  }

  // The count is checked before anything is stored, but a bad number stops the loop with the
  // earlier ones already in `out`.
  bool numbers(PKey key, std::string_view value, double* out) {
    const std::size_t count = PKEYS[key].count;
    const auto tokens = split_fields(value, " \t\r,");
    if (tokens.size() != count) {
      return fail(key, "expected " + std::string(PKEYS[key].what) + " (" + std::to_string(count) +
                           " numbers), found " + std::to_string(tokens.size()) +
                           (tokens.size() == 1 ? " value" : " values"));
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!parse_real(tokens[i], out[i])) {
        return fail(key, "value " + std::to_string(i + 1) + ": found \"" + std::string(tokens[i]) +
                             "\" where a finite number belongs");
      }
    }
    return true;
  }

  bool value(PKey key, std::string_view value);
  bool run(std::string_view text);
  bool finish();
};

bool PlatformParser::value(PKey key, std::string_view text) {
  switch (key) {
  case P_MASS: return numbers(key, text, p.mass);
  case P_ADDED_MASS: return numbers(key, text, p.added_mass);
  case P_DAMPING: return numbers(key, text, p.damping);
  case P_QUADRATIC_DAMPING: return numbers(key, text, p.quadratic_damping);
  case P_STIFFNESS: return numbers(key, text, p.stiffness);
  case P_FORCE: return numbers(key, text, p.force);
  case P_INITIAL:
  case P_INITIAL_VELOCITY: {
    // Read into a local first, so that the limit below is tested in degrees while the settings get
    // radians: a pitch of 18 is stored as about 0.314.
    double v[6];
    if (!numbers(key, text, v)) return false;
    double* out = key == P_INITIAL ? p.initial : p.initial_velocity;
    for (int i = 0; i < 6; ++i) out[i] = i < 3 ? v[i] : v[i] * RAD_PER_DEG;
    if (key == P_INITIAL) {
      for (int i = 3; i < 6; ++i) {
        if (!(std::fabs(v[i]) < MAX_PLATFORM_ANGLE_DEG)) {
          // Split again to quote the angle as it was typed, "4.5e1" rather than 45. Six fields are
          // certain here, as numbers() has passed.
          const auto tokens = split_fields(text, " \t\r,");
          return fail(key, "value " + std::to_string(i + 1) + ": " +
                               std::string(tokens[std::size_t(i)]) +
                               " degrees; the linear platform takes angles below 30 degrees");
        }
      }
    }
    return true;
  }
  case P_WAVE_FORCE: {
    std::string_view name = text;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    }
    fs::path file{std::string(name)};
    // A relative name counts from the folder of the platform file, not from the working directory.
    if (file.is_relative()) file = path.parent_path() / file;
    std::error_code ec;
    const fs::path abs = fs::absolute(file, ec).lexically_normal();
    std::string why;
    if (!read_wave_force_file(ec ? file : abs, p.wave, why)) return fail(key, why);
    p.has_wave = true;
    return true;
  }
  // GYROSCOPIC is the one key without a case of its own. A key added to PKey without a case would
  // land here too and be read as this word.
  default: {
    const std::string word = upper(text);
    if (word == "AS_RETURNED" || word == "REACTION") {
      p.gyroscopic = word == "REACTION" ? Gyroscopic::REACTION : Gyroscopic::AS_RETURNED;
      return true;
    }
    return fail(key, "expected as_returned or reaction, found \"" + std::string(text) + "\"");
  }
  }
}

bool PlatformParser::run(std::string_view text) {
  // A UTF-8 byte order mark would otherwise become part of the first key and make it unknown.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view content = trim(strip_comment(text.substr(pos, eol - pos)));
    pos = eol + 1;
    // Counted before blank and comment lines are skipped, so that messages give the line number an
    // editor shows.
    ++line;
    if (content.empty()) continue;
    // Only the first '=' splits the line; a later one belongs to the value, as in a file name that
    // contains it.
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) {
      error = path.string() + ':' + std::to_string(line) + ": expected KEY = VALUE, found \"" +
              std::string(content) + '"';
      return false;
    }
    const std::string name = upper(trim(content.substr(0, eq)));
    const std::string_view rest = trim(content.substr(eq + 1));
    int key = 0;
    while (key < PKEY_COUNT && name != PKEYS[key].name) ++key;
    if (key == PKEY_COUNT) {
      error = path.string() + ':' + std::to_string(line) + ": " + (name.empty() ? "\"\"" : name) +
              ": unknown key; the keys are";
      for (const PKeyEntry& k : PKEYS) error += std::string(" ") + k.name;
      return false;
    }
    if (line_of[key] != 0) {
      return fail(PKey(key), "given twice (first on line " + std::to_string(line_of[key]) + ")");
    }
    line_of[key] = line;
    if (rest.empty()) return fail(PKey(key), "no value after '='");
    if (!value(PKey(key), rest)) return false;
  }
  return finish();
}

bool PlatformParser::finish() {
  for (int key = 0; key < PKEY_COUNT; ++key) {
    if (PKEYS[key].required && line_of[key] == 0) {
      error = path.string() + ": " + PKEYS[key].name + ": missing; give " + PKEYS[key].what +
              " as " + PKEYS[key].name + " = ...";
      return false;
    }
  }
  // The sum is what must be positive definite, so MASS alone may fall short when ADDED_MASS makes
  // up for it. `factor` is only scratch space here.
  double total[36], factor[36];
  for (int i = 0; i < 36; ++i) total[i] = p.mass[i] + p.added_mass[i];
  if (!symmetric_positive_definite(total, factor)) {
    // After the loop `line` stands at the end of the file; this points the message back at MASS.
    line = line_of[P_MASS];
    return fail(P_MASS, line_of[P_ADDED_MASS] != 0
                            ? "MASS + ADDED_MASS (line " + std::to_string(line_of[P_ADDED_MASS]) +
                                  ") is not symmetric positive definite"
                            : std::string("the mass matrix is not symmetric positive definite"));
  }
  return true;
}

} // namespace

// Takes 36 entries row by row. On true, `factor` holds the lower triangle L with zeros above the
// diagonal; on false its content is of no use. The two arrays must not overlap, as `factor` is
// cleared before `a` is factored.
bool symmetric_positive_definite(const double* a, double* factor) {
  constexpr double SYMMETRY = 1e-9; // of sqrt(a_ii a_jj): the printing of a symmetric matrix
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < i; ++j) {
      // The tolerance follows the size of the two diagonal entries, because masses and moments of
      // inertia differ widely: with 4e6 and 1e6 the scale is 2e6 and the pair may differ by 0.002.
      // The negated test also turns away NaN.
      const double scale = std::sqrt(std::fabs(a[6 * i + i] * a[6 * j + j]));
      if (!(std::fabs(a[6 * i + j] - a[6 * j + i]) <= SYMMETRY * scale)) return false;
    }
  }
  // Cholesky a = L L^T on the lower triangle, in a fixed order.
  for (int i = 0; i < 36; ++i) factor[i] = 0.0;
  for (int j = 0; j < 6; ++j) {
    // What is left of the diagonal entry after the earlier columns must stay above zero. For rows
    // (4, 2) and (2, 5) the factor starts with 2 and 1, leaving 5 - 1 = 4; with 1 in place of 5 it
    // leaves 0 and the matrix is refused.
    double d = a[6 * j + j];
    for (int k = 0; k < j; ++k) d -= factor[6 * j + k] * factor[6 * j + k];
    if (!(d > 0.0) || !std::isfinite(d)) return false;
    const double ljj = std::sqrt(d);
    factor[6 * j + j] = ljj;
    for (int i = j + 1; i < 6; ++i) {
      double s = a[6 * i + j];
      for (int k = 0; k < j; ++k) s -= factor[6 * i + k] * factor[6 * j + k];
      factor[6 * i + j] = s / ljj;
    }
  }
  return true;
}

bool parse_platform_text(std::string_view text, const std::filesystem::path& path,
                         PlatformSettings& platform, std::string& error) {
  // Starts from defaults, so that no value of an earlier read survives for a key this text leaves
  // out.
  platform = PlatformSettings{};
  platform.file = path;
  PlatformParser parser{path, platform, error};
  return parser.run(text);
}

bool read_platform_file(const std::filesystem::path& path, PlatformSettings& platform,
                        std::string& error) {
  std::string text;
  if (!read_regular_file(path, text, error)) {
    // A reason that starts with "is " says what the path is and is kept behind the file name;
    // other reasons give way to the general message.
    error = error.rfind("is ", 0) == 0 ? "the platform file " + path.string() + " " + error
                                       : path.string() + ": cannot open the platform file";
    return false;
  }
  return parse_platform_text(text, path, platform, error);
}

} // namespace keldranor::standin
