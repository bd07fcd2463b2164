// The edit pane window's zoom buttons, scroll bar, panning, hover, DPI change, name bands, range
// label, right-to-left ruler and context menu, on Qt's offscreen platform with real media, real
// input events and pixel probes of grab().
#include "preview/edit_pane_window.h"
#include "preview/preview_window.h"

#include "preview/tests/fixtures.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

const QColor kZoomOn(0x4A, 0x36, 0x6A);
const QColor kInput(0x2B, 0x2F, 0x35);
const QColor kThumb(0x8B, 0x70, 0xB0);
const QColor kThumbDragged(0xB8, 0x78, 0xFF);
const QColor kPlayhead(0x4C, 0x96, 0xFF);
const QColor kBackground(0x1B, 0x1D, 0x21);
const QColor kButton(0x30, 0x34, 0x3A);
const QColor kButtonHot(0x3B, 0x40, 0x48);
const QColor kAccent(0x2F, 0x81, 0xF7);
const QColor kRuler(0x3D, 0x2B, 0x58);
const QColor kNameBand(0x21, 0x23, 0x2B);

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Pane {
    EditClipboard clipboard;
    EditPaneWindow window;
    int beeps = 0;
    explicit Pane(std::vector<std::filesystem::path> paths, bool audio_only = false)
        : window(clipboard, audio_only, nullptr, [] { return platform::make_null_audio_out(); }) {
        window.set_beep([this] { ++beeps; });
        window.resize(960, 540);
        window.pane().set_sources(paths, nullptr);
        window.show();
        pump(30);
    }
    EditPane& pane() { return window.pane(); }
    QColor at(QPoint pt) { return QColor(window.grab().toImage().pixel(pt)); }
    int rows_y() const { return window.video_rect().center().y(); }
    void wait_for_peaks() {
        QElapsedTimer t;
        t.start();
        while (window.pane().sources()[0].peaks.empty() && t.elapsed() < 10000)
            pump(20);
    }
};

// Counts pixels of `img` inside `r` for which `pick` holds.
template <class F> int count(const QImage& img, const QRect& r, F pick) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.rect().contains(x, y) && pick(QColor(img.pixel(x, y))))
                ++n;
    return n;
}

bool bright(const QColor& c) {
    return c.red() > 170 && c.green() > 170 && c.blue() > 170;
}

TEST(EditWindowControls, ZoomButtonsSitInTheScrollRowAndZoomAboutThePlayhead) {
    Pane w({test::clip_5s()});
    EditPane& pane = w.pane();
    const QRect scroll = w.window.scroll_row_rect();
    const QRect r0 = w.window.zoom_button_rect(0);
    const QRect r1 = w.window.zoom_button_rect(1);
    const QRect r2 = w.window.zoom_button_rect(2);
    EXPECT_EQ(r0.left(), 6);
    EXPECT_EQ(r0.width(), 24);
    EXPECT_EQ(r1.left(), r0.left() + 24 + 3);
    EXPECT_EQ(r1.width(), 24);
    EXPECT_EQ(r2.left(), r1.left() + 24 + 3);
    EXPECT_EQ(r2.width(), 44);
    EXPECT_EQ(r0.top(), scroll.top() + 1);
    EXPECT_EQ(r0.height(), scroll.height() - 2);
    // At zoom 1 "−" and the percentage are disabled, "+" is not.
    QImage img = w.window.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(r0.left() + 3, r0.center().y())), kInput);
    EXPECT_EQ(QColor(img.pixel(r1.left() + 3, r1.center().y())), kZoomOn);
    EXPECT_EQ(QColor(img.pixel(r2.left() + 3, r2.center().y())), kInput);

    // "+" and "−" keep the playhead where it is on screen; the third button fits.
    pane.set_playhead(1.0);
    const int x = w.window.time_to_x(1.0);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, r1.center());
    EXPECT_NEAR(pane.zoom(), 1.5, 1e-9);
    EXPECT_NEAR(w.window.time_to_x(1.0), x, 1);
    EXPECT_EQ(w.at({r0.left() + 3, r0.center().y()}), kZoomOn);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, r1.center());
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, r0.center());
    EXPECT_NEAR(pane.zoom(), 1.5, 1e-9);
    EXPECT_NEAR(w.window.time_to_x(1.0), x, 1);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, r2.center());
    EXPECT_EQ(pane.zoom(), 1.0);
    EXPECT_EQ(pane.view_start(), 0.0);

    // With the playhead out of view the middle of the track span is the anchor.
    pane.set_view(4, 0);
    pane.set_playhead(4.5);
    const int mid = (w.window.time_to_x(0) + w.window.time_to_x(pane.visible_span())) / 2;
    const double under = w.window.x_to_time(mid);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, r1.center());
    EXPECT_NEAR(pane.zoom(), 6, 1e-9);
    EXPECT_NEAR(w.window.x_to_time(mid), under, 0.01);

    // A 3-second timeline stops at 15 (0.2 s visible) and draws "+" disabled.
    pane.set_trim_range(0, 3);
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, r1.center());
    EXPECT_NEAR(pane.zoom(), 15, 1e-9);
    EXPECT_NEAR(pane.visible_span(), 0.2, 1e-9);
    EXPECT_EQ(w.at({r1.left() + 3, r1.center().y()}), kInput);
    EXPECT_EQ(w.at({r0.left() + 3, r0.center().y()}), kZoomOn);
}

