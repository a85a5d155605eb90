/*
 * Turns a RunRecord into the console text of a run. The calls belong in order: print_run_header
 * and warn_before_run before the stepping, assess_run once the trace is in the record, then
 * print_summary. The record carries state between them: both checking functions append to its
 * warnings, which print_summary lists, and assess_run stores the spectrum that the wind section
 * prints. The row helpers share fixed column widths, and format_fixed and format_short produce the
 * numbers. The settings pointer must be set before the first call, as it is dereferenced without a
 * test.
 */
#include "report.hpp"
#include "platform_modes.hpp"

#include "trace_file.hpp"
#include "wind_targets.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace keldranor::standin {
namespace {

// A row is 2 blanks, 28 columns of label and 8 of unit, so the numbers start after column 38. The
// literal column heads further down are spaced for a NUMBER_WIDTH of 12 and must change with it.
constexpr int LABEL_WIDTH = 28;
constexpr int UNIT_WIDTH = 8;
constexpr int NUMBER_WIDTH = 12;

// Text at or over the width comes back uncut, so a long label pushes its row to the right instead
// of losing letters.
std::string pad_right(std::string s, int width) {
  if (int(s.size()) < width) s.append(std::size_t(width) - s.size(), ' ');
  return s;
}

std::string label(const std::string& text, const std::string& unit) {
  return "  " + pad_right(text, LABEL_WIDTH) +
         pad_right(unit.empty() ? "" : "[" + unit + "]", UNIT_WIDTH);
}

void stats_row(std::ostream& out, const std::string& text, const std::string& unit, const Stats& s,
               double scale, int decimals) {
  // The scale turns stored units into printed ones, 1e-3 for N to kN; a negative one would swap
  // the min and max columns.
  out << label(text, unit) << format_fixed(s.mean * scale, NUMBER_WIDTH, decimals)
      << format_fixed(s.stddev() * scale, NUMBER_WIDTH, decimals)
      << format_fixed(s.min * scale, NUMBER_WIDTH, decimals)
      << format_fixed(s.max * scale, NUMBER_WIDTH, decimals) << '\n';
}

void target_row(std::ostream& out, const std::string& text, const std::string& unit, double target,
                double realised) {
  out << label(text, unit) << format_fixed(target, NUMBER_WIDTH, 2)
      << format_fixed(realised, NUMBER_WIDTH, 2) << '\n';
}

std::string motion_text(const CaseSettings& settings) {
  // A coupled platform takes precedence, then a motion file; the harmonic amplitudes count only
  // when neither is set.
  if (settings.coupled) {
    const PlatformSettings& p = settings.platform;
    return "coupled, the platform of " + p.file.string() +
           (p.has_wave ? " with the wave force of " + p.wave.file.string() : std::string());
  }
  if (settings.motion_from_file) {
    const MotionTable& m = settings.motion_table;
    return "from " + m.file.string() + ", " + std::to_string(m.time.size()) + " samples, " +
           format_short(m.time.front()) + " to " + format_short(m.time.back()) + " s";
  }
  static const char* names[DOF_COUNT] = {"surge", "sway", "heave", "roll", "pitch", "yaw"};
  std::string text;
  for (int d = 0; d < DOF_COUNT; ++d) {
    const HarmonicMotion& m = settings.motion[d];
    // A motion of zero amplitude is left out; surge 2 and 30 with pitch 1 and 10 give "surge 2 m /
    // 30 s, pitch 1 deg / 10 s".
    if (m.amplitude == 0.0) continue;
    if (!text.empty()) text += ", ";
    text += std::string(names[d]) + ' ' + format_short(m.amplitude) + (d >= ROLL ? " deg" : " m") +
            " / " + format_short(m.period) + " s";
  }
  return text.empty() ? "none, the body is at rest" : text;
}

// The spectrum check in two rows: the octaves from 1/TSLEN and their realised/target ratios.
void spectrum_rows(std::ostream& out, const RunRecord& run) {
  if (!run.have_spectrum || run.spectrum.bands.empty()) return;
  const HubSpectrum& h = run.spectrum;
  constexpr int COLUMN = 7;
  out << "  Spectrum of U(t) against its target: Welch, Hann window, " << h.estimate.segment_length
      << " samples, " << h.estimate.segments << " segments\n";
  std::string from = "    octave from [Hz]  ", ratio = "    realised/target   ";
  for (const SpectrumBand& b : h.bands) {
    from += format_fixed(b.f_low, COLUMN, 3);
    // A band without a target would divide by zero; NAN makes format_fixed print nan in its
    // column.
    ratio += format_fixed(b.target > 0.0 ? b.realised / b.target : NAN, COLUMN, 2);
  }
  out << from << '\n'
      << ratio << '\n'
      << "    the low octaves hold few bins, so one run scatters; the mean over seeds settles on "
         "1\n";
}

void wind_section(std::ostream& out, const RunRecord& run, const RotorTrace& trace) {
  const CaseSettings& settings = *run.settings;
  const WindTargets& w = run.wind;
  out << '\n';
  if (!w.known) {
    out << "  Wind speed at the hub: no target, " << w.why_unknown << '\n';
    return;
  }
  if (trace.wind.count == 0) {
    out << "  Wind speed at the hub: no realised statistics, the trace holds no line\n";
    return;
  }
  if (w.generated) {
    // The blanks plus the six letters of "target" and the eight of "realised" fill one number
    // column each, so the heads end flush with the figures.
    out << pad_right("  Wind at the hub, generated", 2 + LABEL_WIDTH + UNIT_WIDTH)
        << pad_right("", NUMBER_WIDTH - 6) << "target" << pad_right("", NUMBER_WIDTH - 8)
        << "realised\n";
    target_row(out, "mean", "m/s", w.umean, trace.wind.mean);
    target_row(out, "standard deviation", "m/s", w.sigma_kaimal, trace.wind.stddev());
    // Only the bracket is worked out here, 14.60 m/s for a UMEAN of 12; the row above takes
    // sigma_kaimal as stored.
    out << "    target sigma = TURB (0.75 UMEAN + 5.6 m/s) = " << format_short(w.turb) << " x "
        << format_fixed(0.75 * w.umean + 5.6, 0, 2) << " m/s, the normal turbulence model\n";
    // What a record of this length should show, from the spectrum the series is built on.
    const double record = double(trace.wind.count) * settings.dt;
    const double scatter = mean_scatter(w, record);
    if (w.sigma_band >= 0.0 && scatter >= 0.0) {
      // Variances subtract, not deviations: a band sigma of 2.0 and a mean scatter of 0.6 leave
      // sqrt(4 - 0.36) = 1.91 m/s. The max with 0 keeps the root real when the scatter is the
      // larger.
      const double expected =
          std::sqrt(std::max(0.0, w.sigma_band * w.sigma_band - scatter * scatter));
      out << "  Expected over a record of " << format_short(record) << " s\n"
          << "    mean within " << format_fixed(scatter, 0, 2)
          << " m/s of UMEAN (one standard deviation)\n"
          << "    standard deviation " << format_fixed(expected, 0, 2)
          << " m/s: what the spectrum up to FMAX = " << format_short(w.fmax) << " Hz carries,\n    "
          << (w.icoh == 1 ? "scaled by the coherence over the rotor disc, " : "")
          << "less the part in the record's mean\n";
    }
    spectrum_rows(out, run);
  } else {
    out << pad_right("  Wind at the hub, series from file", 2 + LABEL_WIDTH + UNIT_WIDTH)
        << pad_right("", NUMBER_WIDTH - 7) << "on file" << pad_right("", NUMBER_WIDTH - 8)
        << "realised\n";
    target_row(out, "mean", "m/s", w.file_mean, trace.wind.mean);
    target_row(out, "standard deviation", "m/s", w.file_std, trace.wind.stddev());
    out << "    on file: " << w.samples << " samples, " << format_short(w.file_t0) << " to "
        << format_short(w.file_t1) << " s; realised: U(t) at the " << trace.wind.count
        << " simulation times\n";
  }
}

} // namespace

