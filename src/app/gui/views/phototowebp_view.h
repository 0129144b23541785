// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

#include <QFrame>

#include "app/controllers/phototowebp_controller.h"

class QCheckBox;
class QPushButton;
class QSlider;

namespace tarvelo {

class ElidedLabel;

/// The converter card: a source file or folder, an optional output folder, the quality and whether the
/// sources stay; converts on a worker while the window waits without input, the count on the button, and reports
/// the outcome in a message box.
class PhotoToWebPView : public QFrame {
    Q_OBJECT
public:
    explicit PhotoToWebPView(QWidget* master);

private:
    void _build_ui();
    void _separator();
    /// The file-open dialog, and the folder dialog only if that one is cancelled.
    void _select_path();
    void _select_output_dir();
    /// Runs one conversion and shows its outcome; the button is busy, and the window takes no input, only within
    /// this call.
    void _run_conversion();
    /// The slider's value brought to the nearest of its ten positions.
    int _quality() const;

    PhotoToWebPController controller;
    std::optional<std::filesystem::path> selected_path;
    std::optional<std::filesystem::path> output_dir;

    QFrame* card = nullptr;
    ElidedLabel* path_label = nullptr;
    ElidedLabel* output_label = nullptr;
    QSlider* quality_slider = nullptr;
    bool keep_original_var = true;
    QCheckBox* keep_original_checkbox = nullptr;
    QPushButton* convert_button = nullptr;
};

}  // namespace tarvelo
