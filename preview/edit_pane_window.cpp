// The edit pane window's creation, layout, geometry and input; painting is in
// edit_pane_window_paint.cpp.
#include "preview/edit_pane_window.h"

#include "platform/fonts.h"
#include "preview/preview_window.h"
#include "shell/bidi_text.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vemo::gui {
namespace {

constexpr TextId kPartsText = TextId::parts;
constexpr TextId kOnePartText = TextId::part; // after a count of one

// Room around a toolbar button's text: the design's, and the least a narrow pane gives it.
constexpr int kButtonPadDip = 18;
constexpr int kTightButtonPadDip = 8;

// The least height of the video and audio rows in a pane too short for their design heights.
constexpr int kShortRowDip = 24;

// Indexed by the numeric value of EditCommand, as is kShortcuts below, so both tables must follow
// the enum's order. The first two entries stay empty because edit_button_label returns a symbol
// for them before it reaches the table.
constexpr TextId kCommandTexts[kEditCommandCount] = {TextId{},
                                                     TextId{},
                                                     TextId::split,
                                                     TextId::cut,
                                                     TextId::copy,
                                                     TextId::paste,
                                                     TextId::delete_command,
                                                     TextId::undo,
                                                     TextId::redo,
                                                     TextId::reset_edits,
                                                     TextId::close};
// An empty entry leaves nothing after the tab in edit_menu_text.
constexpr const char* kShortcuts[kEditCommandCount] = {
    "", "", "S", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Del", "Ctrl+Z", "Ctrl+Y", "", ""};

// QRect::right() and bottom() are one less than left plus width and top plus height. These two
// give the exclusive edges the layout works with, and mixing the two kinds shifts a rectangle by a
// pixel.
int right_of(const QRect& r) {
    return r.x() + r.width();
}
int bottom_of(const QRect& r) {
    return r.y() + r.height();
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
    // The small addition keeps a time that floating-point error left just under a whole second
    // from showing the second before: 59.9999999 gives 60 and so "1:00". Negative times count as
    // zero here.
    const double s = std::floor(std::max(t, 0.0) + 0.000001);
    const long long whole = static_cast<long long>(s);
    // 125 seconds gives "2:05", and 3725 seconds gives "1:02:05".
    QString text = whole < 3600 ? QString::asprintf("%lld:%02lld", whole / 60, whole % 60)
                                : QString::asprintf("%lld:%02lld:%02lld", whole / 3600,
                                                    whole / 60 % 60, whole % 60);
    if (tenths)
        text += QString::asprintf(".%lld", std::llround((t - s) * 10) % 10);
    return text;
}

// QMenu draws what follows a tab in its shortcut column without registering a key. The keys
// themselves go through keyPressEvent to the pane.
QString edit_menu_text(EditCommand command) {
    return edit_button_label(command) + QLatin1Char('\t') +
           QLatin1String(kShortcuts[static_cast<int>(command)]);
}

void fill_edit_context_menu(QMenu& menu, const std::vector<std::pair<EditCommand, bool>>& items) {
    for (const auto& [c, enabled] : items) {
        // Editing commands and history each form a group of their own.
        if (c == EditCommand::cut || c == EditCommand::undo)
            menu.addSeparator();
        QAction* a = menu.addAction(edit_menu_text(c));
        a->setEnabled(enabled);
        // contextMenuEvent reads this number back from the chosen action and casts it to the
        // command.
        a->setData(static_cast<int>(c));
    }
}

// The order matters: the fonts come before the layout, which measures texts with them, and the
// layout comes before start(), so the pane starts with a preview rectangle already in place.
EditPaneWindow::EditPaneWindow(EditClipboard& clipboard, bool audio_only, QWidget* parent,
                               platform::AudioOutFactory audio)
    : QWidget(parent), dpi_(ui_dpi()) {
    EditPaneHooks hooks;
    // beep_ is looked up at each call, so set_beep still takes effect after construction.
    hooks.beep = [this] { beep_ ? beep_() : QApplication::beep(); };
    // Queued, as is close_requested, so listeners run from the event loop once the pane's current
    // call has returned and not in the middle of it. Qt drops the queued call if the widget is
    // destroyed first.
    hooks.edited = [this] { QMetaObject::invokeMethod(this, "edited", Qt::QueuedConnection); };
    hooks.close = [this] {
        QMetaObject::invokeMethod(this, "close_requested", Qt::QueuedConnection);
    };
    hooks.repaint = [this] { update(); };
    hooks.repaint_preview = [this] { update(preview_); };
    // Read at call time, so layout_areas has to run before the pane is told of a new size.
    hooks.preview_size = [this] { return preview_.size(); };
    pane_ = std::make_unique<EditPane>(clipboard, audio_only, std::move(hooks), std::move(audio));
    // Without tracking, move events arrive only while a button is held, and the hover highlight
    // and cursor shapes would not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // area it is asked to draw.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(ui_text(TextId::preview));
    setLayoutDirection(ui_layout_direction());
    make_fonts();
    resize(dip(640), dip(320));
    // A hidden widget gets its resize event only when it is shown, so the first layout is done by
    // hand.
    layout_areas();
    pane_->start();
}

EditPaneWindow::~EditPaneWindow() {
    // pane_ is declared first and therefore destroyed last, after beep_ and the other members its
    // hooks use. The workers are stopped here while those members still exist.
    pane_->stop_workers();
}

int EditPaneWindow::dip(int n) const {
    return scale_dip(n, dpi_);
}

void EditPaneWindow::make_fonts() {
    font_ = create_ui_font(dpi_, 9, QFont::Normal);
    semibold_ = create_ui_font(dpi_, 9, QFont::DemiBold);
    // Looked up once per process and shared by later windows and scale changes. If nothing is
    // found, the style hint alone picks a monospace font.
    static const QString mono_family =
        QString::fromStdString(platform::resolve_font_family("Consolas"));
    mono_ = QFont();
    if (!mono_family.isEmpty())
        mono_.setFamily(mono_family);
    mono_.setStyleHint(QFont::Monospace);
    // QFont rejects a pixel size of zero or less, hence the floor of one.
    mono_.setPixelSize(std::max(1, font_pixels_from_points(8, dpi_)));
}

void EditPaneWindow::set_dpi(int dpi) {
    if (dpi <= 0 || dpi == dpi_)
        return;
    // The scale is stored first because make_fonts and layout_areas both read it. The pane hears
    // of the new preview size only after the layout has set it.
    dpi_ = dpi;
    make_fonts();
    layout_areas();
    pane_->preview_resized();
    update();
}

QString EditPaneWindow::title_text() const {
    const auto& paths = pane_->paths();
    // A file name keeps its own order in an Arabic line: "(part 2).mov" is not turned about.
    const auto name = [](const std::filesystem::path& p) {
        const QString text = QString::fromStdString(p.filename().string());
        return ui_is_rtl() ? isolated(text) : text;
    };
    // One file gives its name, several give a count and the first name, as in "3 × a.mov …". With
    // no files only "0 × " stands before the part count.
    QString title;
    if (paths.size() == 1)
        title = name(paths[0]);
    else {
        title = QString::number(paths.size()) + QStringLiteral(" × ");
        if (!paths.empty())
            title += name(paths[0]) + QStringLiteral(" …");
    }
    const std::size_t parts = pane_->segments().size();
    return title + QStringLiteral("  ·  ") + QString::number(parts) + QStringLiteral(" ") +
           ui_text(parts == 1 ? kOnePartText : kPartsText);
}

// Lays the rows out from the bottom up: hint, scroll row, audio, video, ruler, toolbar. The header
// is fixed at the top and the preview takes what is left between header and toolbar. Painting and
// input both use the rectangles stored here, so this has to run after a change of size or scale.
void EditPaneWindow::layout_areas() {
    const int m = dip(6);
    const int r = width() - m;
    const int b = height();
    const bool rtl = ui_is_rtl();
    header_ = rect_ltrb(m, m, r, m + dip(18));
    // The hint keeps every word: it takes a second line (or a third) where the pane is too
    // narrow for one in the installed font.
    const int hint_width = std::max(1, r - m);
    const int one_line = dip(16);
    // The height of 10000 is only a bound large enough not to limit the wrapping; the width
    // decides how many lines the text takes.
    const int wrapped = QFontMetrics(font_)
                            .boundingRect(QRect(0, 0, hint_width, 10000), Qt::TextWordWrap,
                                          ui_text(TextId::timeline_keys_hint))
                            .height();
    int hint_height =
        wrapped <= one_line ? one_line : std::min(wrapped, 3 * QFontMetrics(font_).lineSpacing());
    // A pane too low for every row at its floor gives up the hint before the toolbar would run
    // under the header (the converter's bottom card in the smallest window).
    const int floor_rows = pane_->audio_only() ? dip(kShortRowDip) : 2 * dip(kShortRowDip);
    // Mirrors the row heights and gaps used below and must change with them. At 96 dpi with both
    // rows it comes to 162 pixels, so with the 6-pixel margin a one-line hint of 16 pixels is kept
    // from a pane height of 184 upwards.
    const int least_above_hint = bottom_of(header_) + dip(4) + dip(28) + dip(6) + dip(22) + dip(3) +
                                 floor_rows + dip(3) + dip(2) + dip(20) + dip(2);
    if (b - m - hint_height < least_above_hint)
        hint_height = 0;
    // With a height of zero the rectangle is empty, but its top still anchors the scroll row above
    // it.
    hint_ = rect_ltrb(m, b - m - hint_height, r, b - m);
    scroll_ = rect_ltrb(m, hint_.top() - dip(2) - dip(20), r, hint_.top() - dip(2));
    // The label column sits at the reading start and the track fills the rest. In a 640-pixel pane
    // at 96 dpi, left to right gives labels 6 to 64 and track 68 to 634; right to left gives
    // labels 576 to 634 and track 6 to 572.
    label_left_ = rtl ? r - dip(58) : m;
    label_right_ = rtl ? r : m + dip(58);
    track_left_ = rtl ? m : label_right_ + dip(4);
    track_right_ = rtl ? label_left_ - dip(4) : r;
    // The rows keep their design heights where the pane has room; in a pane too short for them
    // under the header (the converter's bottom card on a small screen) they give up height, down
    // to a floor, before the toolbar would run over the header's title and time.
    const int preview_top = bottom_of(header_) + dip(4);
    // The gaps and fixed rows between the preview's top and the scroll row, without the audio and
    // video rows. What remains is the room those two may share.
    const int fixed =
        dip(2) + dip(3) + dip(22) + dip(6) + dip(28) + (pane_->audio_only() ? 0 : dip(3));
    const int rows_room = scroll_.top() - fixed - preview_top;
    int ah = dip(pane_->audio_only() ? 84 : 42);
    int vh = pane_->audio_only() ? 0 : dip(54);
    // Video gives way first, then audio. At 96 dpi and 40 pixels short, video drops by 30 from 54
    // to 24, and audio takes the other 10, from 42 to 32.
    if (const int short_by = ah + vh - rows_room; short_by > 0) {
        const int floor = dip(kShortRowDip);
        const int from_video = std::min(short_by, std::max(0, vh - floor));
        vh -= from_video;
        ah -= std::min(short_by - from_video, std::max(0, ah - floor));
    }
    audio_ =
        rect_ltrb(track_left_, scroll_.top() - dip(2) - ah, track_right_, scroll_.top() - dip(2));
    // Audio-only panes get a strip of zero height here, and the ruler is then placed directly
    // above the audio row.
    if (pane_->audio_only())
        video_ = QRect(track_left_, audio_.top() - dip(3), track_right_ - track_left_, 0);
    else
        video_ =
            rect_ltrb(track_left_, audio_.top() - dip(3) - vh, track_right_, audio_.top() - dip(3));
    const int v = pane_->audio_only() ? audio_.top() - dip(3) : video_.top() - dip(3);
    ruler_ = rect_ltrb(track_left_, v - dip(22), track_right_, v);
    toolbar_ = rect_ltrb(m, ruler_.top() - dip(6) - dip(28), r, ruler_.top() - dip(6));
    // The lower bound keeps the preview at zero height, not a negative one, when the toolbar
    // reaches up to the header.
    preview_ = rect_ltrb(m, preview_top, r, std::max(preview_top, toolbar_.top() - dip(6)));
    buttons_.clear();
    const QFontMetrics fm(font_);
    int x = rtl ? right_of(toolbar_) : toolbar_.left();
    // The texts' padding gives way before a button would run under the next one or under Close
    // (a narrow pane beside the converter's Files card, longer words in some languages); below
    // that the texts share what is left and are shortened, whole in their tooltips.
    const auto text_width = [&fm](EditCommand c) {
        return fm.horizontalAdvance(edit_button_label(c));
    };
    int texts = text_width(EditCommand::close);
    for (int i = 2; i <= 9; ++i)
        texts += text_width(static_cast<EditCommand>(i));
    constexpr int kPaddedButtons = 9; // eight text buttons and Close
    // Two symbol buttons, the two wider group gaps, and the gap after each of buttons 0 to 9: 128
    // pixels at 96 dpi. It has to match the loop that places the buttons.
    const int fixed_width = 2 * dip(34) + 2 * dip(10) + 10 * dip(4);
    const int spare = toolbar_.width() - fixed_width - texts;
    const int padding =
        std::clamp(spare / kPaddedButtons, dip(kTightButtonPadDip), dip(kButtonPadDip));
    const int room = std::max(toolbar_.width() - fixed_width - kPaddedButtons * padding, 0);
    // The longest texts give way first: every text is held to one cap that makes them fit.
    std::vector<int> widths{text_width(EditCommand::close)};
    for (int i = 2; i <= 9; ++i)
        widths.push_back(text_width(static_cast<EditCommand>(i)));
    // Goes from the shortest text up, handing out whole widths until the remaining texts can only
    // share equally. Widths 10, 20, 30 and 40 with room for 80: the first two fit whole, and the
    // other two get (80 - 30) / 2 = 25 each. If the texts fit anyway, the loop never runs and the
    // cap stays at the longest one.
    std::sort(widths.begin(), widths.end());
    int cap = widths.back();
    int below = 0; // the summed widths of the texts shorter than the cap
    for (std::size_t k = 0; k < widths.size() && texts > room; ++k) {
        const int rest = static_cast<int>(widths.size() - k);
        if (below + widths[k] * rest >= room) {
            cap = std::max((room - below) / rest, 0);
            break;
        }
        below += widths[k];
    }
    const auto button_width = [&](EditCommand c) { return padding + std::min(text_width(c), cap); };
    for (int i = 0; i <= 9; ++i) {
        const auto c = static_cast<EditCommand>(i);
        const int w = i <= 1 ? dip(34) : button_width(c);
        // The wider gap sets apart the groups that begin at commands 2 and 7. From right to left,
        // x starts at the right edge and is the button's right side, so every step is negative.
        if (i == 2 || i == 7)
            x += rtl ? -dip(10) : dip(10);
        const QRect rect = rtl ? QRect(x - w, toolbar_.top(), w, toolbar_.height())
                               : QRect(x, toolbar_.top(), w, toolbar_.height());
        buttons_.push_back({rect, c});
        x += rtl ? -(w + dip(4)) : w + dip(4);
    }
    // Close is pinned to the far end of the toolbar, apart from the row of buttons, and is pushed
    // last.
    const int cw = button_width(EditCommand::close);
    buttons_.push_back({rtl ? QRect(toolbar_.left(), toolbar_.top(), cw, toolbar_.height())
                            : QRect(right_of(toolbar_) - cw, toolbar_.top(), cw, toolbar_.height()),
                        EditCommand::close});
    pane_->clamp_view();
}

// Searches by command value, whereas toolbar_hit returns a position in buttons_. A command without
// a button gives an empty rectangle.
QRect EditPaneWindow::toolbar_button(int command) const {
    for (const auto& [rect, c] : buttons_)
        if (static_cast<int>(c) == command)
            return rect;
    return {};
}

int EditPaneWindow::toolbar_hit(QPoint pt) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].first.contains(pt))
            return static_cast<int>(i);
    return -1;
}

