// The Image path dialog: how much of a picture becomes a title's motion path, a detail level
// 1..10 on a slider. System look with standard buttons. User-interface thread only.
#pragma once

#include <QDialog>

class QSlider;

namespace vemo::gui {

class ImagePathDialog : public QDialog {
public:
    ImagePathDialog(QWidget* owner, int level);
    // The slider's level, 1..10.
    int level() const;
    QSlider* slider() const { return slider_; }

private:
    QSlider* slider_ = nullptr;
};

// Shows the dialog at `level`; on OK stores the chosen level (1..10) and returns true,
// otherwise leaves `level` alone.
bool show_image_path_dialog(QWidget* owner, int& level);

} // namespace vemo::gui