TEST(EditWindowControls, ScrollBarShowsTheViewAndDrags) {
    Pane w({test::clip_5s()});
    EditPane& pane = w.pane();
    const QRect bar = w.window.scrollbar_rect();
    ASSERT_GT(bar.width(), 200);
    const int y = bar.center().y();
    // No bar at zoom 1; a press there changes nothing.
    EXPECT_EQ(w.at(bar.center()), kBackground);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, bar.center());
    EXPECT_EQ(pane.view_start(), 0.0);

    // Zoom 4 at the start: the thumb covers the first quarter, the playhead mark sits at 60 %.
    const double total = pane.total_duration();
    pane.set_view(4, 0);
    pane.set_playhead(total * 0.6);
    QImage img = w.window.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(bar.left() + bar.width() / 8, y)), kThumb);
    EXPECT_EQ(QColor(img.pixel(bar.left() + bar.width() * 3 / 4, y)), kInput);
    EXPECT_EQ(QColor(img.pixel(bar.left() + static_cast<int>(std::lround(bar.width() * 0.6)), y)),
              kPlayhead);

    // A press jumps so the view is centred there; dragging follows and stops at the ends.
    const int x75 = bar.left() + bar.width() * 3 / 4;
    QTest::mousePress(&w.window, Qt::LeftButton, {}, {x75, y});
    EXPECT_NEAR(pane.view_start(), total * 0.75 - pane.visible_span() * 0.5,
                total / bar.width() * 2);
    const int thumb_mid =
        bar.left() +
        static_cast<int>((pane.view_start() + pane.visible_span() / 2) / total * bar.width());
    EXPECT_EQ(w.at({thumb_mid, y}), kThumbDragged);
    QTest::mouseMove(&w.window, {bar.left() - 50, y});
    EXPECT_EQ(pane.view_start(), 0.0);
    QTest::mouseMove(&w.window, {bar.right() + 50, y});
    EXPECT_NEAR(pane.view_start(), total - pane.visible_span(), 1e-9);
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, {bar.right() + 50, y});
    EXPECT_EQ(w.at({bar.right() - 20, y}), kThumb);
    EXPECT_EQ(pane.zoom(), 4.0);
}