// Cut, copy and remove need a range or a selected index that still names a segment.
// mousePressEvent does not ask this, so a click passes the command on to the pane either way.
bool EditPaneWindow::toolbar_button_enabled(EditCommand command) const {
    const EditPane& pane = *pane_;
    switch (command) {
    case EditCommand::play_pause:
    case EditCommand::stop:
    case EditCommand::split:
    case EditCommand::close:
        return true;
    case EditCommand::cut:
    case EditCommand::copy:
    case EditCommand::remove:
        return pane.range_active() ||
               (pane.selected() >= 0 && pane.selected() < static_cast<int>(pane.segments().size()));
    default:
        return pane.command_enabled(command);
    }
}

// Not clamped: a time outside the view gives an x outside the track, which anchor_x_for_playhead
// relies on. With a track from 68 to 634, a view start of 10 s and a span of 20 s, 15 s lies 142
// pixels in, at x 210; from right to left the distance is taken from the right edge.
int EditPaneWindow::time_to_x(double t) const {
    const int w = track_right_ - track_left_;
    const double span = pane_->visible_span();
    const int d = static_cast<int>(std::lround(w * (t - pane_->view_start()) / span));
    return ui_is_rtl() ? track_right_ - d : track_left_ + d;
}

// The inverse of time_to_x, but limited to the timeline's duration. It is not limited to the
// visible part, so a drag beyond the track's edge still yields times outside the view.
double EditPaneWindow::x_to_time(int x) const {
    const int w = track_right_ - track_left_;
    double f = static_cast<double>(x - track_left_) / std::max(1, w);
    if (ui_is_rtl())
        f = 1 - f;
    return std::clamp(pane_->visible_span() * f + pane_->view_start(), 0.0,
                      pane_->total_duration());
}

