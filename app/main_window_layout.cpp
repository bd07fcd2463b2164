// The converter window's layout and painting, in 96-DPI design pixels (Qt scales to the screen).
#include "app/job_list_view.h"
#include "app/main_window.h"
#include "app/task_sidebar.h"
#include "app/themed_combo.h"
#include "preview/edit_pane_window.h"
#include "preview/preview_window.h"
#include "shell/draw.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace vemo::gui {

namespace {

constexpr int M = 12, G = 10, HDR = 46, CTL = 28, TITLE = 24, PAD = 10;
// The Files card around its list: title, column headings, the overall progress line.
constexpr int kFilesChrome = TITLE + 26 + PAD + CTL + 6;
// However tall a pane is, the Files list keeps this many rows in sight.
constexpr int kMinListRows = 3;
// A pane whose floor does not fit under the cards (a 1366 x 768 screen) moves up beside the Files
// card, which keeps this share of the width and at least kSideFilesWidth.
constexpr int kSideFilesPercent = 35;
constexpr int kSideFilesWidth = 360;
constexpr int kSidePaneWidth = 480;

} // namespace

QRect MainWindow::mirrored(const QRect& r) const {
    if (!ui_is_rtl() || !client_)
        return r;
    return QRect(client_->width() - r.left() - r.width(), r.top(), r.width(), r.height());
}

void MainWindow::place(QWidget* w, const QRect& r) const {
    if (w)
        w->setGeometry(mirrored(r));
}

int MainWindow::measure_button(const OwnerButton* button) const {
    const QString text = button->text();
    const int width = QFontMetrics(interface_font_).horizontalAdvance(text);
    if (width <= 0)
        return 7 * static_cast<int>(text.size()) + 38;
    return width + 38;
}

QRect MainWindow::options_card() const {
    return options_rect_;
}

void MainWindow::layout_option_rows(int left, int right, int top, int pitch, int label_width,
                                    int gap, int control_height) {
    const int c = (right - left - gap) / 2;
    if (label_width >= c)
        return;
    int k = 0;
    for (int i = 0; i < kOptionRowCount; ++i) {
        if (!row_visible_[i])
            continue;
        const int x = left + (k % 2) * (c + gap);
        const int y = top + (k / 2) * pitch;
        ++k;
        place(row_labels_[i], QRect(x, y, label_width, control_height));
        const int cx = x + label_width;
        if (i == static_cast<int>(OptionRow::Size)) {
            const int w = std::max(c - label_width - 2 * (66 + 6), 80);
            place(row_controls_[i], QRect(cx, y, w, control_height));
            place(row_extra1_[i], QRect(x + c - 2 * 66 - 6, y, 66, control_height));
            place(row_extra2_[i], QRect(x + c - 66, y, 66, control_height));
        } else if (i == static_cast<int>(OptionRow::SubtitleFile)) {
            const int w = std::max(c - label_width - 84 - 6, 80);
            place(row_controls_[i], QRect(cx, y, w, control_height));
            place(row_extra1_[i], QRect(x + c - 84, y, 84, control_height));
        } else {
            place(row_controls_[i], QRect(cx, y, c - label_width, control_height));
        }
    }
}