std::string format_fixed(double value, int width, int decimals) {
  char buf[64];
  std::string s;
  if (std::isfinite(value)) {
    // In fixed notation a very large double can need over 300 digits; one that does not fit the 64
    // characters prints as an asterisk.
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    s = ec == std::errc() ? std::string(buf, end) : std::string("*");
    // At two decimals -0.004 becomes "-0.00" and prints as 0.00, while -0.01 holds a digit other
    // than 0 and keeps its sign.
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) {
      s.erase(0, 1); // a value that rounds to zero prints without its sign
    }
  } else {
    s = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  }
  // Width 0 adds no blanks, which is how numbers are set inside sentences; a number wider than its
  // column is kept whole.
  if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), ' ');
  return s;
}

std::string format_short(double value) {
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double and
  // takes the exponent form where that is shorter: 100000 prints as 1e+05.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("*");
}

void print_run_header(std::ostream& out, const RunRecord& run) {
  const CaseSettings& settings = *run.settings;
  out << "KELDRANOR stand-in host\n"
      << "  Case file      " << settings.case_file.string() << '\n'
      << "  Library        " << run.library << '\n'
      << "  Output folder  " << run.run_dir.string() << '\n'
      << "  Time steps     " << settings.steps << " of " << format_short(settings.dt) << " s ("
      << format_short(double(settings.steps) * settings.dt) << " s), MODE " << settings.mode
      << ", body " << settings.ibody << " of " << settings.nbody
      << (settings.irepeat ? ", every step called twice" : "") << '\n'
      << "  Body motion    " << motion_text(settings) << "\n\n";
}

