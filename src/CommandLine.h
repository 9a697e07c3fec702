// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own options, read before the toolkit starts: --help and --version answer
// without a display, anything else but the session manager's -session is refused.

#pragma once

#include <optional>

// What the command line asks for: nullopt to open the clock, otherwise the exit status after
// the text that was printed (0 for --help and --version, 2 for an option the clock does not
// know).
std::optional<int> answerCommandLine(int argc, const char* const argv[]);