TEST(EditWindowControls, MiddleDragPansWheelScrollsAndMiddleClickResets) {
    Pane w({test::clip_5s()});
    EditPane& pane = w.pane();
    const int y = w.rows_y();
    pane.set_view(4, 2.0);
    const int track_w = w.window.time_to_x(pane.visible_span()) - w.window.time_to_x(0);
    const double per_px = pane.visible_span() / track_w;
    const QPoint from(w.window.time_to_x(2.5), y);
    QTest::mousePress(&w.window, Qt::MiddleButton, {}, from);
    QTest::mouseMove(&w.window, from + QPoint(100, 0));
    EXPECT_NEAR(pane.view_start(), 2.0 - per_px * 100, 1e-6);
    QTest::mouseRelease(&w.window, Qt::MiddleButton, {}, from + QPoint(100, 0));
    EXPECT_EQ(pane.zoom(), 4.0); // a pan is not a click

    // Shift+wheel and the horizontal wheel scroll by a tenth of the span.
    const double start = pane.view_start();
    const double tenth = pane.visible_span() * 0.1;
    auto wheel = [&](QPoint delta, Qt::KeyboardModifiers mods, QPoint pos) {
        QWheelEvent e(QPointF(pos), QPointF(w.window.mapToGlobal(pos)), {}, delta, Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w.window, &e);
    };
    wheel({0, -120}, Qt::ShiftModifier, from);
    EXPECT_NEAR(pane.view_start(), start + tenth, 1e-9);
    wheel({120, 0}, {}, from);
    EXPECT_NEAR(pane.view_start(), start + 2 * tenth, 1e-9);
    // The plain wheel zooms about the pointer.
    const QPoint pointer(w.window.time_to_x(pane.view_start() + pane.visible_span() * 0.3), y);
    const double under = w.window.x_to_time(pointer.x());
    wheel({0, 120}, {}, pointer);
    EXPECT_NEAR(pane.zoom(), 5.0, 1e-9);
    EXPECT_NEAR(w.window.x_to_time(pointer.x()), under, per_px * 1.5);

    // A middle click (no more than 3 px of travel) shows the whole timeline.
    QTest::mousePress(&w.window, Qt::MiddleButton, {}, from);
    QTest::mouseMove(&w.window, from + QPoint(2, 0));
    QTest::mouseRelease(&w.window, Qt::MiddleButton, {}, from + QPoint(2, 0));
    EXPECT_EQ(pane.zoom(), 1.0);
    EXPECT_EQ(pane.view_start(), 0.0);
}

TEST(EditWindowControls, HoveredEnabledToolbarButtonLightsUp) {
    Pane w({test::clip_5s()});
    const QRect split = w.window.toolbar_button(static_cast<int>(EditCommand::split));
    const QRect paste = w.window.toolbar_button(static_cast<int>(EditCommand::paste));
    const QPoint split_fill(split.left() + 3, split.center().y());
    const QPoint split_edge(split.left(), split.center().y());
    QTest::mouseMove(&w.window, split.center());
    EXPECT_EQ(w.window.hovered_button(), static_cast<int>(EditCommand::split));
    EXPECT_EQ(w.window.cursor().shape(), Qt::PointingHandCursor);
    QImage img = w.window.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(split_fill)), kButtonHot);
    EXPECT_EQ(QColor(img.pixel(split_edge)), kAccent);
    // Paste is disabled with an empty clipboard: hovering it lights nothing.
    QTest::mouseMove(&w.window, paste.center());
    EXPECT_EQ(w.window.hovered_button(), static_cast<int>(EditCommand::paste));
    img = w.window.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(paste.left() + 3, paste.center().y())), kButton);
    EXPECT_EQ(QColor(img.pixel(split_fill)), kButton);
    QTest::mouseMove(&w.window, split.center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w.window, &leave);
    EXPECT_EQ(w.window.hovered_button(), -1);
    EXPECT_EQ(w.at(split_fill), kButton);
}

TEST(EditWindowControls, DisabledToolbarButtonsStillRunTheirCommands) {
    Pane w({test::clip_5s()});
    QSignalSpy edited(&w.window, &EditPaneWindow::edited);
    ASSERT_FALSE(w.window.toolbar_button_enabled(EditCommand::paste));
    QTest::mouseClick(&w.window, Qt::LeftButton, {},
                      w.window.toolbar_button(static_cast<int>(EditCommand::paste)).center());
    EXPECT_EQ(w.beeps, 1);
    ASSERT_FALSE(w.window.toolbar_button_enabled(EditCommand::reset));
    QTest::mouseClick(&w.window, Qt::LeftButton, {},
                      w.window.toolbar_button(static_cast<int>(EditCommand::reset)).center());
    EXPECT_EQ(w.pane().undo_depth(), 1u);
    pump(20);
    EXPECT_EQ(edited.count(), 1);
}

