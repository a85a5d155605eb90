// The channel-98 trace line: one line per completed call, each field two blanks and F18.5.
// This table is the one statement of its fields, in their order: the writer in
// rotor/rotor_loads.cpp is checked against it at compile time, and the tests compare the
// stand-in's trace reader, the CSV converter's column names and the table of docs/frames.md
// with it. To add a field, add it here in its place; the builds and tests then say every
// place that must follow.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace keldranor {

struct TraceField {
  std::string_view name;    // as the CSV converter heads its column (without the unit)
  std::string_view unit;    // for a host working in SI units
  std::string_view frame;   // the frame of a vector component, "–" for none
  std::string_view meaning; // what it holds, in the words of docs/frames.md
};

// The layout of each field: TRACE98_BLANKS blanks, then F(TRACE98_WIDTH).(TRACE98_DECIMALS).
inline constexpr int TRACE98_BLANKS = 2;
inline constexpr int TRACE98_WIDTH = 18;
inline constexpr int TRACE98_DECIMALS = 5;

inline constexpr std::array TRACE98_FIELDS = {
    TraceField{"time", "s", "–", "simulation time `TSIM`"},
    TraceField{"U_c 1", "m/s", "rotor x", "controller wind speed U_c (1 of 4 copies)"},
    TraceField{"U_c 2", "m/s", "rotor x", "controller wind speed U_c (2 of 4 copies)"},
    TraceField{"U_c 3", "m/s", "rotor x", "controller wind speed U_c (3 of 4 copies)"},
    TraceField{"U_c 4", "m/s", "rotor x", "controller wind speed U_c (4 of 4 copies)"},
    TraceField{"Ct", "-", "–", "thrust coefficient Ct(U_c)"},
    TraceField{"Cp", "-", "–", "power coefficient Cp(U_c)"},
    TraceField{"P", "W", "–", "power P"},
    TraceField{"F_T", "N", "rotor x", "thrust F_T"},
    TraceField{"U", "m/s", "–", "wind speed U(t) (`UCUR`)"},
    TraceField{"U_ax", "m/s", "rotor x", "axial relative wind U_ax"},
    TraceField{"omega_g_x", "rad/s", "global", "body angular velocity ω_g, x"},
    TraceField{"omega_g_y", "rad/s", "global", "body angular velocity ω_g, y"},
    TraceField{"omega_g_z", "rad/s", "global", "body angular velocity ω_g, z"},
    TraceField{"TRANSF_1", "-", "body → global", "`TRANSF` row 1, column 1"},
    TraceField{"TRANSF_2", "-", "body → global", "`TRANSF` row 2, column 1"},
    TraceField{"TRANSF_3", "-", "body → global", "`TRANSF` row 3, column 1"},
    TraceField{"TRANSF_4", "-", "body → global", "`TRANSF` row 1, column 2"},
    TraceField{"TRANSF_5", "-", "body → global", "`TRANSF` row 2, column 2"},
    TraceField{"TRANSF_6", "-", "body → global", "`TRANSF` row 3, column 2"},
    TraceField{"TRANSF_7", "-", "body → global", "`TRANSF` row 1, column 3"},
    TraceField{"TRANSF_8", "-", "body → global", "`TRANSF` row 2, column 3"},
    TraceField{"TRANSF_9", "-", "body → global", "`TRANSF` row 3, column 3"},
    TraceField{"T_1", "-", "rotor → body", "T: e1, body x"},
    TraceField{"T_2", "-", "rotor → body", "T: e1, body y"},
    TraceField{"T_3", "-", "rotor → body", "T: e1, body z"},
    TraceField{"T_4", "-", "rotor → body", "T: e2, body x"},
    TraceField{"T_5", "-", "rotor → body", "T: e2, body y"},
    TraceField{"T_6", "-", "rotor → body", "T: e2, body z"},
    TraceField{"T_7", "-", "rotor → body", "T: e3, body x"},
    TraceField{"T_8", "-", "rotor → body", "T: e3, body y"},
    TraceField{"T_9", "-", "rotor → body", "T: e3, body z"},
    TraceField{"V_x", "m/s", "global", "hub velocity V, x"},
    TraceField{"V_y", "m/s", "global", "hub velocity V, y"},
    TraceField{"V_z", "m/s", "global", "hub velocity V, z"},
    TraceField{"W_rel_x", "m/s", "global", "relative wind W_rel = W − V, x"},
    TraceField{"W_rel_y", "m/s", "global", "relative wind W_rel = W − V, y"},
    TraceField{"W_rel_z", "m/s", "global", "relative wind W_rel = W − V, z"},
    TraceField{"r_x", "m", "body", "hub position r (`HUBPOS`), x"},
    TraceField{"r_y", "m", "body", "hub position r (`HUBPOS`), y"},
    TraceField{"r_z", "m", "body", "hub position r (`HUBPOS`), z"},
    TraceField{"r_g_x", "m", "global", "hub position r_g, x"},
    TraceField{"r_g_y", "m", "global", "hub position r_g, y"},
    TraceField{"r_g_z", "m", "global", "hub position r_g, z"},
    TraceField{"v_g_x", "m/s", "global", "body velocity v_g, x"},
    TraceField{"v_g_y", "m/s", "global", "body velocity v_g, y"},
    TraceField{"v_g_z", "m/s", "global", "body velocity v_g, z"},
    TraceField{"U_n", "m/s", "rotor x", "notch-path axial wind U_n (as last refreshed)"},
    TraceField{"N_g_x", "m/s", "global", "x-component of the notch output N_g"},
    TraceField{"W_x", "m/s", "global", "W_x = U(t) cos θ"},
    TraceField{"V_r_x", "m/s", "rotor x", "axial hub velocity V_r,x (the notch input)"},
    TraceField{"A_x", "m/s2", "global", "hub acceleration A, x"},
    TraceField{"A_y", "m/s2", "global", "hub acceleration A, y"},
    TraceField{"A_z", "m/s2", "global", "hub acceleration A, z"},
    TraceField{"A_b_x", "m/s2", "body", "hub acceleration A_b, x"},
    TraceField{"A_b_y", "m/s2", "body", "hub acceleration A_b, y"},
    TraceField{"A_b_z", "m/s2", "body", "hub acceleration A_b, z"},
    TraceField{"A_r_x", "m/s2", "rotor", "hub acceleration A_r, x"},
    TraceField{"A_r_y", "m/s2", "rotor", "hub acceleration A_r, y"},
    TraceField{"A_r_z", "m/s2", "rotor", "hub acceleration A_r, z"},
    TraceField{"alpha_g_x", "rad/s2", "global", "body angular acceleration α_g, x"},
    TraceField{"alpha_g_y", "rad/s2", "global", "body angular acceleration α_g, y"},
    TraceField{"alpha_g_z", "rad/s2", "global", "body angular acceleration α_g, z"},
    TraceField{"N", "m/s", "rotor x", "notch output N (the filtered V_r,x)"},
};

inline constexpr int TRACE98_FIELD_COUNT = static_cast<int>(TRACE98_FIELDS.size());

// The number of the field called `name`, counted from 1 as the docs count them; 0 when the
// line has no such field.
constexpr int trace98_field_number(std::string_view name) {
  for (int k = 0; k < TRACE98_FIELD_COUNT; ++k) {
    if (TRACE98_FIELDS[static_cast<std::size_t>(k)].name == name) return k + 1;
  }
  return 0;
}

} // namespace keldranor
