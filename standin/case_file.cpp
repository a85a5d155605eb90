#include "case_file.hpp"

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

constexpr std::size_t FILE_NAME_FIELD = 120; // characters per name in the host's FILNAM

enum Key {
  K_WIND,
  K_TURBINE,
  K_RESULT,
  K_DURATION,
  K_DT,
  K_RHO,
  K_HUBPOS,
  K_NBODY,
  K_IBODY,
  K_MODE,
  K_ICOORD,
  K_IREPEAT,
  K_SURGE,
  K_SWAY,
  K_HEAVE,
  K_ROLL,
  K_PITCH,
  K_YAW,
  KEY_COUNT
};

constexpr const char* KEY_NAMES[KEY_COUNT] = {
    "WIND", "TURBINE", "RESULT",  "DURATION", "DT",   "RHO",   "HUBPOS", "NBODY", "IBODY",
    "MODE", "ICOORD",  "IREPEAT", "SURGE",    "SWAY", "HEAVE", "ROLL",   "PITCH", "YAW"};

constexpr bool KEY_REQUIRED[KEY_COUNT] = {true,  true,  true,  true,  true,  false,
                                          true,  false, false, false, false, false,
                                          false, false, false, false, false, false};

constexpr const char* KEY_HINTS[KEY_COUNT] = {"the wind specification file",
                                              "the turbine input file",
                                              "the result file name",
                                              "the simulated time in s",
                                              "the time step in s",
                                              "the air density",
                                              "the hub position x y z in the body frame",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              ""};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A '#' at the start of a line or after a blank begins a comment.
std::string_view strip_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

std::vector<std::string_view> split_values(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (is_blank(s[i]) || s[i] == ',')) ++i;
    std::size_t j = i;
    while (j < s.size() && !is_blank(s[j]) && s[j] != ',') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool to_real(std::string_view token, double& value) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool to_int(std::string_view token, std::int32_t& value) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, value);
  return ec == std::errc() && ptr == end;
}

struct Parser {
  const fs::path& path;
  CaseSettings& settings;
  std::string& error;
  int line_of[KEY_COUNT] = {};
  int line = 0;

  bool fail(Key key, const std::string& what) {
    std::ostringstream msg;
    msg << path.string() << ':' << line << ": " << KEY_NAMES[key] << ": " << what;
    error = msg.str();
    return false;
  }

