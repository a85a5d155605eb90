#include "model/records.hpp"

namespace keldranor {

// Zero-initialised static storage: every field 0, every flag false at load.
ControlData CONTROL_DATA{};
RotorData ROTOR_DATA{};
CoefTable CT_TABLE{};
CoefTable CP_TABLE{};
WindSeries WIND_SERIES{};
EntryState ENTRY_STATE{};
NotchState NOTCH_STATE{};

} // namespace keldranor