void MainWindow::layout() {
    if (!job_list_ || !client_)
        return;
    const int W = client_->width(), H = client_->height();

    // Toolbar: groups [Add files, Add folder], [Remove, Clear], [Start, Cancel], [Open output],
    // [montage workspace], an extra gap between groups.
    const int ty = (HDR - 32) / 2;
    int x = M;
    for (int i = 0; i < 8; ++i) {
        if (i == 2 || i == 4 || i == 6 || i == 7)
            x += G;
        const int w = measure_button(toolbar_[i]);
        place(toolbar_[i], QRect(x, ty, w, 32));
        x += w + 4;
    }
    place(language_, QRect(W - 150 - M, ty, 150, CTL));

    const int T = HDR + G;
    sidebar_rect_ = rect_ltrb(M, T, M + 232, H - M);
    place(sidebar_, sidebar_rect_);

    const int X0 = M + 232 + G, X1 = W - M;
    int n = 0;
    for (bool v : row_visible_)
        n += v ? 1 : 0;
    const int pitch = 6 + CTL;
    const int OPT = std::max(1, (n + 1) / 2) * pitch + PAD + TITLE;
    const int OUT = PAD + TITLE + CTL;
    const int B = 38;
    const int A = H - T - M;
    // The bottom card: a quarter for the log, two fifths for a pane, each above its floor.
    int F = 110;
    int P = 0;
    if (edit_pane_) {
        F = edit_pane_->pane().audio_only() ? 330 : 380;
        P = std::max(A * 2 / 5, F);
    } else if (preview_) {
        F = 260;
        P = std::max(A * 2 / 5, F);
    } else {
        P = std::max(A / 4, F);
    }
    int L = A - 4 * G - P - B - OUT - OPT;
    if (L < 160)
        L += std::min(160 - L, std::max(0, P - F));
    // A pane's floor would leave no row of the Files list at the default size: the list keeps
    // its rows and the pane takes what is left.
    const int min_files = kFilesChrome + kMinListRows * JobListView::kRowHeight;
    if (L < min_files)
        L += std::min(min_files - L, P);

    // Below its floor a pane shows no picture and hides its buttons: where the window is wide
    // enough it moves up beside the Files card and takes that card's height and the bottom card's.
    const int stacked_bottom = A - 4 * G - L - OPT - OUT - B;
    const bool pane_open = edit_pane_ || preview_;
    const int side_files_w = std::max(kSideFilesWidth, (X1 - X0 - G) * kSideFilesPercent / 100);
    const bool side_by_side =
        pane_open && stacked_bottom < F && X1 - X0 - G - side_files_w >= kSidePaneWidth;
    if (side_by_side)
        L = std::max(A - 3 * G - OPT - OUT - B, min_files);

    cards_.clear();
    int y = T;
    const QRect files =
        side_by_side ? rect_ltrb(X0, y, X0 + side_files_w, y + L) : rect_ltrb(X0, y, X1, y + L);
    const QRect side_pane = rect_ltrb(X0 + side_files_w + G, y, X1, y + L);
    cards_.push_back({files, TextId::files});
    y += L + G;
    options_rect_ = rect_ltrb(X0, y, X1, y + OPT);
    cards_.push_back({options_rect_, task_text_id(settings_->task)});
    y += OPT + G;
    const QRect output = rect_ltrb(X0, y, X1, y + OUT);
    cards_.push_back({output, TextId::output});
    y += OUT + G;
    const int button_y = y;
    y += B + G;
    const QRect bottom = side_by_side ? side_pane : rect_ltrb(X0, y, X1, H - M);
    cards_.push_back({bottom, pane_open ? TextId::preview : TextId::log});

    const int list_y = T + TITLE + 26;
    const int list_w = files.width() - 2 * PAD;
    const int files_bottom = files.top() + files.height();
    const int list_h = files_bottom - list_y - PAD - CTL - 6; // L - kFilesChrome
    place(job_list_, QRect(X0 + PAD, list_y, list_w, list_h));
    // The design's label widths assume Segoe UI; the installed families run wider, and several
    // languages have longer words, so a label grows to its text rather than being cut.
    const QFontMetrics metrics(interface_font_);
    const int line_y = files_bottom - PAD - CTL;
    const int progress_label_w =
        std::max(110, QFontMetrics(semibold_font_).horizontalAdvance(progress_label_->text()) + 4);
    place(progress_label_, QRect(X0 + PAD, line_y, progress_label_w, CTL));
    progress_rect_ = rect_ltrb(X0 + PAD + progress_label_w + 6, line_y + (CTL - 20) / 2,
                               files.left() + files.width() - PAD, line_y + (CTL - 20) / 2 + 20);

    const int column = (X1 - X0 - 2 * PAD - G) / 2;
    int label_w = 112;
    for (int i = 0; i < kOptionRowCount; ++i)
        if (row_visible_[i])
            label_w = std::max(
                label_w,
                metrics.horizontalAdvance(static_cast<QLabel*>(row_labels_[i])->text()) + 6);
    label_w = std::max(112, std::min(label_w, column - 120));
    options_first_row_y_ = options_rect_.top() + TITLE;
    layout_option_rows(X0 + PAD, X1 - PAD, options_first_row_y_, pitch, label_w, G, CTL);

    const int oy = output.top() + TITLE;
    const int output_label_w = std::max(112, metrics.horizontalAdvance(output_label_->text()) + 6);
    place(output_label_, QRect(X0 + PAD, oy, output_label_w, CTL));
    place(output_browse_, QRect(X1 - PAD - 120, oy, 120, CTL));
    place(output_edit_, rect_ltrb(X0 + PAD + output_label_w, oy, X1 - PAD - 120 - G, oy + CTL));

    // Each button at its design width, wider where its text needs it ("Open Output" in
    // Japanese).
    const int start_w = std::max(140, measure_button(start_));
    const int cancel_w = std::max(110, measure_button(cancel_));
    const int open_w = std::max(140, measure_button(open_output_));
    place(start_, QRect(X0, button_y, start_w, B));
    place(cancel_, QRect(X0 + start_w + G, button_y, cancel_w, B));
    place(open_output_, QRect(X0 + start_w + G + cancel_w + G, button_y, open_w, B));
    const int sx = X0 + start_w + G + cancel_w + G + open_w + G;
    place(status_, QRect(sx, button_y, std::max(X1 - sx, 60), B));

    const int content_top = bottom.top() + TITLE;
    const QRect content(bottom.left() + PAD, content_top, bottom.width() - 2 * PAD,
                        std::max(bottom.top() + bottom.height() - PAD - content_top, 50));
    place(log_, content);
    place_bottom_pane(content);

    job_list_->fit_columns();
    client_->update();
}

