#include "preview/edit_pane_window.h"

#include "preview/preview_text.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

constexpr int kCommandTexts[kEditCommandCount] = {0,   0,   201, 496, 497, 498,
                                                  514, 204, 205, 515, 126};
const QColor kBackground(0x1B, 0x1D, 0x21);
const QColor kText(0xE8, 0xEA, 0xED);
const QColor kMuted(0x6B, 0x72, 0x7A);
const QColor kSecondary(0x9B, 0xA3, 0xAD);
const QColor kPreviewFill(0x11, 0x12, 0x15);
const QColor kTimeline(0x1E, 0x20, 0x26);
const QColor kTrack(0x26, 0x29, 0x30);
const QColor kRuler(0x3D, 0x2B, 0x58);
const QColor kTick(0xA6, 0x84, 0xD2);
const QColor kTickLabel(0xD4, 0xC5, 0xEA);
const QColor kVideoBlock[2] = {QColor(0x3A, 0x41, 0x4B), QColor(0x32, 0x38, 0x41)};
const QColor kAudioBlock[2] = {QColor(0x24, 0x3C, 0x48), QColor(0x20, 0x35, 0x40)};
const QColor kOutline(0x60, 0x56, 0x6E);
const QColor kSelected(0xB8, 0x78, 0xFF);
const QColor kWave(0x55, 0xA5, 0xA0);
const QColor kRange(0xFF, 0x6B, 0x6B);
const QColor kPlayhead(0x4C, 0x96, 0xFF);
const QColor kDrop(0xFF, 0xD6, 0x65);
const QColor kButton(0x30, 0x34, 0x3A);
const QColor kButtonBorder(0x46, 0x4B, 0x53);

QString file_name(const std::filesystem::path& p) {
    return QString::fromStdString(p.filename().string());
}

} // namespace

QString edit_button_label(EditCommand command) {
    const int i = static_cast<int>(command);
    if (i == 0)
        return QStringLiteral("▶");
    if (i == 1)
        return QStringLiteral("■");
    return ui_text(kCommandTexts[i]);
}

QString ruler_label(double t, bool tenths) {
    const double s = std::floor(std::max(t, 0.0) + 0.000001);
    const long long whole = static_cast<long long>(s);
    QString text = whole < 3600 ? QString::asprintf("%lld:%02lld", whole / 60, whole % 60)
                                : QString::asprintf("%lld:%02lld:%02lld", whole / 3600,
                                                    whole / 60 % 60, whole % 60);
    if (tenths)
        text += QString::asprintf(".%lld", std::llround((t - s) * 10) % 10);
    return text;
}

EditPaneWindow::EditPaneWindow(EditClipboard& clipboard, bool audio_only, QWidget* parent,
                               platform::AudioOutFactory audio)
    : QWidget(parent) {
    EditPaneHooks hooks;
    hooks.beep = [this] { beep_ ? beep_() : QApplication::beep(); };
    hooks.edited = [this] { QMetaObject::invokeMethod(this, "edited", Qt::QueuedConnection); };
    hooks.close = [this] {
        QMetaObject::invokeMethod(this, "close_requested", Qt::QueuedConnection);
    };
    hooks.repaint = [this] { update(); };
    hooks.repaint_preview = [this] { update(preview_); };
    hooks.preview_size = [this] { return preview_.size(); };
    pane_ = std::make_unique<EditPane>(clipboard, audio_only, std::move(hooks), std::move(audio));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(ui_text(122));
    setLayoutDirection(ui_layout_direction());
    font_ = QFont(QStringLiteral("Liberation Sans"), 9);
    mono_ = QFont(QStringLiteral("Liberation Mono"), 8);
    resize(dip(640), dip(320));
    layout_areas();
    pane_->start();
}

EditPaneWindow::~EditPaneWindow() {
    pane_->stop_workers();
}

int EditPaneWindow::dip(int n) const {
    return scale_dip(n, ui_dpi());
}