// At 96 dpi the buttons start 0, 27 and 54 pixels into the label column, and the group is 98 wide
// against the column's 58. start_label_shift makes up for the excess.
QRect EditPaneWindow::zoom_button_rect(int i) const {
    static constexpr int kWidths[3] = {24, 24, 44};
    if (i < 0 || i > 2)
        return {};
    // From the label column's start edge inwards: left to right they run rightwards from its
    // left edge, right to left leftwards from its right edge, so the group stays in the pane.
    int offset = 0;
    for (int k = 0; k < i; ++k)
        offset += dip(kWidths[k]) + dip(3);
    const int w = dip(kWidths[i]);
    const int top = scroll_.top() + dip(1);
    const int bottom = bottom_of(scroll_) - dip(1);
    return ui_is_rtl() ? rect_ltrb(label_right_ - offset - w, top, label_right_ - offset, bottom)
                       : rect_ltrb(label_left_ + offset, top, label_left_ + offset + w, bottom);
}

int EditPaneWindow::start_label_shift() const {
    // The zoom group is wider than the label column: the view-start label (and the scroll bar
    // after it) move inwards by the overlap.
    if (ui_is_rtl())
        return std::max(0, track_right_ - (zoom_button_rect(2).left() - dip(4)));
    // At 96 dpi the group ends at x 104, and 4 more pixels of gap against a track start of 68 give
    // a shift of 40. Right to left comes to the same 40 from the other side.
    return std::max(0, right_of(zoom_button_rect(2)) + dip(4) - track_left_);
}