// ---- painting ----

void MainWindow::paint(QPainter& p) {
    const int W = client_->width();
    fill_rect(p, QRect(0, 0, W, HDR), kHeaderBand);
    draw_line(p, 0, HDR - 1, W, HDR - 1, kBorder);
    for (const Card& card : cards_)
        paint_card(p, card);
    paint_list_header(p);

    if (progress_rect_.width() > 0) {
        const QRect bar = mirrored(progress_rect_);
        fill_round_rect(p, bar, kInput);
        const int v = std::clamp(progress_, 0, 1000);
        const int d = static_cast<int>(std::lround(bar.width() * v / 1000.0));
        if (d > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() + 1, bar.height() + 1), 5,
                                5);
            p.save();
            p.setClipPath(clip);
            fill_rect(p,
                      mirrored(QRect(progress_rect_.left(), progress_rect_.top(), d,
                                     progress_rect_.height())),
                      kAccent);
            p.restore();
        }
        frame_round_rect(p, bar, kBorder);
        p.setFont(semibold_font_);
        p.setPen(kText);
        p.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine,
                   QString::number(std::lround(progress_ / 10.0)) + QLatin1Char('%'));
    }
}

void MainWindow::paint_card(QPainter& p, const Card& card) {
    const QRect bounds = mirrored(card.bounds);
    fill_round_rect(p, bounds, kPanel);
    frame_round_rect(p, bounds, kBorder);
    const bool rtl = ui_is_rtl();
    const QRect title = mirrored(rect_ltrb(card.bounds.left() + 12, card.bounds.top() + 4,
                                           card.bounds.left() + 12 + 400, card.bounds.top() + 24));
    p.setFont(semibold_font_);
    p.setPen(kText);
    p.drawText(title,
               Qt::AlignVCenter | Qt::AlignAbsolute | Qt::TextSingleLine |
                   (rtl ? Qt::AlignRight : Qt::AlignLeft),
               p.fontMetrics().elidedText(ui_text(card.title_id), Qt::ElideRight, title.width()));
    p.setFont(interface_font_);
}

void MainWindow::paint_list_header(QPainter& p) {
    if (!job_list_)
        return;
    const QRect list = job_list_->geometry();
    const QRect band(list.left(), list.top() - 26, list.width(), 26);
    fill_rect(p, band, kPanel);
    p.setFont(interface_font_);
    p.setPen(kSecondaryText);
    const bool rtl = ui_is_rtl();
    const auto& widths = job_list_->column_widths();
    const TextId texts[3] = {TextId::file_column, TextId::status, TextId::progress};
    int edge = rtl ? band.left() + band.width() : band.left();
    for (int i = 0; i < 3; ++i) {
        const int w = widths[i];
        QRect column = rtl ? QRect(edge - w, band.top(), w, band.height())
                           : QRect(edge, band.top(), w, band.height());
        edge = rtl ? edge - w : edge + w;
        const QRect text_rect = rtl ? column.adjusted(0, 0, -8, 0) : column.adjusted(8, 0, 0, 0);
        if (text_rect.width() <= 0)
            continue;
        p.drawText(
            text_rect,
            Qt::AlignVCenter | Qt::AlignAbsolute | Qt::TextSingleLine |
                (rtl ? Qt::AlignRight : Qt::AlignLeft),
            p.fontMetrics().elidedText(ui_text(texts[i]), Qt::ElideRight, text_rect.width()));
    }
}

} // namespace vemo::gui
