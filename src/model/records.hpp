// The turbine model's records, capacities and channel numbers.
//
// Every record exists once per process, in static storage, and is all zero when the
// library is loaded. Reals are single precision, integers 32-bit, flags 32-bit words
// (-1 true, 0 false). Array entries are numbered from 1 in the docs and from 0 here.
#pragma once

#include <cstdint>

namespace keldranor {

// Capacities.
inline constexpr std::int32_t MAX_TABLE_ROWS = 50;       // rows of a coefficient table
inline constexpr std::int32_t MAX_WIND_SAMPLES = 130000; // samples of the wind series
inline constexpr std::int32_t MAX_MEAN_WINDOW = 10000;   // samples of a running-mean window

// Channels.
inline constexpr std::int32_t UNIT_CONSOLE_ERROR = 0;
inline constexpr std::int32_t UNIT_TURBINE_INPUT = 85;
inline constexpr std::int32_t UNIT_RESULT_FILE = 86;
inline constexpr std::int32_t UNIT_WIND_FILE = 87;
inline constexpr std::int32_t UNIT_ROTOR_TRACE = 98;
inline constexpr std::int32_t UNIT_ENTRY_TRACE = 99;

// Flag values.
inline constexpr std::int32_t FLAG_TRUE = -1;
inline constexpr std::int32_t FLAG_FALSE = 0;

// Integer switches and counts.
struct ControlData {
  std::int32_t NT;     // samples of the wind series (copy of WIND_SERIES.NT)
  std::int32_t IMETH;  // 0 wind used directly, 1 running mean over TMEAN
  std::int32_t NCT;    // rows of the thrust-coefficient table
  std::int32_t NCP;    // rows of the power-coefficient table
  std::int32_t INOTCH; // notch filter 0 off, 1 on
  std::int32_t ICOH;   // spatial coherence 0 off, 1 on (generated wind only)
  std::int32_t NRINT;  // radial integration points of the coherence
  std::int32_t IWTYP;  // wind series type, -1 for a generated series
};

// Real parameters of rotor, controller, notch filter and wind.
struct RotorData {
  float RADIUS;   // rotor radius [L]
  float TMEAN;    // averaging period of the running mean [s]
  float UMEAN;    // mean wind speed [m/s]
  float XAXIS[3]; // rotor x-axis in the body frame, any length
  float UCUR;     // wind speed at the current simulation time [m/s]
  float RPM;      // rotor speed [rev/min]
  float INERTIA;  // rotor mass moment of inertia about its axis [M L L]
  float OMEGA0;   // notch centre frequency [rad/s]
  float ZETAD;    // notch damping ratio, denominator
  float ZETAN;    // notch damping ratio, numerator
  float WINDDIR;  // wind direction in the global frame [deg]
  float TURB;     // turbulence intensity parameter
  float LAMBDA;   // turbulence scale parameter [L]
  float TSLEN;    // length of the generated series [s]
  float FMIN;     // lowest frequency of the generated spectrum [Hz]
  float FMAX;     // highest frequency of the generated spectrum [Hz]
  float DT_NOTCH; // integration step of the notch filter [s]
};

// Thrust- or power-coefficient table: wind speeds, then coefficients; rows 1..NCT (NCP) used.
struct CoefTable {
  float U[MAX_TABLE_ROWS];
  float C[MAX_TABLE_ROWS];
};

// The wind-speed time series.
struct WindSeries {
  std::int32_t NT;
  float TIME[MAX_WIND_SAMPLES];
  float UWIND[MAX_WIND_SAMPLES];
};

// The entry routine's own state between calls.
struct EntryState {
  std::int32_t FILES_OPEN;  // flag: the three files have been opened
  std::int32_t INPUT_READ;  // flag: turbine input and wind series have been read
  std::int32_t NOTCH_READY; // flag: the notch filter has been set up
  std::int32_t UNIT_TURBINE;
  std::int32_t UNIT_RESULT;
  std::int32_t UNIT_WIND;
  std::int32_t IOSTAT; // status of the last file opening
  float LOADS[6];      // force (1..3) and moment (4..6), body frame
};

// Notch filter: two states in companion form, advanced by forward Euler.
struct NotchState {
  std::int32_t ORDER;
  float XSTATE[2];
  float ACOEF[2];
  float BCOEF[2];
  float CCOEF[2];
  float DCOEF;
};

// The one instance of each record (defined in records.cpp).
extern ControlData CONTROL_DATA;
extern RotorData ROTOR_DATA;
extern CoefTable CT_TABLE;
extern CoefTable CP_TABLE;
extern WindSeries WIND_SERIES;
extern EntryState ENTRY_STATE;
extern NotchState NOTCH_STATE;

} // namespace keldranor
