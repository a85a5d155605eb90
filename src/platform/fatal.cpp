// Ending the process after an unrecoverable input error.
#include "platform/fatal.hpp"

#include <cstdlib>

#include "platform/channels.hpp"

namespace keldranor {

void end_process(std::string_view message) {
  if (!message.empty()) channel_write_line(0, message);
  channels_close_all();
  std::exit(FATAL_EXIT_STATUS);
}

} // namespace keldranor
