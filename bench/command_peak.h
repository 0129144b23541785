// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Runs a command (a null-terminated argument list) and prints its peak resident memory in KiB; answers the
/// command's exit status, or 2 when it could not be run.
int run_and_print_peak(char** command);