bool EditPaneWindow::zoom_button_enabled(int i) const {
    const double zoom = pane_->zoom();
    // The limit grows with the duration: 10 seconds allows a zoom of 50. Timelines under 0.2
    // seconds have a limit of 1, and the small tolerance disables the button when rounding leaves
    // the zoom a hair below its limit.
    if (i == 1)
        return zoom < std::max(pane_->total_duration() / 0.2, 1.0) - 0.000001;
    return zoom > 1;
}

// Zooming by button holds the playhead in place while it is in view, and otherwise the middle of
// the track.
int EditPaneWindow::anchor_x_for_playhead() const {
    const int x = time_to_x(pane_->playhead());
    return x < track_left_ || x >= track_right_ ? (track_left_ + track_right_) / 2 : x;
}

void EditPaneWindow::zoom_button(int i) {
    if (i == 0)
        zoom_about(pane_->zoom() / 1.5, anchor_x_for_playhead());
    else if (i == 1)
        zoom_about(pane_->zoom() * 1.5, anchor_x_for_playhead());
    else if (i == 2) {
        pane_->set_view(1.0, 0.0);
        update();
    }
}

void EditPaneWindow::zoom_about(double zoom, int anchor_x) {
    // The time under the anchor must be read before the view changes, since x_to_time depends on
    // the current zoom and start.
    const double t = x_to_time(anchor_x);
    double f =
        static_cast<double>(anchor_x - track_left_) / std::max(1, track_right_ - track_left_);
    if (ui_is_rtl())
        f = 1 - f;
    // Set in two steps so that visible_span and zoom are read back as the pane accepted them
    // before the start is worked out. If 15 s lay a quarter of the way in and the new span is 10
    // s, the start becomes 12.5 s and 15 s stays a quarter of the way in.
    pane_->set_view(zoom, pane_->view_start());
    pane_->set_view(pane_->zoom(), t - pane_->visible_span() * std::clamp(f, 0.0, 1.0));
    update();
}

