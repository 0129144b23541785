// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class QApplication;

namespace tarvelo::graphical_session {

/// The application on the display of the graphical session. Where none can be opened, says so in Spanish on
/// the error output and ends the process with status 1, instead of Qt's English message and abort.
std::unique_ptr<QApplication> open(int& argc, char** argv);

}  // namespace tarvelo::graphical_session
