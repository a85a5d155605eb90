// What the stand-in keeps of each time step for the tables and fatigue counts it writes after
// the run: the step's first call only (a repeated call returns the same loads).
#pragma once

namespace keldranor::standin {

struct StepRecord {
  float time = 0.0f;    // TSIM as the library received it, s
  float loads[6] = {};  // FEXT(1..6), body frame
  float motion[6] = {}; // surge, sway, heave in m; roll, pitch, yaw in degrees
  float rate[6] = {};   // their rates, m/s and deg/s
};

} // namespace keldranor::standin