QString EditPaneWindow::title_text() const {
    const auto& paths = pane_->paths();
    QString title;
    if (paths.size() == 1)
        title = file_name(paths[0]);
    else {
        title = QString::number(paths.size()) + QStringLiteral(" × ");
        if (!paths.empty())
            title += file_name(paths[0]) + QStringLiteral(" …");
    }
    return title + QStringLiteral("  ·  ") + QString::number(pane_->segments().size()) +
           QStringLiteral(" ") + ui_text(516);
}

void EditPaneWindow::layout_areas() {
    const int m = dip(6);
    const int r = width() - m;
    const int b = height();
    const bool rtl = ui_is_rtl();
    header_ = QRect(QPoint(m, m), QPoint(r, m + dip(18)));
    hint_ = QRect(QPoint(m, b - m - dip(16)), QPoint(r, b - m));
    scroll_ = QRect(QPoint(m, hint_.top() - dip(2) - dip(20)), QPoint(r, hint_.top() - dip(2)));
    const int label_l = rtl ? r - dip(58) : m;
    const int label_r = rtl ? r : m + dip(58);
    track_left_ = rtl ? m : label_r + dip(4);
    track_right_ = rtl ? label_l - dip(4) : r;
    const int ah = dip(pane_->audio_only() ? 84 : 42);
    audio_ = QRect(QPoint(track_left_, scroll_.top() - dip(2) - ah),
                   QPoint(track_right_, scroll_.top() - dip(2)));
    if (pane_->audio_only())
        video_ = QRect(track_left_, audio_.top() - dip(3), track_right_ - track_left_, 0);
    else
        video_ = QRect(QPoint(track_left_, audio_.top() - dip(3) - dip(54)),
                       QPoint(track_right_, audio_.top() - dip(3)));
    const int v = pane_->audio_only() ? audio_.top() - dip(3) : video_.top() - dip(3);
    ruler_ = QRect(QPoint(track_left_, v - dip(22)), QPoint(track_right_, v));
    toolbar_ = QRect(QPoint(m, ruler_.top() - dip(6) - dip(28)), QPoint(r, ruler_.top() - dip(6)));
    preview_ = QRect(QPoint(m, header_.bottom() + dip(4)),
                     QPoint(r, std::max(header_.bottom() + dip(4), toolbar_.top() - dip(6))));
    buttons_.clear();
    const QFontMetrics fm(font_);
    int x = rtl ? toolbar_.right() : toolbar_.left();
    for (int i = 0; i <= 9; ++i) {
        const auto c = static_cast<EditCommand>(i);
        const int w = i <= 1 ? dip(34) : dip(18) + fm.horizontalAdvance(edit_button_label(c));
        if (i == 2 || i == 7)
            x += rtl ? -dip(10) : dip(10);
        const QRect rect = rtl ? QRect(x - w, toolbar_.top(), w, toolbar_.height())
                               : QRect(x, toolbar_.top(), w, toolbar_.height());
        buttons_.push_back({rect, c});
        x += rtl ? -(w + dip(4)) : w + dip(4);
    }
    const int cw = dip(18) + fm.horizontalAdvance(edit_button_label(EditCommand::close));
    buttons_.push_back({rtl ? QRect(toolbar_.left(), toolbar_.top(), cw, toolbar_.height())
                            : QRect(toolbar_.right() - cw, toolbar_.top(), cw, toolbar_.height()),
                        EditCommand::close});
    pane_->clamp_view();
}

QRect EditPaneWindow::toolbar_button(int command) const {
    for (const auto& [rect, c] : buttons_)
        if (static_cast<int>(c) == command)
            return rect;
    return {};
}

int EditPaneWindow::time_to_x(double t) const {
    const int w = track_right_ - track_left_;
    const double span = std::max(pane_->total_duration(), 0.001) / std::max(pane_->zoom(), 1.0);
    const int d = static_cast<int>(std::lround(w * (t - pane_->view_start()) / span));
    return ui_is_rtl() ? track_right_ - d : track_left_ + d;
}

double EditPaneWindow::x_to_time(int x) const {
    const int w = track_right_ - track_left_;
    double f = static_cast<double>(x - track_left_) / std::max(1, w);
    if (ui_is_rtl())
        f = 1 - f;
    const double span = std::max(pane_->total_duration(), 0.001) / std::max(pane_->zoom(), 1.0);
    return std::clamp(span * f + pane_->view_start(), 0.0, pane_->total_duration());
}

