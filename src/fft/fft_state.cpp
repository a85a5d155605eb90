#include "fft/fft_entry.hpp"

namespace keldranor {

FftState FFT_STATE{};

} // namespace keldranor