// Keeps 110 DIP free at both ends of the track, plus the shift on the side of the zoom buttons. An
// empty result contains no point, so a press cannot start a scroll there.
QRect EditPaneWindow::scrollbar_rect() const {
    const int shift = start_label_shift();
    const bool rtl = ui_is_rtl();
    const QRect r =
        rect_ltrb(track_left_ + dip(110) + (rtl ? 0 : shift), scroll_.top() + dip(5),
                  track_right_ - dip(110) - (rtl ? shift : 0), bottom_of(scroll_) - dip(5));
    return r.width() > dip(20) ? r : QRect();
}

void EditPaneWindow::scroll_to(int x) {
    const QRect bar = scrollbar_rect();
    double f = static_cast<double>(x - bar.left()) / std::max(1, bar.width());
    if (ui_is_rtl())
        f = 1 - f;
    // Centres the view on the pressed position: halfway along the bar with 60 s in total and 20 s
    // visible, the view starts at 20 s.
    pane_->set_view(pane_->zoom(), pane_->total_duration() * f - pane_->visible_span() * 0.5);
    update();
}

void EditPaneWindow::resizeEvent(QResizeEvent*) {
    layout_areas();
    pane_->preview_resized();
    update();
}

bool EditPaneWindow::event(QEvent* e) {
    // A grab that ends without a release (a popup, the pane hidden) ends the drag as one would.
    if ((e->type() == QEvent::UngrabMouse || e->type() == QEvent::Hide) && mode_ != Mode::none)
        finish_drag();
    return QWidget::event(e);
}