void EditPaneWindow::resizeEvent(QResizeEvent*) {
    layout_areas();
    pane_->request_frame();
    update();
}

bool EditPaneWindow::event(QEvent* e) {
    // A grab that ends without a release (a popup, the pane hidden) ends the drag as one would.
    if ((e->type() == QEvent::UngrabMouse || e->type() == QEvent::Hide) && mode_ != Mode::none)
        finish_drag();
    return QWidget::event(e);
}

void EditPaneWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const bool rtl = ui_is_rtl();
    const int align = rtl ? Qt::AlignRight : Qt::AlignLeft;
    p.setFont(font_);
    p.setPen(kSecondary);
    p.drawText(header_, align | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(font_).elidedText(title_text(), Qt::ElideRight, header_.width() / 2));
    p.setFont(mono_);
    p.setPen(kText);
    p.drawText(header_, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
               QStringLiteral("\u200E") + format_timestamp(pane_->playhead()) +
                   QStringLiteral(" / ") + format_timestamp(pane_->total_duration()));
    // Preview area.
    if (preview_.height() >= dip(8)) {
        p.fillRect(preview_, kPreviewFill);
        const QImage& frame = pane_->shown_frame();
        if (!pane_->audio_only() && pane_->has_frame() && !frame.isNull()) {
            const double k = std::min(static_cast<double>(preview_.height()) / frame.height(),
                                      static_cast<double>(preview_.width()) / frame.width());
            const QSize size(std::max(1, static_cast<int>(std::lround(frame.width() * k))),
                             std::max(1, static_cast<int>(std::lround(frame.height() * k))));
            QRect target(QPoint(0, 0), size);
            target.moveCenter(preview_.center());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, frame);
        } else {
            double o = 0;
            const int i = pane_->segment_at(pane_->playhead(), &o);
            if (i >= 0) {
                const EditSegment& seg = pane_->segments()[static_cast<std::size_t>(i)];
                const int mid = preview_.center().y();
                QFont bold = font_;
                bold.setWeight(QFont::DemiBold);
                p.setFont(bold);
                p.setPen(kText);
                p.drawText(QRect(preview_.left(), mid - dip(22), preview_.width(), dip(22)),
                           Qt::AlignCenter,
                           file_name(pane_->sources()[static_cast<std::size_t>(seg.source)].path));
                p.setFont(mono_);
                p.setPen(kSecondary);
                p.drawText(QRect(preview_.left(), mid, preview_.width(), dip(22)), Qt::AlignCenter,
                           QStringLiteral("\u200E") + format_timestamp(seg.in_s + o));
            }
        }
        p.setPen(QColor(0x2A, 0x2D, 0x33));
        p.setBrush(Qt::NoBrush);
        p.drawRect(preview_.adjusted(0, 0, -1, -1));
    }
    // Toolbar.
    p.setFont(font_);
    for (const auto& [rect, c] : buttons_) {
        const bool enabled = c == EditCommand::play_pause || c == EditCommand::stop ||
                             c == EditCommand::split || c == EditCommand::close ||
                             pane_->command_enabled(c);
        p.setPen(kButtonBorder);
        p.setBrush(kButton);
        p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), dip(4), dip(4));
        p.setPen(enabled ? kText : kMuted);
        const QString label = c == EditCommand::play_pause && pane_->playing()
                                  ? QStringLiteral("⏸")
                                  : edit_button_label(c);
        p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label);
    }
    paint_timeline(p);
    p.setFont(font_);
    p.setPen(kMuted);
    p.drawText(hint_, align | Qt::AlignVCenter | Qt::TextSingleLine, ui_text(517));
}