TEST(EditWindowControls, DpiChangeLaysThePaneOutAtTheNewScale) {
    Pane w({test::clip_5s()});
    const QSize size = w.window.size();
    const int button = w.window.toolbar_button(static_cast<int>(EditCommand::split)).width();
    EXPECT_EQ(w.window.header_rect().height(), 18);
    EXPECT_EQ(w.window.ruler_rect().height(), 22);
    w.window.set_dpi(144);
    EXPECT_EQ(w.window.dpi(), 144);
    EXPECT_EQ(w.window.size(), size); // the pane does not move or resize itself
    EXPECT_EQ(w.window.header_rect(), QRect(9, 9, size.width() - 18, 27));
    EXPECT_EQ(w.window.ruler_rect().height(), 33);
    EXPECT_EQ(w.window.toolbar_rect().height(), 42);
    EXPECT_EQ(w.window.zoom_button_rect(0).width(), 36);
    EXPECT_EQ(w.window.hint_rect().bottom() + 1, size.height() - 9);
    EXPECT_GT(w.window.toolbar_button(static_cast<int>(EditCommand::split)).width(),
              button * 13 / 10); // the font grew with the scale
    // The timeline paints where the new layout put it.
    const QRect ruler = w.window.ruler_rect();
    EXPECT_EQ(w.at({w.window.time_to_x(2.6), ruler.top() + 1}), kRuler);
    w.window.set_dpi(0); // ignored
    w.window.set_dpi(96);
    EXPECT_EQ(w.window.ruler_rect().height(), 22);
    EXPECT_EQ(w.window.toolbar_button(static_cast<int>(EditCommand::split)).width(), button);
}

// The hint line keeps every word in every language: a pane too narrow for it in one line gives
// it a second (the scroll bar and the rows move up), a wide one keeps it to one line.
TEST(EditWindowControls, HintTakesTheLinesItsWordsNeed) {
    const QFont font = create_ui_font(96, 9, QFont::Normal);
    const QFontMetrics metrics(font);
    for (int language = 0; language < 10; ++language) {
        set_ui_language(language);
        Pane w({test::clip_5s()});
        for (const int width : {560, 960, 1800}) {
            w.window.resize(width, 540);
            pump(5);
            const QRect hint = w.window.hint_rect();
            const int needed =
                metrics
                    .boundingRect(QRect(0, 0, hint.width(), 10000), Qt::TextWordWrap, ui_text(517))
                    .height();
            EXPECT_GE(hint.height(), std::min(needed, 3 * metrics.lineSpacing()))
                << language << " " << width;
            EXPECT_LT(w.window.scroll_row_rect().bottom(), hint.top()) << language << " " << width;
        }
    }
    set_ui_language(0);
}

// A pane shorter than its design (the converter's bottom card on a 768-pixel screen) keeps the
// toolbar off the header's title and time: the rows give up height first.
TEST(EditWindowControls, ShortPaneKeepsTheToolbarBelowTheHeader) {
    for (const int height : {540, 210}) {
        Pane w({test::clip_5s()});
        w.window.resize(900, height);
        pump(5);
        EXPECT_GE(w.window.toolbar_rect().top(), w.window.header_rect().bottom() + 1) << height;
        EXPECT_GE(w.window.video_rect().height(), 24) << height;
        EXPECT_GE(w.window.audio_rect().height(), 24) << height;
        if (height == 540) { // room enough: the design's heights
            EXPECT_EQ(w.window.video_rect().height(), 54);
        }
    }
}

