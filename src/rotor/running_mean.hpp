#pragma once
#include <cstdint>

namespace keldranor {

enum class MeanBuffer { MEAN_DIRECT, MEAN_NOTCHED };

// Running mean over the last n samples of one of the two buffers. reset == 1 empties it
// first; n > 10000 sets status = -1 and writes no mean.
void RUNNING_MEAN(MeanBuffer buffer, float& mean, const float& t, const float& u,
                  const std::int32_t& reset, const std::int32_t& n, std::int32_t& status);

} // namespace keldranor
