// The words of the turbine input's echo in the result file, as the host's users read them:
// the reader writes them, the tests and docs/outputs.md hold them to it. Each label ends in the
// colon the value follows.
#pragma once

#include <string_view>

namespace keldranor::turbine_echo {

inline constexpr std::string_view ROTOR = "Rotorspesifikasjon :";
inline constexpr std::string_view RADIUS =
    "Radius [L] ...........................................................:";
inline constexpr std::string_view XAXIS =
    "Rotor koordinatsystem x-akse (gitt i lokalt TAVO koord. system) ......:";
inline constexpr std::string_view RPM =
    "Antall rotasjoner per minutt .........................................:";
inline constexpr std::string_view INERTIA =
    "Massetreghetsmoment [M*L*L] ..........................................:";
inline constexpr std::string_view WINDDIR =
    "Vindretning (gitt i globalt TAVO koord. system) [deg] ................:";

inline constexpr std::string_view CONTROL = "Reguleringsmetode :";
inline constexpr std::string_view IMETH =
    "Metode (IMETH) .......................................................:";
inline constexpr std::string_view TMEAN =
    "Midlingsperiode (TMEAN) ..............................................:";

inline constexpr std::string_view NOTCH = "Notchfilter :";
inline constexpr std::string_view INOTCH =
    "INOTCH ...............................................................:";
inline constexpr std::string_view OMEGA0 =
    "OMEGA0 ...............................................................:";
inline constexpr std::string_view ZETAD =
    "ZETAD ................................................................:";
inline constexpr std::string_view ZETAN =
    "ZETAN  ...............................................................:";
inline constexpr std::string_view DT_NOTCH =
    "DT_NOTCH  ............................................................:";

inline constexpr std::string_view THRUST_TABLE = "Thrustkoeffisienter :";
inline constexpr std::string_view POWER_TABLE = "Effektkoeffisienter :";

// Every label, for the check that the docs show each.
inline constexpr std::string_view ALL[] = {
    ROTOR, RADIUS, XAXIS,  RPM,   INERTIA, WINDDIR,  CONTROL,      IMETH,      TMEAN,
    NOTCH, INOTCH, OMEGA0, ZETAD, ZETAN,   DT_NOTCH, THRUST_TABLE, POWER_TABLE};

} // namespace keldranor::turbine_echo