TEST(EditWindowControls, NameBandsOnlyOnWideBlocksAndNamesInAudioOnlyBlocks) {
    Pane w({test::clip_5s()});
    EditPane& pane = w.pane();
    // A 0.3 s first segment is narrower than 60 px at zoom 1.
    pane.seek(0.3);
    pane.run_command(EditCommand::split);
    ASSERT_EQ(pane.segments().size(), 2u);
    ASSERT_LT(w.window.time_to_x(0.3) - w.window.time_to_x(0), 60);
    const int band_y = w.window.video_rect().bottom() + 1 - 2 - 5;
    QImage img = w.window.grab().toImage();
    const int wide_x = w.window.time_to_x(pane.total_duration()) - 12;
    EXPECT_EQ(QColor(img.pixel(wide_x, band_y)), kNameBand);
    EXPECT_NE(QColor(img.pixel(w.window.time_to_x(0.15), band_y)), kNameBand);
    // The name's text is in the band, near its start.
    const int x2 = w.window.time_to_x(0.3);
    EXPECT_GT(count(img, QRect(x2 + 3, band_y - 5, 60, 11), bright), 10);

    Pane audio({test::clip_5s()}, true);
    audio.wait_for_peaks();
    EXPECT_EQ(audio.window.audio_rect().height(), 84);
    EXPECT_EQ(audio.window.video_rect().height(), 0);
    EXPECT_FALSE(audio.pane().has_frame());
    img = audio.window.grab().toImage();
    const QRect a = audio.window.audio_rect();
    EXPECT_GT(count(img, QRect(a.left() + 4, a.top() + 3, 80, 14), bright), 10);
    // Lower in the block only the waveform and the block show: nothing bright.
    EXPECT_EQ(count(img, QRect(a.left() + 4, a.top() + 40, 80, 10), bright), 0);
}

TEST(EditWindowControls, RangeShowsItsLengthInTheRuler) {
    Pane w({test::clip_5s()});
    EditPane& pane = w.pane();
    pane.set_playhead(4.5);
    const QRect ruler = w.window.ruler_rect();
    const QRect band(w.window.time_to_x(1.0) + 2, ruler.top(),
                     w.window.time_to_x(3.0) - w.window.time_to_x(1.0) - 4, ruler.height());
    auto dark = [](const QColor& c) { return c.red() < 0x80; };
    QImage img = w.window.grab().toImage();
    EXPECT_EQ(count(img, band, [](const QColor& c) { return c == QColor(0xFF, 0x6B, 0x6B); }), 0);
    pane.set_range(1.0, 3.0);
    img = w.window.grab().toImage();
    const int red = count(img, band, [](const QColor& c) { return c == QColor(0xFF, 0x6B, 0x6B); });
    EXPECT_GT(red, band.width() * band.height() / 2);
    EXPECT_GT(count(img, band, dark), 20); // the label "00:00:02.000"
    // The label is centred: as much of it left of the middle as right of it.
    const QRect left(band.left(), band.top(), band.width() / 2, band.height());
    const QRect right(band.center().x(), band.top(), band.width() / 2, band.height());
    EXPECT_NEAR(count(img, left, dark), count(img, right, dark), 30);
}

TEST(EditWindowControls, RightToLeftRulerLabelsAndZoomGroupStayInThePane) {
    const auto clip = test::clip_5s();
    for (int i = 0; i < 40 && !ui_is_rtl(); ++i)
        set_ui_language(i);
    if (!ui_is_rtl())
        GTEST_SKIP() << "no right-to-left language";
    {
        Pane w({clip});
        // The zoom group runs from the label column's right edge leftwards.
        const QRect r0 = w.window.zoom_button_rect(0);
        const QRect r2 = w.window.zoom_button_rect(2);
        EXPECT_EQ(r0.right() + 1, w.window.width() - 6);
        EXPECT_LT(r2.left(), w.window.zoom_button_rect(1).left());
        EXPECT_GE(r2.left(), 0);
        // The label of the 1 s tick sits left of it.
        const QImage img = w.window.grab().toImage();
        const QRect ruler = w.window.ruler_rect();
        const int x = w.window.time_to_x(1.0);
        auto label = [](const QColor& c) { return c.red() > 0xB0 && c.blue() > 0xB0; };
        const int left = count(img, QRect(x - 60, ruler.top(), 56, ruler.height() - 6), label);
        const int right = count(img, QRect(x + 2, ruler.top(), 18, ruler.height() - 6), label);
        EXPECT_GT(left, 10);
        EXPECT_EQ(right, 0);
        // The scroll bar, dragged at its right end, shows the start.
        w.pane().set_view(4, 2);
        const QRect bar = w.window.scrollbar_rect();
        QTest::mousePress(&w.window, Qt::LeftButton, {}, {bar.right(), bar.center().y()});
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, {bar.right(), bar.center().y()});
        EXPECT_EQ(w.pane().view_start(), 0.0);
    }
    set_ui_language(0);
}