void EditPaneWindow::paint_timeline(QPainter& p) {
    EditPane& pane = *pane_;
    pane.clamp_view();
    const double span = pane.visible_span() > 0 ? pane.visible_span() : 0.001;
    const double view_end = pane.view_start() + span;
    if (pane.playing() && pane.zoom() > 1 &&
        (pane.playhead() < pane.view_start() || pane.playhead() > view_end))
        pane.set_view(pane.zoom(), pane.playhead() - span * 0.05);
    const int w = std::max(1, track_right_ - track_left_);
    const QRect all(QPoint(std::min(track_left_, dip(6)), ruler_.top()),
                    QPoint(std::max(track_right_, width() - dip(6)), audio_.bottom()));
    p.fillRect(all, kTimeline);
    // Row headers: the label cell, then the row's track part.
    const int m = dip(6);
    const bool rtl = ui_is_rtl();
    auto header = [&](const QRect& row, int text_id) {
        if (row.height() <= 0)
            return;
        const QRect cell(rtl ? width() - m - dip(58) : m, row.top(), dip(58), row.height());
        p.fillRect(cell, QColor(0x2C, 0x2F, 0x37));
        p.setPen(QColor(0xC4, 0xCA, 0xD2));
        p.setFont(font_);
        p.drawText(cell, Qt::AlignCenter,
                   QFontMetrics(font_).elidedText(ui_text(text_id), Qt::ElideRight, cell.width()));
        p.fillRect(row, kTrack);
    };
    if (!pane_->audio_only())
        header(video_, 90);
    header(audio_, 91);
    p.save();
    p.setClipRect(QRect(QPoint(track_left_, ruler_.top()), QPoint(track_right_, audio_.bottom())));
    // Ruler.
    p.fillRect(ruler_, kRuler);
    static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1,   2,   5,    10,   15,  30,
                                        60,  120, 300, 600, 900, 1800, 3600, 7200};
    double e = 7200;
    for (double s : kSteps)
        if (s >= span * dip(72) / w) {
            e = s;
            break;
        }
    const double total = pane.total_duration();
    p.setFont(font_);
    for (double j = std::floor(pane.view_start() / e) * e; j <= std::min(total, view_end) + 0.001;
         j += e) {
        const int x = time_to_x(j);
        p.setPen(kTick);
        p.drawLine(x, ruler_.bottom() - dip(7), x, ruler_.bottom());
        p.setPen(kTickLabel);
        const QRect box = ui_is_rtl() ? QRect(QPoint(x - dip(62), ruler_.top()),
                                              QPoint(x - dip(4), ruler_.bottom() - dip(5)))
                                      : QRect(QPoint(x + dip(4), ruler_.top()),
                                              QPoint(x + dip(62), ruler_.bottom() - dip(5)));
        p.drawText(box, (ui_is_rtl() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   ruler_label(j, e < 1));
    }
    // Segments.
    std::vector<std::pair<int, int>> missing;
    double s = 0;
    for (std::size_t k = 0; k < pane.segments().size(); ++k) {
        const EditSegment& seg = pane.segments()[k];
        const double end = s + seg.length();
        if (pane.view_start() <= end && view_end >= s) {
            const int x1 = std::min(time_to_x(s), time_to_x(end));
            const int x2 = std::max(time_to_x(s), time_to_x(end));
            const EditSource& src = pane.sources()[static_cast<std::size_t>(seg.source)];
            const QColor outline = static_cast<int>(k) == pane.selected() ? kSelected : kOutline;
            if (!pane.audio_only()) {
                const QRect block(QPoint(x1, video_.top() + 2), QPoint(x2, video_.bottom() - 2));
                p.fillRect(block, kVideoBlock[k % 2]);
                if (src.details.has_video && src.details.width > 0 && src.details.height > 0) {
                    const int h = block.height();
                    const int tw =
                        std::max(dip(24), src.details.width * h / std::max(1, src.details.height));
                    const double o = span * tw / w;
                    const int step = std::max(40, static_cast<int>(o * 1000));
                    p.save();
                    p.setClipRect(block, Qt::IntersectClip);
                    const double n =
                        std::max(0.0, std::floor(std::max(pane.view_start() - s, 0.0) / o));
                    for (double t = s + n * o; t < std::min(view_end, end); t += o) {
                        const double st = std::min(t - s + seg.in_s + o / 2, seg.out_s - 0.001);
                        const int ms = step * static_cast<int>(std::llround(st * 1000 / step));
                        const EditThumbnail* thumb = pane.thumbnails().use({seg.source, ms});
                        if (!thumb) {
                            if (missing.size() < 64)
                                missing.push_back({seg.source, ms});
                            thumb = pane.thumbnails().stand_in({seg.source, ms});
                        }
                        if (thumb && !thumb->image.isNull()) {
                            const int a = std::min(time_to_x(t), time_to_x(t + o));
                            const int b = std::max(time_to_x(t), time_to_x(t + o));
                            p.drawImage(QRect(a, block.top(), b - a, h), thumb->image);
                        }
                    }
                    p.restore();
                }
                p.setPen(outline);
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(block.adjusted(0, 0, -1, -1), dip(5), dip(5));
            }
            const QRect ablock(QPoint(x1, audio_.top() + 2), QPoint(x2, audio_.bottom() - 2));
            p.fillRect(ablock, kAudioBlock[k % 2]);
            if (!src.peaks.empty()) {
                const int hh = std::max(1, ablock.height() / 2 - dip(2));
                const int yc = ablock.center().y();
                p.setPen(kWave);
                const double col = span / w;
                for (int px = std::max(x1, track_left_); px < std::min(track_right_, x2); ++px) {
                    const double a = x_to_time(px) - s + seg.in_s;
                    const auto lo = static_cast<std::size_t>(std::max(0.0, a * 40));
                    const auto hi =
                        std::min(src.peaks.size(),
                                 static_cast<std::size_t>(std::max(0.0, (a + col) * 40)) + 1);
                    float d = 0;
                    for (std::size_t i = lo; i < hi; ++i)
                        d = std::max(d, src.peaks[i]);
                    const int amp = std::max(1, static_cast<int>(d * hh));
                    p.drawLine(px, yc - amp, px, yc + amp);
                }
            } else if (!src.details.has_audio) {
                p.setPen(kMuted);
                p.drawText(ablock, Qt::AlignCenter, QStringLiteral("—"));
            }
            p.setPen(outline);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ablock.adjusted(0, 0, -1, -1), dip(5), dip(5));
        }
        s = end;
    }
    if (mode_ == Mode::move && moved_ && move_target_ >= 0) {
        const int x = time_to_x(pane.segment_start(move_target_));
        p.fillRect(QRect(QPoint(x - 2, ruler_.bottom()), QPoint(x + 2, audio_.bottom())), kDrop);
    }
    if (pane.range_active()) {
        const int xa = time_to_x(pane.range_anchor());
        const int xb = time_to_x(pane.range_end());
        const int l = std::max(track_left_, std::min(xa, xb));
        const int r = std::min(std::max(xa, xb), track_right_);
        if (l < r) {
            p.fillRect(QRect(QPoint(l, ruler_.top()), QPoint(r, ruler_.bottom())), kRange);
            p.fillRect(QRect(QPoint(l, ruler_.bottom()), QPoint(r, audio_.bottom())),
                       QBrush(kRange, Qt::BDiagPattern));
            p.setPen(kRange);
            p.drawLine(l, ruler_.top(), l, audio_.bottom());
            p.drawLine(r - 1, ruler_.top(), r - 1, audio_.bottom());
        }
    }
    const int x = time_to_x(pane.playhead());
    p.setPen(kPlayhead);
    p.drawLine(x, ruler_.top(), x, audio_.bottom());
    p.setBrush(kPlayhead);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(QPoint(x - 5, ruler_.top()), QPoint(x + 5, ruler_.top() + 9)));
    p.restore();
    if (!missing.empty())
        pane.request_thumbnails(missing);
}

