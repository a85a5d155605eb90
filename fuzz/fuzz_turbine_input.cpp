// Fuzzes the turbine input reader: any file must end in an echo and a status, or in the
// deliberate end of the process with a report; never in a crash or a sanitizer report.
#include <cstdint>
#include <string>

#include "fuzz_input_child.hpp"
#include "model/records.hpp"
#include "input/read_turbine_input.hpp"
#include "platform/channels.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keldranor;
  const std::string input = fuzz::scratch_dir() + "/turbine.inp";
  const std::string result = fuzz::scratch_dir() + "/result.out";
  fuzz::write_input(input, data, size);
  fuzz::run_in_child([&] {
    if (channel_open(UNIT_TURBINE_INPUT, input, OpenMode::must_exist) != 0) std::abort();
    if (channel_open(UNIT_RESULT_FILE, result, OpenMode::replace) != 0) std::abort();
    std::int32_t IERR = 0;
    READ_TURBINE_INPUT(CONTROL_DATA, ROTOR_DATA, CT_TABLE, CP_TABLE, UNIT_TURBINE_INPUT,
                       UNIT_RESULT_FILE, IERR);
    if (IERR != 0 && IERR != -1) __builtin_trap();
    // A table count the reader accepted must fit the tables it filled.
    if (IERR == 0 && (CONTROL_DATA.NCT > MAX_TABLE_ROWS || CONTROL_DATA.NCP > MAX_TABLE_ROWS))
      __builtin_trap();
    channels_close_all();
  });
  return 0;
}