// Targets are tried in a fixed order: toolbar, zoom buttons, scroll bar, then the timeline, and
// last the preview, where a click toggles playback. A press on the timeline sets mode_, which
// tells the later move and release events what the drag does.
void EditPaneWindow::mousePressEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::MiddleButton) {
        setFocus();
        mode_ = Mode::pan;
        press_ = pt;
        // Panning is worked out from this start and the whole distance since the press, so
        // rounding does not add up over many move events.
        press_view_start_ = pane_->view_start();
        moved_ = false;
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    setFocus();
    if (const int hit = toolbar_hit(pt); hit >= 0) {
        pane_->run_command(buttons_[static_cast<std::size_t>(hit)].second);
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (zoom_button_rect(i).contains(pt)) {
            zoom_button(i);
            return;
        }
    if (pane_->zoom() > 1 && scrollbar_rect().contains(pt)) {
        mode_ = Mode::scroll;
        press_ = pt;
        scroll_to(pt.x());
        return;
    }
    // Runs from the ruler's bottom to the audio row's bottom, so the gaps between the rows belong
    // to the timeline too.
    const QRect rows = rect_ltrb(track_left_, bottom_of(ruler_), track_right_, bottom_of(audio_));
    const bool in_ruler = ruler_.contains(pt);
    const bool in_rows = rows.contains(pt);
    if (!in_ruler && !in_rows) {
        if (preview_.contains(pt))
            pane_->toggle_play();
        return;
    }
    press_ = pt;
    moved_ = false;
    moved_trim_started_ = false;
    const double t = x_to_time(pt.x());
    // With Shift held, a press in the rows skips trimming and moving and selects a range, as a
    // press in the ruler does.
    if (in_rows && !(e->modifiers() & Qt::ShiftModifier)) {
        pane_->clear_range();
        const int slop = dip(5);
        double l = 0;
        const int n = static_cast<int>(pane_->segments().size());
        for (int i = 0; i < n; ++i) {
            const double o = l + pane_->segments()[static_cast<std::size_t>(i)].length();
            const int ds = std::abs(pt.x() - time_to_x(l));
            const int de = std::abs(pt.x() - time_to_x(o));
            // At a join two edges share one x, and the side the pointer is on decides. With
            // segments 0 to 4 s and 4 to 10 s, a press just before 4 trims the first one's end,
            // and one just after it the second one's start. The outer edges of the first and last
            // segments can also be caught from slightly outside.
            if ((ds <= slop || de <= slop) &&
                ((t >= l && t <= o) || (de <= slop && i == n - 1) || (ds <= slop && i == 0))) {
                // In a segment so narrow that both edges are within reach, the half that was
                // pressed decides.
                mode_ = ds > slop         ? Mode::trim_out
                        : de > slop       ? Mode::trim_in
                        : t > (l + o) / 2 ? Mode::trim_out
                                          : Mode::trim_in;
                drag_segment_ = i;
                // Fixed for the whole drag, so a visible span that changes while trimming does not
                // alter how far the edge moves per pixel.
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
        // The press itself already selects and seeks; moving the segment starts only once the
        // pointer has travelled far enough. Where there is no segment, the drag just moves the
        // playhead.
        mode_ = i >= 0 ? Mode::move : Mode::seek;
        drag_segment_ = i;
        move_target_ = -1;
        pane_->select(i);
        pane_->seek(pane_->snap_to_frame(t));
        return;
    }
    // Only the anchor is stored here. The range itself appears with the first real movement, so a
    // plain click leaves none behind.
    mode_ = Mode::range;
    range_anchor_ = pane_->snap_to_frame(t);
    pane_->select(-1);
    pane_->clear_range();
    pane_->seek(range_anchor_);
}

// Uses the same reach of 5 DIP around edges as mousePressEvent, and the two should change
// together. It runs only between drags, so the shape stays put while one is under way.
void EditPaneWindow::update_cursor(QPoint pt) {
    const QRect rows = rect_ltrb(track_left_, bottom_of(ruler_), track_right_, bottom_of(audio_));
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
    } else if (toolbar_hit(pt) >= 0) {
        shape = Qt::PointingHandCursor;
    }
    setCursor(shape);
}

void EditPaneWindow::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (mode_ == Mode::none) {
        const int hit = toolbar_hit(pt);
        if (hit != hovered_) {
            hovered_ = hit;
            update(toolbar_);
        }
        update_cursor(pt);
        return;
    }
    const double t = x_to_time(pt.x());
    // Once set, this stays set for the drag, even if the pointer returns to where it was pressed.
    if (std::abs(pt.x() - press_.x()) > dip(3))
        moved_ = true;
    // Measured in the direction of time: positive means later, in both layout directions.
    const int dx = ui_is_rtl() ? press_.x() - pt.x() : pt.x() - press_.x();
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
            // This is a gap between segments, not a segment: the pointer's time is compared with
            // the segments' midpoints, and n means after the last. With segments 0 to 4 s and 4 to
            // 10 s, 6 s gives gap 1 and 8 s gives gap 2.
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
        if (moved_ && drag_segment_ >= 0 &&
            drag_segment_ < static_cast<int>(pane_->segments().size())) {
            // True only for the first trim step of a drag. The offset passed on is the whole
            // distance since the press, not the distance since the last move.
            const bool first = !std::exchange(moved_trim_started_, true);
            pane_->trim_edge(drag_segment_, mode_ == Mode::trim_in, dx * press_seconds_per_pixel_,
                             first);
        }
        break;
    case Mode::pan:
        // Dragging towards later times brings earlier ones into view, so the content follows the
        // pointer.
        pane_->set_view(pane_->zoom(),
                        press_view_start_ -
                            pane_->visible_span() / std::max(1, track_right_ - track_left_) * dx);
        update();
        break;
    case Mode::scroll:
        scroll_to(pt.x());
        break;
    case Mode::none:
        break;
    }
}