void EditPaneWindow::mousePressEvent(QMouseEvent* e) {
    setFocus();
    const QPoint pt = e->position().toPoint();
    if (e->button() != Qt::LeftButton)
        return;
    for (const auto& [rect, c] : buttons_)
        if (rect.contains(pt)) {
            pane_->run_command(c);
            return;
        }
    const QRect rows(QPoint(track_left_, video_.top()), QPoint(track_right_, audio_.bottom()));
    const bool in_ruler = ruler_.contains(pt);
    const bool in_rows = rows.contains(pt) || audio_.contains(pt);
    if (!in_ruler && !in_rows) {
        if (preview_.contains(pt))
            pane_->toggle_play();
        return;
    }
    press_ = pt;
    moved_ = false;
    const double t = x_to_time(pt.x());
    if (in_rows && !(e->modifiers() & Qt::ShiftModifier)) {
        pane_->clear_range();
        const int slop = dip(5);
        double l = 0;
        const int n = static_cast<int>(pane_->segments().size());
        for (int i = 0; i < n; ++i) {
            const double o = l + pane_->segments()[static_cast<std::size_t>(i)].length();
            const int ds = std::abs(pt.x() - time_to_x(l));
            const int de = std::abs(pt.x() - time_to_x(o));
            if ((ds <= slop || de <= slop) &&
                ((t >= l && t <= o) || (de <= slop && i == n - 1) || (ds <= slop && i == 0))) {
                mode_ = ds > slop         ? Mode::trim_out
                        : de > slop       ? Mode::trim_in
                        : t > (l + o) / 2 ? Mode::trim_out
                                          : Mode::trim_in;
                drag_segment_ = i;
                press_seconds_per_pixel_ =
                    pane_->visible_span() / std::max(1, track_right_ - track_left_);
                pane_->select(i);
                pane_->stop_playback();
                update();
                return;
            }
            l = o;
        }
        const int i = pane_->segment_at(t);
        mode_ = i >= 0 ? Mode::move : Mode::seek;
        drag_segment_ = i;
        move_target_ = -1;
        pane_->select(i);
        pane_->seek(pane_->snap_to_frame(t));
        return;
    }
    mode_ = Mode::range;
    range_anchor_ = pane_->snap_to_frame(t);
    pane_->select(-1);
    pane_->clear_range();
    pane_->seek(range_anchor_);
}

