// What the platform tests take from tests/support: a fresh working directory per test
// (ScratchDirTest), whole-file reads and writes (read_file, write_file), and running a piece of
// code in a fresh process to watch how it ends (run_in_child, kill_self).
#pragma once

#include "support/child.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/scratch_test.hpp"