TEST(EditWindowControls, ContextMenuItemsTextsEnablementAndActions) {
    Pane w({test::clip_5s()});
    EditPane& pane = w.pane();
    // The real menu's items: texts with their shortcuts, two separators, enabled by the rules.
    const struct {
        EditCommand command;
        int text;
        const char* shortcut;
    } expected[] = {{EditCommand::split, 201, "S"},     {EditCommand::cut, 496, "Ctrl+X"},
                    {EditCommand::copy, 497, "Ctrl+C"}, {EditCommand::paste, 498, "Ctrl+V"},
                    {EditCommand::remove, 514, "Del"},  {EditCommand::undo, 204, "Ctrl+Z"},
                    {EditCommand::redo, 205, "Ctrl+Y"}, {EditCommand::reset, 515, ""}};
    auto menu_of = [&](std::vector<bool> enabled) {
        QMenu menu;
        fill_edit_context_menu(menu, w.window.context_menu_items());
        const auto actions = menu.actions();
        EXPECT_EQ(actions.size(), 10);
        if (actions.size() != 10)
            return;
        EXPECT_TRUE(actions[1]->isSeparator());
        EXPECT_TRUE(actions[6]->isSeparator());
        int k = 0;
        for (QAction* a : actions) {
            if (a->isSeparator())
                continue;
            EXPECT_EQ(a->text(), ui_text(expected[k].text) + QLatin1Char('\t') +
                                     QLatin1String(expected[k].shortcut));
            EXPECT_EQ(a->data().toInt(), static_cast<int>(expected[k].command));
            EXPECT_EQ(a->isEnabled(), enabled[static_cast<std::size_t>(k)]) << k;
            ++k;
        }
    };
    menu_of({true, false, false, false, false, false, false, false});
    pane.select(0);
    pane.run_command(EditCommand::copy);
    pane.select(-1);
    pane.set_range(1.0, 2.0);
    menu_of({true, true, true, true, true, false, false, false});

    // With a range, a right-click in the rows neither seeks nor selects; the chosen item runs.
    std::vector<std::pair<EditCommand, bool>> shown;
    int answer = static_cast<int>(EditCommand::remove);
    w.window.set_popup([&](const std::vector<std::pair<EditCommand, bool>>& items, QPoint) {
        shown = items;
        return answer;
    });
    pane.set_playhead(4.0);
    const double total = pane.total_duration();
    const QPoint at(w.window.time_to_x(3.0), w.rows_y());
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w.window.mapToGlobal(at));
    QApplication::sendEvent(&w.window, &e);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(pane.segments().size(), 2u); // the range was deleted
    EXPECT_EQ(pane.playhead(), 1.0);
    EXPECT_NEAR(pane.total_duration(), total - 1.0, 1e-6);
    menu_of({true, false, false, true, false, true, false, true});

    // The menu key takes the cursor's position: the playhead moves there and its segment is
    // selected. Choosing nothing changes nothing else.
    answer = -1;
    const QPoint cursor(w.window.time_to_x(0.5), w.rows_y());
    QCursor::setPos(w.window.mapToGlobal(cursor));
    if (w.window.mapFromGlobal(QCursor::pos()) != cursor)
        GTEST_SKIP() << "the platform does not move the cursor";
    const std::size_t undo = pane.undo_depth();
    // Qt gives a keyboard menu event the widget's origin, not the pointer's position.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0),
                          w.window.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&w.window, &key);
    EXPECT_NEAR(pane.playhead(), w.window.x_to_time(cursor.x()), pane.frame_step());
    EXPECT_EQ(pane.selected(), 0);
    EXPECT_EQ(pane.undo_depth(), undo);
}