void EditPaneWindow::update_cursor(QPoint pt) {
    const QRect rows(QPoint(track_left_, video_.top()), QPoint(track_right_, audio_.bottom()));
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (rows.contains(pt)) {
        double s = 0;
        for (const EditSegment& seg : pane_->segments()) {
            const double e = s + seg.length();
            if (std::abs(pt.x() - time_to_x(s)) <= dip(5) ||
                std::abs(pt.x() - time_to_x(e)) <= dip(5))
                shape = Qt::SizeHorCursor;
            s = e;
        }
    } else if (ruler_.contains(pt)) {
        shape = Qt::IBeamCursor;
    } else {
        for (const auto& [rect, c] : buttons_)
            if (rect.contains(pt))
                shape = Qt::PointingHandCursor;
    }
    setCursor(shape);
}

void EditPaneWindow::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (mode_ == Mode::none) {
        update_cursor(pt);
        return;
    }
    const double t = x_to_time(pt.x());
    if (std::abs(pt.x() - press_.x()) > dip(3))
        moved_ = true;
    switch (mode_) {
    case Mode::seek:
        pane_->seek(pane_->snap_to_frame(t));
        break;
    case Mode::range:
        if (moved_) {
            pane_->set_range(range_anchor_, pane_->snap_to_frame(t));
            pane_->seek(pane_->snap_to_frame(t));
        }
        break;
    case Mode::move:
        if (moved_ && pane_->segments().size() > 1) {
            const int n = static_cast<int>(pane_->segments().size());
            move_target_ = n;
            for (int i = 0; i < n; ++i)
                if (t < pane_->segment_start(i) +
                            pane_->segments()[static_cast<std::size_t>(i)].length() * 0.5) {
                    move_target_ = i;
                    break;
                }
            update();
        }
        break;
    case Mode::trim_in:
    case Mode::trim_out:
        if (moved_) {
            const int dx = ui_is_rtl() ? press_.x() - pt.x() : pt.x() - press_.x();
            const bool first = !std::exchange(moved_trim_started_, true);
            pane_->trim_edge(drag_segment_, mode_ == Mode::trim_in, dx * press_seconds_per_pixel_,
                             first);
        }
        break;
    case Mode::none:
        break;
    }
}

