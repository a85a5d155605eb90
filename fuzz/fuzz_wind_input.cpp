// Fuzzes the wind specification reader in both modes: any file must end in an echo and a
// status, or in the deliberate end of the process with a report; never in a crash or a
// sanitizer report, and never in a series longer than its storage.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_input_child.hpp"
#include "model/records.hpp"
#include "platform/channels.hpp"
#include "wind/read_wind_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keldranor;
  const std::string input = fuzz::scratch_dir() + "/wind.inp";
  const std::string result = fuzz::scratch_dir() + "/result.out";
  fuzz::write_input(input, data, size);
  fuzz::run_in_child([&] {
    if (channel_open(UNIT_WIND_FILE, input, OpenMode::must_exist) != 0) std::abort();
    if (channel_open(UNIT_RESULT_FILE, result, OpenMode::replace) != 0) std::abort();
    ROTOR_DATA.RADIUS = 63.0f;
    std::int32_t status = 0;
    READ_WIND_INPUT(WIND_SERIES.NT, WIND_SERIES.TIME, WIND_SERIES.UWIND, CONTROL_DATA, ROTOR_DATA,
                    UNIT_WIND_FILE, UNIT_RESULT_FILE, status);
    if (status != 0 && status != -1 && status != -20) __builtin_trap();
    if (WIND_SERIES.NT < 0 || WIND_SERIES.NT > MAX_WIND_SAMPLES) __builtin_trap();
    if (status != 0 && WIND_SERIES.NT != 0) __builtin_trap();
    // A generated series starts at 0 and its times never decrease.
    if (status == 0 && CONTROL_DATA.IWTYP == -1) {
      if (WIND_SERIES.TIME[0] != 0.0f) __builtin_trap();
      for (std::int32_t i = 1; i < WIND_SERIES.NT; ++i)
        if (!(WIND_SERIES.TIME[i] >= WIND_SERIES.TIME[i - 1])) __builtin_trap();
    }
    channels_close_all();
  });
  return 0;
}