  bool reals(Key key, std::string_view value, std::size_t count, double* out, const char* what) {
    const auto tokens = split_values(value);
    if (tokens.size() != count) {
      std::ostringstream msg;
      msg << "expected " << what << " (" << count << (count == 1 ? " number" : " numbers")
          << "), found " << tokens.size() << (tokens.size() == 1 ? " value" : " values");
      return fail(key, msg.str());
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!to_real(tokens[i], out[i]) ||
          std::fabs(out[i]) > double(std::numeric_limits<float>::max())) {
        return fail(key, "expected " + std::string(what) + ", found \"" + std::string(tokens[i]) +
                             "\" where a number belongs");
      }
    }
    return true;
  }

  bool integer(Key key, std::string_view value, std::int32_t& out, const char* what) {
    const auto tokens = split_values(value);
    if (tokens.size() != 1 || !to_int(tokens[0], out)) {
      return fail(key, "expected " + std::string(what) + ", found \"" + std::string(value) + "\"");
    }
    return true;
  }

  bool input_file(Key key, std::string_view value, fs::path& out) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.empty())
      return fail(key, "expected " + std::string(KEY_HINTS[key]) + ", found nothing");
    fs::path p{std::string(value)};
    if (p.is_relative()) p = path.parent_path() / p;
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec).lexically_normal();
    if (ec) abs = p;
    if (!fs::is_regular_file(abs, ec)) {
      return fail(key, "no such file: " + abs.string());
    }
    out = abs;
    return true;
  }

  bool assign(Key key, std::string_view value) {
    double v[3];
    switch (key) {
    case K_WIND: return input_file(key, value, settings.wind_file);
    case K_TURBINE: return input_file(key, value, settings.turbine_file);
    case K_RESULT:
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      if (value.empty()) return fail(key, "expected the result file name, found nothing");
      if (value.size() > FILE_NAME_FIELD) {
        return fail(key, "the name has " + std::to_string(value.size()) +
                             " characters; the host passes at most 120");
      }
      settings.result_file = std::string(value);
      return true;
    case K_DURATION:
      if (!reals(key, value, 1, v, "the simulated time in s")) return false;
      if (!(v[0] > 0.0)) return fail(key, "must be positive, found " + std::string(value));
      settings.duration = v[0];
      return true;
    case K_DT:
      if (!reals(key, value, 1, v, "the time step in s")) return false;
      if (!(v[0] > 0.0)) return fail(key, "must be positive, found " + std::string(value));
      settings.dt = v[0];
      return true;
    case K_RHO:
      if (!reals(key, value, 1, v, "the air density")) return false;
      if (!(v[0] > 0.0)) return fail(key, "must be positive, found " + std::string(value));
      settings.rho = static_cast<float>(v[0]);
      return true;
    case K_HUBPOS:
      if (!reals(key, value, 3, v, "the hub position x y z in m")) return false;
      for (int i = 0; i < 3; ++i) settings.hubpos[i] = static_cast<float>(v[i]);
      return true;
    case K_NBODY:
      if (!integer(key, value, settings.nbody, "the number of bodies")) return false;
      if (settings.nbody < 1 || settings.nbody > MAX_BODIES) {
        return fail(key, "must lie between 1 and " + std::to_string(MAX_BODIES) + ", found " +
                             std::string(value));
      }
      return true;
    case K_IBODY:
      if (!integer(key, value, settings.ibody, "the number of the turbine's body")) return false;
      if (settings.ibody < 1) return fail(key, "must be 1 or more, found " + std::string(value));
      return true;
    case K_MODE: return integer(key, value, settings.mode, "the host run mode (an integer)");
    case K_ICOORD:
      return integer(key, value, settings.icoord, "the coordinate switch (an integer)");
    case K_IREPEAT:
      if (!integer(key, value, settings.irepeat, "0 or 1")) return false;
      if (settings.irepeat != 0 && settings.irepeat != 1) {
        return fail(key, "must be 0 or 1, found " + std::string(value));
      }
      return true;
    default: {
      const int dof = key - K_SURGE;
      const bool angle = dof >= ROLL;
      if (!reals(key, value, 2, v,
                 angle ? "amplitude in degrees and period in s"
                       : "amplitude in m and period in s")) {
        return false;
      }
      if (angle && !(std::fabs(v[0]) < MAX_ANGLE_DEG)) {
        return fail(key, "the amplitude must lie between -90 and 90 degrees, found " +
                             std::string(split_values(value)[0]));
      }
      if (v[0] != 0.0 && !(v[1] > 0.0)) {
        return fail(key, "the period must be positive when the amplitude is not 0, found " +
                             std::string(split_values(value)[1]));
      }
      if (v[1] < 0.0) {
        return fail(key, "the period must not be negative, found " +
                             std::string(split_values(value)[1]));
      }
      settings.motion[dof] = HarmonicMotion{v[0], v[1]};
      return true;
    }
    }
  }

  bool run(std::string_view text) {
    // Editors on Windows may start the file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t pos = 0;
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
      while (key < KEY_COUNT && name != KEY_NAMES[key]) ++key;
      if (key == KEY_COUNT) {
        std::ostringstream msg;
        msg << path.string() << ':' << line << ": " << (name.empty() ? "\"\"" : name)
            << ": unknown key; the keys are";
        for (const char* k : KEY_NAMES) msg << ' ' << k;
        error = msg.str();
        return false;
      }
      if (line_of[key] != 0) {
        return fail(Key(key), "given twice (first on line " + std::to_string(line_of[key]) + ")");
      }
      line_of[key] = line;
      if (value.empty()) return fail(Key(key), "no value after '='");
      if (!assign(Key(key), value)) return false;
      if (eol == text.size()) break;
    }
    return finish();
  }

  bool finish() {
    for (int key = 0; key < KEY_COUNT; ++key) {
      if (KEY_REQUIRED[key] && line_of[key] == 0) {
        error = path.string() + ": " + KEY_NAMES[key] + ": missing; give " + KEY_HINTS[key] +
                " as " + KEY_NAMES[key] + " = ...";
        return false;
      }
    }
    if (settings.ibody > settings.nbody) {
      line = line_of[K_IBODY] != 0 ? line_of[K_IBODY] : line_of[K_NBODY];
      return fail(line_of[K_IBODY] != 0 ? K_IBODY : K_NBODY,
                  "body " + std::to_string(settings.ibody) + " does not exist among NBODY = " +
                      std::to_string(settings.nbody) + " bodies");
    }
    const double ratio = settings.duration / settings.dt;
    line = line_of[K_DT];
    if (!(ratio < double(MAX_STEPS) + 0.5)) {
      return fail(K_DT, "DURATION / DT asks for more than " + std::to_string(MAX_STEPS) + " steps");
    }
    settings.steps = std::llround(ratio);
    if (settings.steps < 1) return fail(K_DT, "the time step is longer than twice DURATION");
    return true;
  }
};

} // namespace

bool parse_case_text(std::string_view text, const std::filesystem::path& path,
                     CaseSettings& settings, std::string& error) {
  settings = CaseSettings{};
  settings.case_file = path;
  Parser parser{path, settings, error};
  return parser.run(text);
}

bool read_case_file(const std::filesystem::path& path, CaseSettings& settings, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot open the case file";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse_case_text(text.str(), path, settings, error);
}

} // namespace keldranor::standin