// Callers test the result for empty, so a new MODE that gives thrust must join this condition or
// its runs are warned about.
std::string zero_thrust_mode(std::int32_t mode) {
  if (mode == 2 || mode == 3 || mode == 4) return "";
  return "MODE " + std::to_string(mode) +
         " keeps the controller wind speed of the previous call, which starts at 0 m/s: the "
         "thrust is zero throughout by design (MODE 2 uses the hub wind directly, 3 and 4 the "
         "turbine's control method)";
}

void warn_before_run(std::ostream& out, RunRecord& run) {
  const CaseSettings& settings = *run.settings;
  const WindTargets& w = run.wind;
  // The first step is at t = 0, so the last lies one step before the full length: 120 steps of 0.5
  // s end at 59.5 s, and a series up to 59.5 s covers them.
  const double t_last = double(settings.steps - 1) * settings.dt;
  // Single-precision times lie further apart as they grow: near 600 s the gap is 2^-14 s, about
  // 0.000061, so a step of 0.01 s spans some 164 gaps. The end of the run is therefore where DT is
  // resolved worst.
  if (const double spacing = time_spacing_at_end(settings);
      settings.dt < MIN_STEP_SPACINGS * spacing) {
    const std::string text =
        "steps of " + format_short(settings.dt) + " s are " +
        format_fixed(settings.dt / spacing, 0, 1) +
        " spacings of single-precision times at the run's end (t = " + format_fixed(t_last, 0, 1) +
        " s, where they lie " + format_short(spacing) +
        " s apart): there TSIM moves by steps that differ from DT by up to half a spacing";
    out << "  Warning: " << text << '\n';
    // Kept as well as printed, so print_summary shows it again below the results.
    run.warnings.push_back(text);
  }
  if (!w.known) {
    if (!run.warnings.empty()) out << '\n';
    return;
  }
  const double start = w.generated ? 0.0 : w.file_t0;
  const double end = w.generated ? w.tslen : w.file_t1;
  if (t_last > end || start > 0.0) {
    const std::string text = "the wind series covers " + format_short(start) + " to " +
                             format_short(end) + " s, the run goes from 0 to " +
                             format_fixed(t_last, 0, 1) +
                             " s: outside the series the library extends it along its end segment";
    out << "  Warning: " << text << '\n';
    run.warnings.push_back(text);
  }
  const std::string zero = zero_thrust_mode(settings.mode);
  if (!zero.empty()) {
    out << "  Warning: " << zero << '\n';
    run.warnings.push_back(zero);
  }
  if (!run.warnings.empty()) out << '\n';
}

