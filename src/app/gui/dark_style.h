// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tarvelo::dark_style {

/// Installs Fusion with the dark palette, blue accent and a plain focus ring for the whole application.
void install();

}  // namespace tarvelo::dark_style