void EditPaneWindow::finish_drag() {
    const Mode mode = std::exchange(mode_, Mode::none);
    if (mode == Mode::move && moved_ && move_target_ >= 0 && drag_segment_ >= 0 &&
        move_target_ != drag_segment_ && move_target_ != drag_segment_ + 1) {
        const int to = move_target_ > drag_segment_ ? move_target_ - 1 : move_target_;
        pane_->move_segment(drag_segment_, to);
        pane_->set_playhead(pane_->segment_start(to));
    } else if (mode == Mode::trim_in || mode == Mode::trim_out) {
        pane_->end_drag();
    } else if (mode == Mode::range && pane_->range_active() &&
               std::abs(pane_->range_end() - pane_->range_anchor()) < pane_->frame_step() * 0.5) {
        pane_->clear_range();
    }
    moved_trim_started_ = false;
    drag_segment_ = -1;
    move_target_ = -1;
    update();
}

void EditPaneWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && mode_ != Mode::none)
        finish_drag();
}

void EditPaneWindow::wheelEvent(QWheelEvent* e) {
    const QPoint delta = e->angleDelta();
    const bool horizontal = delta.x() != 0 && delta.y() == 0;
    const int d = horizontal ? delta.x() : delta.y();
    if (d == 0)
        return;
    if (horizontal || (e->modifiers() & Qt::ShiftModifier)) {
        pane_->set_view(pane_->zoom(), pane_->view_start() + pane_->visible_span() * 0.1 *
                                                                 (d > 0 ? -1 : 1) *
                                                                 (horizontal ? -1 : 1));
        update();
        return;
    }
    int x = e->position().toPoint().x();
    if (x < track_left_ || x > track_right_)
        x = (track_left_ + track_right_) / 2;
    pane_->zoom_about(pane_->zoom() * std::pow(1.25, d / 120.0), x_to_time(x));
}

void EditPaneWindow::keyPressEvent(QKeyEvent* e) {
    if (!pane_->key_press(e->key(), e->modifiers()))
        QWidget::keyPressEvent(e);
}

void EditPaneWindow::contextMenuEvent(QContextMenuEvent* e) {
    // The menu key carries no position: take the cursor's.
    const QPoint global =
        e->reason() == QContextMenuEvent::Keyboard ? QCursor::pos() : e->globalPos();
    const QPoint pt = mapFromGlobal(global);
    if (pt.x() >= track_left_ && pt.x() <= track_right_ && pt.y() >= ruler_.top() &&
        pt.y() <= audio_.bottom() && !pane_->range_active()) {
        pane_->seek(pane_->snap_to_frame(x_to_time(pt.x())));
        if (pane_->selected() < 0)
            pane_->select(pane_->segment_at(pane_->playhead()));
    }
    std::vector<std::pair<EditCommand, bool>> items;
    for (EditCommand c :
         {EditCommand::split, EditCommand::cut, EditCommand::copy, EditCommand::paste,
          EditCommand::remove, EditCommand::undo, EditCommand::redo, EditCommand::reset})
        items.push_back({c, pane_->command_enabled(c)});
    int chosen = -1;
    if (popup_) {
        chosen = popup_(items, global);
    } else {
        QMenu menu(this);
        for (const auto& [c, enabled] : items) {
            static const char* const kShortcuts[kEditCommandCount] = {
                "", "", "S", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Del", "Ctrl+Z", "Ctrl+Y", "", ""};
            QString label = edit_button_label(c);
            if (*kShortcuts[static_cast<int>(c)])
                label += QLatin1Char('\t') + QLatin1String(kShortcuts[static_cast<int>(c)]);
            QAction* a = menu.addAction(label);
            a->setEnabled(enabled);
            a->setData(static_cast<int>(c));
        }
        if (QAction* a = menu.exec(global))
            chosen = a->data().toInt();
    }
    if (chosen >= 0 && chosen < kEditCommandCount)
        pane_->run_command(static_cast<EditCommand>(chosen));
}

} // namespace vemo::gui