void assess_run(RunRecord& run) {
  const CaseSettings& settings = *run.settings;
  // U_c of every well-formed line was set against the table's range as it was read.
  const std::int64_t lines = run.trace.uc.count;
  // Without a table or a well-formed line the share keeps its default of -1, unknown, and no
  // division by zero can happen.
  if (!run.table_wind.empty() && lines > 0) {
    const double lo = run.trace.uc_low, hi = run.trace.uc_high;
    const std::int64_t outside = run.trace.uc_outside;
    run.outside_share = double(outside) / double(lines);
    // The limit itself does not warn: 1 step of 100 stays quiet, 2 of 100 are reported as 2.0 %.
    if (run.outside_share > OUTSIDE_TABLE_WARNING) {
      run.warnings.push_back("the controller wind U_c lay outside the thrust table (" +
                             format_short(lo) + " to " + format_short(hi) + " m/s) in " +
                             std::to_string(outside) + " of " + std::to_string(lines) + " steps (" +
                             format_fixed(100.0 * run.outside_share, 0, 1) +
                             " %): there Ct is extrapolated from the table's end rows");
    }
  }
  run.have_spectrum = hub_spectrum(run.wind, run.trace.wind_series, settings.dt, run.spectrum);
}

// A coupled run's motions and the platform's natural periods.
static void platform_section(std::ostream& out, const RunRecord& run) {
  if (!run.settings->coupled) return;
  // The line break counts as a character in pad_right, hence 3 and not 2 for the two leading
  // blanks.
  out << pad_right("\n  Platform motion, global frame", 3 + LABEL_WIDTH + UNIT_WIDTH)
      << "        mean         std         min         max\n";
  static const char* names[6] = {"Surge", "Sway", "Heave", "Roll", "Pitch", "Yaw"};
  for (int i = 0; i < 6; ++i) stats_row(out, names[i], i < 3 ? "m" : "deg", run.motion[i], 1.0, 3);
  std::string periods;
  // The periods come from the platform settings, not from the recorded motion; a mode that does
  // not oscillate shows its kind in place of a period.
  for (const PlatformMode& m : platform_modes(run.settings->platform).modes) {
    periods += periods.empty() ? "" : ", ";
    periods += m.kind == "oscillating" ? format_fixed(m.period, 0, 1) + " s" : m.kind;
  }
  out << "  Natural periods (undamped): " << periods << '\n';
}