TEST(EditWindowControls, DraggingASegmentReordersOnlyWhenItLandsElsewhere) {
    Pane w({test::clip_5s(), test::silent_clip_2s()});
    EditPane& pane = w.pane();
    ASSERT_EQ(pane.segments().size(), 2u);
    const int y = w.rows_y();
    const double second = pane.segment_start(1);
    auto drag = [&](double from, QPoint by) {
        const QPoint a(w.window.time_to_x(from), y);
        QTest::mousePress(&w.window, Qt::LeftButton, {}, a);
        QTest::mouseMove(&w.window, a + by / 2);
        QTest::mouseMove(&w.window, a + by);
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, a + by);
    };
    // Less than 3 px of travel, or a drop onto its own place or just after it: nothing.
    drag(second + 1.0, {2, 0});
    drag(second + 1.0, {20, 0});
    drag(1.0, {w.window.time_to_x(second + 0.2) - w.window.time_to_x(1.0), 0});
    EXPECT_EQ(pane.undo_depth(), 0u);
    EXPECT_EQ(pane.segments()[0].source, 0);
    // Dropped before the first segment's middle: it goes first, selected, playhead at 0.
    drag(second + 1.0, {w.window.time_to_x(0.5) - w.window.time_to_x(second + 1.0), 0});
    EXPECT_EQ(pane.segments()[0].source, 1);
    EXPECT_EQ(pane.selected(), 0);
    EXPECT_EQ(pane.playhead(), 0.0);
    EXPECT_EQ(pane.undo_depth(), 1u);
}

TEST(EditWindowControls, ClicksSeekAndSelectShiftDragSelectsARange) {
    Pane w({test::clip_5s(), test::silent_clip_2s()});
    EditPane& pane = w.pane();
    const int y = w.rows_y();
    const auto before = pane.segments();
    // A click on a segment body selects it and moves the playhead to the snapped time only.
    const int x = w.window.time_to_x(pane.segment_start(1) + 0.73);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, {x, y});
    EXPECT_EQ(pane.selected(), 1);
    EXPECT_NEAR(pane.playhead(), pane.snap_to_frame(w.window.x_to_time(x)), 1e-9);
    EXPECT_FALSE(pane.range_active());
    EXPECT_EQ(pane.segments(), before);
    EXPECT_EQ(pane.undo_depth(), 0u);
    // A ruler click without movement leaves no range and no selection.
    const int ry = w.window.ruler_rect().center().y();
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, {w.window.time_to_x(1.0), ry});
    EXPECT_FALSE(pane.range_active());
    EXPECT_EQ(pane.selected(), -1);
    EXPECT_NEAR(pane.playhead(), 1.0, pane.frame_step());
    // Shift+drag in the rows selects like the ruler does.
    const QPoint a(w.window.time_to_x(1.0), y);
    const QPoint b(w.window.time_to_x(2.5), y);
    QTest::mousePress(&w.window, Qt::LeftButton, Qt::ShiftModifier, a);
    QTest::mouseMove(&w.window, b);
    QTest::mouseRelease(&w.window, Qt::LeftButton, Qt::ShiftModifier, b);
    ASSERT_TRUE(pane.range_active());
    EXPECT_NEAR(pane.range_anchor(), 1.0, pane.frame_step());
    EXPECT_NEAR(pane.range_end(), 2.5, pane.frame_step());
    EXPECT_EQ(pane.segments(), before);
    // S splits with any modifier.
    pane.seek(0.5);
    QTest::keyClick(&w.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane.segments().size(), before.size() + 1);
}

} // namespace
} // namespace vemo::gui
