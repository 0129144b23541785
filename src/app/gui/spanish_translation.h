// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

namespace tarvelo::spanish_translation {

/// Makes Qt's own words Spanish (standard context menus, message box buttons, the file dialog, the
/// command-line help) from the translation built into the program with the app's own words over it, and the
/// locale Spanish; answers whether both were installed.
bool install(QCoreApplication& app);

}  // namespace tarvelo::spanish_translation
