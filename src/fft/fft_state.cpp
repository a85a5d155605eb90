#include "fft/fft_types.hpp"

namespace keldranor {

FftState FFT_STATE{};

} // namespace keldranor
