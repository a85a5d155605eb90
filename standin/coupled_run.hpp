// The body of a coupled run: a linear floating platform that answers to the rotor's loads.
// The run loop asks it for the state of each step, makes the step's call at that state, and
// hands it the loads to take the step to the next.
#pragma once

#include "body_motion.hpp"
#include "case_file.hpp"
#include "platform_integrator.hpp"

#include <string>

namespace keldranor::standin {

struct CoupledBody {
  PlatformIntegrator integrator;
  double t = 0.0; // time of the current state, s
};

// Sets the platform at its initial state. False, with `error`, when it cannot be integrated.
bool coupled_start(CoupledBody& body, const CaseSettings& settings, std::string& error);

// The host's view of the current state: positions, rates, rotation matrix and the
// accelerations of the last step (zero before the first).
void coupled_state(const CoupledBody& body, BodyState& state);

// Takes the step with the loads of the step's first call, made at `state`. Returns an empty
// text, or why the run stops at the new state: a state that is not a finite number, or an
// angle of 30 degrees or more.
std::string coupled_advance(CoupledBody& body, const CaseSettings& settings, const BodyState& state,
                            const float* fext);

} // namespace keldranor::standin