void EditPaneWindow::leaveEvent(QEvent*) {
    if (hovered_ >= 0) {
        hovered_ = -1;
        update(toolbar_);
    }
}

void EditPaneWindow::finish_drag() {
    // Cleared before anything else, so an ungrab or hide event arriving during the calls below
    // does not finish the drag a second time.
    const Mode mode = std::exchange(mode_, Mode::none);
    // The gaps directly before and after the dragged segment both leave it where it is, so neither
    // counts as a move.
    if (mode == Mode::move && moved_ && move_target_ >= 0 && drag_segment_ >= 0 &&
        move_target_ != drag_segment_ && move_target_ != drag_segment_ + 1) {
        // Taking the segment out shifts the later ones down by one: segment 0 dropped in gap 2
        // ends up at index 1.
        pane_->move_segment(drag_segment_,
                            move_target_ > drag_segment_ ? move_target_ - 1 : move_target_);
    } else if (mode == Mode::trim_in || mode == Mode::trim_out) {
        pane_->end_drag();
    } else if (mode == Mode::range && pane_->range_active() &&
               std::abs(pane_->range_end() - pane_->range_anchor()) < pane_->frame_step() * 0.5) {
        // Both ends snapped to the same frame, so what is left is a click and not a selection.
        pane_->clear_range();
    }
    moved_trim_started_ = false;
    drag_segment_ = -1;
    move_target_ = -1;
    update();
}

void EditPaneWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton && mode_ == Mode::pan) {
        mode_ = Mode::none;
        // A middle click, as opposed to a pan, shows the whole timeline.
        if (std::abs(e->position().toPoint().x() - press_.x()) <= dip(3)) {
            pane_->set_view(1.0, 0.0);
            update();
        }
        return;
    }
    // Pan is left out so that a left release during a middle-button pan does not end it.
    if (e->button() == Qt::LeftButton && mode_ != Mode::none && mode_ != Mode::pan)
        finish_drag();
}

void EditPaneWindow::wheelEvent(QWheelEvent* e) {
    const QPoint delta = e->angleDelta();
    const bool horizontal = delta.x() != 0 && delta.y() == 0;
    const int d = horizontal ? delta.x() : delta.y();
    if (d == 0)
        return;
    // The step is a tenth of the visible span whatever the size of the delta. The vertical wheel
    // turned up goes to earlier times, and horizontal deltas have the opposite sign.
    if (horizontal || (e->modifiers() & Qt::ShiftModifier)) {
        pane_->set_view(pane_->zoom(), pane_->view_start() + pane_->visible_span() * 0.1 *
                                                                 (d > 0 ? -1 : 1) *
                                                                 (horizontal ? -1 : 1));
        update();
        return;
    }
    int x = e->position().toPoint().x();
    if (x < track_left_ || x >= track_right_)
        x = (track_left_ + track_right_) / 2;
    // One notch is 120 units and changes the zoom by 1.25 inwards or 0.8 outwards. Finer deltas
    // take their share, so two of 60 equal one notch. With the pointer off the track, the zoom is
    // about its middle.
    zoom_about(pane_->zoom() * std::pow(1.25, d / 120.0), x);
}

void EditPaneWindow::keyPressEvent(QKeyEvent* e) {
    // Keys the pane does not take go to QWidget, which lets them travel on to the parent.
    if (!pane_->key_press(e->key(), e->modifiers()))
        QWidget::keyPressEvent(e);
}

std::vector<std::pair<EditCommand, bool>> EditPaneWindow::context_menu_items() const {
    const EditPane& pane = *pane_;
    const bool has_target = pane.range_active() || pane.selected() >= 0;
    // The order matters to fill_edit_context_menu, which puts its separators before cut and undo.
    return {{EditCommand::split, true},
            {EditCommand::cut, has_target},
            {EditCommand::copy, has_target},
            {EditCommand::paste, pane.command_enabled(EditCommand::paste)},
            {EditCommand::remove, has_target},
            {EditCommand::undo, pane.command_enabled(EditCommand::undo)},
            {EditCommand::redo, pane.command_enabled(EditCommand::redo)},
            {EditCommand::reset, pane.is_edited()}};
}

void EditPaneWindow::contextMenuEvent(QContextMenuEvent* e) {
    // The menu key carries no position: take the cursor's.
    const QPoint global =
        e->reason() == QContextMenuEvent::Keyboard ? QCursor::pos() : e->globalPos();
    const QPoint pt = mapFromGlobal(global);
    // An active range is left alone, and so is the playhead, so the menu can act on that range.
    // Otherwise the click seeks first, and selects the segment there only if none was selected.
    if (pt.x() >= track_left_ && pt.x() < track_right_ && pt.y() >= ruler_.top() &&
        pt.y() < bottom_of(audio_) && !pane_->range_active()) {
        pane_->seek(pane_->snap_to_frame(x_to_time(pt.x())));
        if (pane_->selected() < 0)
            pane_->select(pane_->segment_at(pane_->playhead()));
    }
    // Gathered after the selection above, since that decides whether cut, copy and delete are
    // enabled.
    const auto items = context_menu_items();
    int chosen = -1;
    if (popup_) {
        chosen = popup_(items, global);
    } else {
        QMenu menu(this);
        fill_edit_context_menu(menu, items);
        QPoint at = global;
        if (ui_is_rtl()) {
            menu.setLayoutDirection(Qt::RightToLeft);
            at.rx() -= menu.sizeHint().width(); // the menu's right edge at the point
        }
        // Dismissing the menu returns null and leaves chosen at -1, so no command runs.
        if (QAction* a = menu.exec(at))
            chosen = a->data().toInt();
    }
    // popup_ may return a number from outside the menu, so the range is checked before the cast.
    if (chosen >= 0 && chosen < kEditCommandCount)
        pane_->run_command(static_cast<EditCommand>(chosen));
    update();
}

} // namespace vemo::gui
