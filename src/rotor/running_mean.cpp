// Running mean of the axial wind speed over the last n host time steps.
//
// Each buffer is a plain array shifted by one slot per call once full, so the values are
// always summed oldest first. A slot whose time is exactly 0.0 counts as empty; empty slots
// hold 0 and the divisor is always n, so the mean ramps up from zero after a reset.
#include "rotor/running_mean.hpp"

#include <cstring>

#include "model/records.hpp"

namespace keldranor {

namespace {

struct MeanStore {
  float TBUF[MAX_MEAN_WINDOW]; // sample times, 0.0 marks an empty slot
  float VBUF[MAX_MEAN_WINDOW]; // sample values
  std::int32_t FULL;           // flag: slot n has been filled since the last reset
};

MeanStore MEAN_DIRECT_STORE{};
MeanStore MEAN_NOTCHED_STORE{};

} // namespace

void RUNNING_MEAN(MeanBuffer buffer, float& mean, const float& t, const float& u,
                  const std::int32_t& reset, const std::int32_t& n, std::int32_t& status) {
  MeanStore& s = buffer == MeanBuffer::MEAN_DIRECT ? MEAN_DIRECT_STORE : MEAN_NOTCHED_STORE;

  if (reset == 1) {
    std::memset(s.TBUF, 0, sizeof s.TBUF);
    std::memset(s.VBUF, 0, sizeof s.VBUF);
    s.FULL = FLAG_FALSE;
  }
  // A window longer than the buffer is refused; so is an empty one, which has no mean.
  if (n > MAX_MEAN_WINDOW || n < 1) {
    status = -1;
    return;
  }

  if (s.FULL != FLAG_FALSE) {
    // Drop the oldest sample, append the new one at the end of the window.
    const std::size_t moved = static_cast<std::size_t>(n - 1) * sizeof(float);
    std::memmove(s.TBUF, s.TBUF + 1, moved);
    std::memmove(s.VBUF, s.VBUF + 1, moved);
    s.TBUF[n - 1] = t;
    s.VBUF[n - 1] = u;
  } else {
    // Filling: the first empty slot of the window takes the sample, if there is one.
    for (std::int32_t k = 0; k < n; ++k) {
      if (s.TBUF[k] == 0.0f) {
        s.TBUF[k] = t;
        s.VBUF[k] = u;
        if (k == n - 1) s.FULL = FLAG_TRUE;
        break;
      }
    }
  }

  double sum = 0.0;
  for (std::int32_t k = 0; k < n; ++k) sum += s.VBUF[k];
  mean = static_cast<float>(sum / n);
}

} // namespace keldranor