void print_summary(std::ostream& out, const RunRecord& run) {
  const CaseSettings& settings = *run.settings;
  const RotorTrace& trace = run.trace;
  const bool have_trace = run.have_trace;
  const std::int64_t lines99 = run.lines99;

  out << "\nRun complete: " << run.steps_done << " steps, t = 0.0 to "
      << format_fixed(run.t_last, 0, 1) << " s\n\n";
  out << pad_right("  Rotor loads, body frame", 2 + LABEL_WIDTH + UNIT_WIDTH)
      << "        mean         std         min         max\n";
  // A fort.98 that was found may still hold no thrust sample. The three force components of the
  // recorded loads then stand in, and power, wind and the other trace rows are dropped.
  const bool traced = have_trace && trace.thrust.count > 0;
  if (traced) {
    stats_row(out, "Thrust F_T", "kN", trace.thrust, 1e-3, 2);
  } else {
    static const char* force[3] = {"Force F_x", "Force F_y", "Force F_z"};
    for (int i = 0; i < 3; ++i) stats_row(out, force[i], "kN", run.loads[i], 1e-3, 2);
  }
  static const char* moment[3] = {"Gyroscopic moment M_x", "Gyroscopic moment M_y",
                                  "Gyroscopic moment M_z"};
  for (int i = 0; i < 3; ++i) stats_row(out, moment[i], "kN m", run.loads[3 + i], 1e-3, 2);
  if (traced) {
    stats_row(out, "Power P", "kW", trace.power, 1e-3, 1);
    stats_row(out, "Thrust coefficient Ct", "-", trace.ct, 1.0, 3);
    stats_row(out, "Wind speed U(t)", "m/s", trace.wind, 1.0, 2);
    stats_row(out, "Axial relative wind U_ax", "m/s", trace.uax, 1.0, 2);
    // The row appears only if some U_n differed from zero.
    if (trace.un.max > 0.0 || trace.un.min < 0.0) {
      stats_row(out, "Notch-path wind U_n", "m/s", trace.un, 1.0, 2);
    }
    stats_row(out, "Controller wind U_c", "m/s", trace.uc, 1.0, 2);
    wind_section(out, run, trace);
  }
  platform_section(out, run);

  out << "\n  Outputs in " << run.run_dir.string() << '\n';
  const std::string& result = settings.result_file;
  // Names get at least 14 columns; a result name of 20 letters widens the column to 22, so two
  // blanks remain before the text.
  const int name_width = std::max<int>(14, int(result.size()) + 2);
  out << "    " << pad_right(result, name_width)
      << "result file: echo of the turbine input and the wind specification\n";
  out << "    " << pad_right("fort.98", name_width)
      << "rotor-load trace: " << (have_trace ? std::to_string(trace.lines) : std::string("no"))
      << " lines of " << TRACE_FIELDS << " fields\n";
  out << "    " << pad_right("fort.99", name_width)
      << "entry trace: " << (lines99 >= 0 ? std::to_string(lines99) : std::string("no"))
      << " lines\n";
  out << "    " << pad_right("loads.csv", name_width) << "loads of every call: " << run.calls
      << " rows\n";
  out << "    " << pad_right("loads.out", name_width)
      << "loads and rotor trace per step, tab-separated: " << run.steps_recorded << " rows\n";
  out << "    " << pad_right("summary.json", name_width)
      << "this summary, for scripts and sweeps\n";

  // Anything that does not add up.
  if (!have_trace || trace.lines != run.steps_done) {
    // Both missing and surplus lines lead here, and a file that was not found counts as 0 lines.
    out << "  Warning: fort.98 has " << (have_trace ? trace.lines : 0) << " lines for "
        << run.steps_done << " steps\n";
  }
  if (trace.malformed > 0) {
    out << "  Warning: " << trace.malformed
        << " lines of fort.98 do not hold 64 numbers (a field too wide shows asterisks)\n";
  }
  if (lines99 != run.steps_done) {
    // A count of -1, the file could not be opened, shows as 0 here and as "no" in the list of
    // outputs above.
    out << "  Warning: fort.99 has " << (lines99 < 0 ? 0 : lines99) << " lines for "
        << run.steps_done << " steps\n";
  }
  if (run.nonzero_tail > 0) {
    out << "  Warning: FEXT(7..9) were not 0.0 in " << run.nonzero_tail << " values\n";
  }
  for (const std::string& w : run.warnings) out << "  Warning: " << w << '\n';
  if (settings.irepeat) {
    if (run.repeats_differing == 0) {
      out << "  Repeated calls: " << run.repeats
          << ", each returned the loads of its step's first call\n";
    } else {
      out << "  Warning: " << run.repeats_differing << " of " << run.repeats
          << " repeated calls returned loads other than their step's first call\n";
    }
  }
}

} // namespace keldranor::standin
