// The About window: the program's icon, name, version and description, a link to the maker's web
// site and the buttons "Check for updates…" and "Close", drawn by the program in the dark
// palette and mirrored for a right-to-left interface. User-interface thread only.
#pragma once

#include "app/user_guide.h"
#include "shell/text_id.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QUrl>

class QWidget;

namespace vemo::gui {

class DialogButton;

// ui_text(id) with its first "{}" replaced by arg; a text shorter than two characters or without
// "{}" comes back unchanged.
QString ui_text_with_arg(TextId id, const QString& arg);

// The maker's web site and the link text that names it (its host name).
QUrl website_url();
QString website_link_text();

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    enum Control { kCheckForUpdates = 101, kClose = 102 };
    static constexpr int kWidth = 560, kMargin = 28, kIconSize = 56;

    AboutWindow(QWidget* owner, UrlOpener open = {});

    // 1 when the user asked for an update check, else 0.
    int choice() const { return choice_; }
    DialogButton* button(int control_id) const;
    // Where the link lies, in window coordinates (mirrored for right to left).
    QRect link_rect() const;
    bool link_hover() const { return hover_; }
    // The icon's box, in window coordinates.
    QRect icon_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect mirrored(const QRect& rect) const;
    int measure_height();
    void layout_buttons();
    void set_hover(bool hover);

    UrlOpener open_;
    QFont title_font_, body_font_, button_font_, link_font_;
    QIcon icon_;
    DialogButton* check_ = nullptr;
    DialogButton* close_ = nullptr;
    int description_top_ = 0;
    int description_height_ = 0;
    QRect link_; // unmirrored
    int separator_y_ = 0;
    bool hover_ = false;
    int choice_ = 0;
};

// Shows the window modally: 1 when the user pressed "Check for updates…", 0 for Close, Esc, the
// close box or an application quit. The owner may be null.
int show_about(QWidget* owner, const UrlOpener& open = {});

} // namespace vemo::gui
