// The owner-drawn controls of the montage editor, probed pixel by pixel: button faces by style
// and state, the Filters chevron, the colour swatch, the trail check box, the multi-choice combos,
// the dark combo's arrow area, the shape gallery and the plain controls' colours.
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/choice_combo.h"
#include "montage/ui/controls/colours.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/dark_combo.h"
#include "montage/ui/controls/drawn_button.h"
#include "montage/ui/controls/shape_gallery.h"
#include "montage/ui/window/montage_window.h"
#include "shell/palette.h"
#include "shell/ui_text.h"
#include "testing/gui/scratch_data.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vemo::gui {
namespace {

// Each test gets a new MontageWindow and hangs the controls under test on its frame. Faces are
// checked mostly by painting off screen and reading single pixels, so the coordinates in the tests
// depend on the sizes the helpers give the widgets.
class DrawnFixture : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        // Both overrides are set before create(), so they are in force while the window is being
        // built. If create() fails, the ASSERT ends SetUp and the test body does not run, which
        // keeps the tests from using a null frame.
        editor->suppress_recovery_offer = true;
        editor->work_area_override = QRect(0, 0, 1000, 760);
        ASSERT_TRUE(editor->create());
        frame = editor->window();
        // Text is looked for by its exact colour. At 20 px bold the stems of a letter such as H
        // are more than a pixel wide, so some pixels carry the undiluted text colour; smaller,
        // thinner glyphs might leave only antialiased blends.
        QFont big = frame->font();
        big.setPixelSize(20);
        big.setBold(true);
        font = big;
    }
    // The UI language is set globally and several tests leave it on Arabic, so it goes back to 0
    // here for the test that follows. The frame pointer came from the editor and must not be used
    // once the editor is reset.
    void TearDown() override {
        editor.reset();
        set_ui_language(0);
    }
    // The default 120 x 30 size is what most button tests count on: column 60 is the middle, 119
    // the last column and 29 the last row. The frame is passed as parent, so a test only deletes
    // the button itself when it builds several in a loop.
    DrawnButton* button(int id, int style, const QString& text, QSize size = {120, 30}) {
        auto* b = new DrawnButton(editor->editor_view(), id, frame);
        // The style travels as a dynamic property, which lets a test restyle the same button
        // later; style_index() reflects the current value.
        b->setProperty("vemo-style", style);
        b->setText(text);
        b->setFont(font);
        b->resize(size);
        return b;
    }
    // Calls the painter with a Look made up by the caller, so a state can be checked without
    // bringing the widget into it. The image has the button's own size and starts transparent, so
    // only what the painter drew has colour.
    static QImage paint(const DrawnButton& b, const DrawnButton::Look& look) {
        QImage image(b.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        b.paint(p, look);
        return image;
    }
    // Whether some pixel of `area` has exactly `colour`.
    static bool has_colour(const QImage& image, const QRect& area, const QColor& colour) {
        return count_near(image, area, colour, 0) > 0;
    }
    // Pixels of `area` whose channels are each within `tolerance` of `colour`.
    static int count_near(const QImage& image, const QRect& area, const QColor& colour,
                          int tolerance) {
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // <= in both loops. The area must lie within the image, since pixelColor() gives an
        // invalid colour outside it.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                // Alpha is not compared, so a transparent pixel that was not painted reads as
                // black here.
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) <= tolerance &&
                    std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                    ++n;
            }
        return n;
    }
    // The project gets a copy of the title. A test that changes its local title afterwards has to
    // call this again for the controls to see the change.
    void select_title(const Title& title) {
        editor->project.titles = {title};
        editor->selection.title = 0;
    }

    // Declared first, so it is constructed before SetUp makes the window and destroyed after the
    // editor member.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
    QWidget* frame = nullptr;
    QFont font;
};

TEST_F(DrawnFixture, ButtonFacesTextAndBorderByStyleAndState) {
    struct Case {
        int style;
        // The fields are filled by position in the tables below: pressed, hovered, disabled,
        // focused. {false, false, true} is therefore a disabled button.
        DrawnButton::Look look;
        QColor face, text, border;
    };
    const QColor accent_pressed(39, 107, 208), danger(92, 42, 42), danger_pressed(143, 52, 52),
        danger_text(255, 232, 232);
    // The rows also fix which state wins. Pressed beats hovered in style 0, style 1 has no hover
    // face of its own, and a disabled button of style 1 or 2 falls back to the plain fill with
    // muted text, while style 0 keeps its normal text colour.
    const Case cases[] = {
        {0, {}, kButtonFill, kText, kButtonBorder},
        {0, {false, true}, kButtonHot, kText, kButtonBorder},
        {0, {true, true}, kButtonPressed, kText, kButtonBorder},
        {0, {false, false, true}, kButtonFill, kText, kBorder}, // keeps face and text
        {1, {}, kAccent, kWhite, kButtonBorder},
        {1, {false, true}, kAccent, kWhite, kButtonBorder},
        {1, {true}, accent_pressed, kWhite, kButtonBorder},
        {1, {false, false, true}, kButtonFill, kMutedText, kBorder},
        {2, {}, danger, danger_text, kButtonBorder},
        {2, {true}, danger_pressed, danger_text, kButtonBorder},
        {2, {false, false, true}, kButtonFill, kMutedText, kBorder},
    };
    DrawnButton* b = button(kPlayButton, 0, QStringLiteral("HH"));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "style " << c.style << " pressed " << c.look.pressed << " hovered "
                     << c.look.hovered << " disabled " << c.look.disabled);
        b->setProperty("vemo-style", c.style);
        EXPECT_EQ(b->style_index(), c.style);
        const QImage image = paint(*b, c.look);
        // (10, 15) is half way down near the left edge, clear of the centred text, so it shows the
        // bare face.
        EXPECT_EQ(image.pixelColor(10, 15), c.face);
        // Rows 0 and 29 are the first and last of the 30 px height, so these two lines check the
        // top and bottom border.
        EXPECT_EQ(image.pixelColor(60, 0), c.border);
        EXPECT_EQ(image.pixelColor(60, 29), c.border);
        EXPECT_TRUE(has_colour(image, QRect(40, 5, 40, 20), c.text));
        EXPECT_FALSE(has_colour(image, QRect(0, 5, 30, 20), c.text)); // centred
    }
    // A property value that is not a number counts as style 0.
    b->setProperty("vemo-style", QStringLiteral("none"));
    EXPECT_EQ(b->style_index(), 0);
}

TEST_F(DrawnFixture, ButtonLookFollowsItsStatesAndTakesFocusOnClick) {
    DrawnButton* b = button(kPlayButton, 1, QStringLiteral("Play"));
    auto* edit = new QLineEdit(frame);
    edit->resize(100, 24);
    edit->move(0, 100);
    b->move(0, 0);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // Focus is parked on the line edit first; otherwise the button might hold it already and the
    // click would prove nothing.
    edit->setFocus();
    // Recorded inside the clicked handler, because the button must have the focus by the time the
    // signal is sent, not merely after the click is over.
    QWidget* focus_when_clicked = nullptr;
    QObject::connect(b, &QAbstractButton::clicked,
                     [&] { focus_when_clicked = QApplication::focusWidget(); });
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(focus_when_clicked, b);
    EXPECT_TRUE(b->current_look().focused);
    b->setDown(true);
    EXPECT_TRUE(b->current_look().pressed);
    b->setEnabled(false);
    EXPECT_TRUE(b->current_look().disabled);
    // The widget's own paint is the same painter.
    b->setDown(false);
    // The button is still disabled here, so a style 1 face shows kButtonFill. An enabled one would
    // show kAccent, which makes this pixel tell whether the widget passed its real state to the
    // painter.
    const QImage grabbed = b->grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(10, 15), kButtonFill);
}

TEST_F(DrawnFixture, FiltersChevronAndSeparatorSwapSidesInArabic) {
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        set_ui_language(arabic ? kArabicLanguage : 0);
        DrawnButton* b = button(kFiltersButton, 0, QStringLiteral("HH"));
        const QImage image = paint(*b, {});
        // Reflects a left-to-right column in the 120 px width: the separator at 92 is expected at
        // 119 - 92 = 27 in Arabic, and the chevron's centre at 106 moves to 13.
        const auto x = [&](int ltr) { return arabic ? 119 - ltr : ltr; };
        // Separator down the zone's inner edge, 5 px short of both ends.
        EXPECT_EQ(image.pixelColor(x(92), 5), kButtonBorder);
        // With a height of 30 the separator covers rows 5 to 24, so rows 4 and 25 must already
        // show the face again.
        EXPECT_EQ(image.pixelColor(x(92), 24), kButtonBorder);
        EXPECT_EQ(image.pixelColor(x(92), 25), kButtonFill);
        EXPECT_EQ(image.pixelColor(x(92), 4), kButtonFill);
        // Chevron: centre (106, 15), half-width 4.
        EXPECT_EQ(image.pixelColor(x(102), 13), kSecondaryText);
        // The arms run down from y 13 at the outer ends to the tip at y 17: (102, 13) is an end,
        // (106, 17) the tip and (109, 14) a point on the other arm. (106, 12) lies above the notch
        // and stays face colour.
        EXPECT_EQ(image.pixelColor(x(106), 17), kSecondaryText);
        EXPECT_EQ(image.pixelColor(x(109), 14), kSecondaryText);
        EXPECT_EQ(image.pixelColor(x(106), 12), kButtonFill);
        // The text stays out of the zone.
        EXPECT_FALSE(has_colour(image, QRect(x(119) - (arabic ? 0 : 27), 2, 28, 26), kText));
        delete b;
    }
}

TEST_F(DrawnFixture, ColourSwatchShowsTheTitlesOwnColourMirroredInArabic) {
    Title title;
    title.color = 0x123456;
    TitleKeyframe key;
    key.color = 0xABCDEF; // the keyframed colour is not what the swatch shows
    title.keyframes = {key};
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        set_ui_language(arabic ? kArabicLanguage : 0);
        DrawnButton* b = button(kTitleColourButton, 0, QStringLiteral("H"));
        // The previous pass left a title selected, so the selection is cleared to get the face
        // without a swatch again.
        editor->selection.title = -1;
        const auto x = [&](int ltr) { return arabic ? 119 - ltr : ltr; };
        EXPECT_EQ(paint(*b, {}).pixelColor(x(10), 15), kButtonFill); // no title, no swatch
        select_title(title);
        const QImage image = paint(*b, {});
        // The title colour is read as 0xRRGGBB, so 0x123456 has red 0x12, green 0x34 and blue
        // 0x56.
        const QColor swatch(0x12, 0x34, 0x56);
        // The swatch is 12 x 12, columns 8 to 19 and rows 9 to 20. Two opposite corners are
        // sampled inside it, then pixels just outside its left, right and top edges. In Arabic its
        // columns become 100 to 111.
        EXPECT_EQ(image.pixelColor(x(8), 9), swatch);
        EXPECT_EQ(image.pixelColor(x(19), 20), swatch);
        EXPECT_EQ(image.pixelColor(x(7), 15), kButtonFill);
        EXPECT_EQ(image.pixelColor(x(20), 15), kButtonFill);
        EXPECT_EQ(image.pixelColor(x(12), 8), kButtonFill);
        delete b;
    }
}

TEST_F(DrawnFixture, TrailCheckTicksFromTheTitleStateAtThePlayhead) {
    DrawnButton* b = button(kMotionPathTrailButton, 0, QStringLiteral("HHHH"), {200, 30});
    const QColor empty_box(24, 27, 32);
    // Box at x 5..20, y 7..22; (14, 9) lies inside it, away from the tick.
    EXPECT_FALSE(b->trail_ticked());
    EXPECT_EQ(paint(*b, {}).pixelColor(14, 9), empty_box);

    Title title;
    title.start = 10;
    title.end = 14;
    // Keyframe times count from the title's start, so the second keyframe, at time 2 in a title
    // starting at 10, takes effect at playhead 12.
    TitleKeyframe off, on;
    on.time = 2;
    on.path_trace = true;
    title.keyframes = {off, on};
    select_title(title);
    struct Case {
        double playhead;
        bool ticked;
    };
    // 11 comes before the second keyframe and 12.5 after it. The title's range does not limit the
    // lookup: 30 is past the end at 14 and still uses the last keyframe, while 0 is before the
    // start and uses the first.
    for (const Case c : {Case{11, false}, Case{12.5, true}, Case{30, true}, Case{0, false}}) {
        SCOPED_TRACE(c.playhead);
        editor->playhead = c.playhead;
        EXPECT_EQ(b->trail_ticked(), c.ticked);
        const QImage image = paint(*b, {});
        EXPECT_EQ(image.pixelColor(14, 9), c.ticked ? kAccent : empty_box);
        // The tick is a thin antialiased line, so near-white pixels are counted with a tolerance
        // of 40 within the box's interior, rather than looking for pure white.
        EXPECT_EQ(count_near(image, QRect(7, 8, 13, 13), kWhite, 40) > 0, c.ticked);
    }
    // The playhead is still 0 from the last case, so this image and the disabled and focused ones
    // below show an unticked box.
    const QImage normal = paint(*b, {});
    EXPECT_EQ(normal.pixelColor(1, 1), kPanel);
    EXPECT_EQ(normal.pixelColor(5, 15), kSecondaryText);
    EXPECT_TRUE(has_colour(normal, QRect(26, 3, 170, 24), kText));
    const QImage disabled = paint(*b, {false, false, true});
    EXPECT_EQ(disabled.pixelColor(5, 15), kMutedText);
    EXPECT_FALSE(has_colour(disabled, QRect(26, 3, 170, 24), kText));
    EXPECT_TRUE(has_colour(disabled, QRect(26, 3, 170, 24), kMutedText));
    // Focus: a dotted frame 2 px in.
    const QImage focused = paint(*b, {false, false, false, true});
    // Row 2 is entirely panel colour without focus. With focus more than 20 of its 200 pixels must
    // differ; the exact number depends on the dot pattern and is left open.
    EXPECT_GT(200 - count_near(focused, QRect(0, 2, 200, 1), kPanel, 0), 20);
    EXPECT_EQ(count_near(normal, QRect(0, 2, 200, 1), kPanel, 0), 200);

    set_ui_language(kArabicLanguage);
    // Ticks the box again, so the mirrored one can be told from the panel by its accent fill. In
    // the 200 px width column 14 moves to 185, and the old place must be bare panel.
    editor->playhead = 12.5;
    const QImage arabic = paint(*b, {});
    EXPECT_EQ(arabic.pixelColor(199 - 5, 15), kSecondaryText);
    EXPECT_EQ(arabic.pixelColor(199 - 14, 9), kAccent);
    EXPECT_EQ(arabic.pixelColor(14, 9), kPanel);
}

// Row `index` painted by `delegate` into an image of `size`.
QImage paint_row(const QAbstractItemDelegate& delegate, const QModelIndex& index, const QFont& font,
                 bool highlighted, QSize size = {220, 28}) {
    // A new QImage of a given size has uninitialised pixels, so it is filled before the delegate
    // draws and areas the delegate leaves alone have a known colour.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    // The option is built by hand, so a row can be drawn highlighted or not without opening a
    // popup. The delegate gets its rectangle, state and font from here.
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.state =
        QStyle::State_Enabled | (highlighted ? QStyle::State_Selected : QStyle::State_None);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    delegate.paint(&p, option, index);
    return image;
}

// Takes the delegate, model and font from the combo itself and uses the default 220 x 28 row.
QImage paint_row(QComboBox& combo, int row, bool highlighted) {
    return paint_row(*combo.itemDelegate(), combo.model()->index(row, 0), combo.font(),
                     highlighted);
}

TEST_F(DrawnFixture, ChoiceCombosFaceAndTicksFollowTheSelection) {
    // Each row's caption is the same text with the row number at the end, so a face such as "Slide
    // up" cannot have been copied from an item.
    auto make = [&](int id, int rows, int first_text) {
        auto* c = new ChoiceCombo(editor->editor_view(), id, frame);
        for (int i = 0; i < rows; ++i)
            c->addItem(ui_text(first_text) + QString::number(i));
        c->resize(240, 28);
        return c;
    };
    ChoiceCombo* animations = make(kTitleAnimationCombo, 17, 227);
    ChoiceCombo* effects = make(kTitleTextEffectCombo, 10, 235);
    ChoiceCombo* graphic_effects = make(kGraphicTextEffectCombo, 10, 235);
    ChoiceCombo* graphic_animations = make(kGraphicAnimationCombo, 16, 227);
    EXPECT_EQ(animations->layoutDirection(), Qt::LeftToRight);

    // Nothing selected: "None"; the graphic combos tick "None", the title combos nothing.
    for (ChoiceCombo* c : {animations, effects, graphic_effects, graphic_animations}) {
        SCOPED_TRACE(c->id());
        EXPECT_EQ(c->face_text(), QStringLiteral("None"));
        // This comparison relies on the ids of both graphic combos being at or above
        // kGraphicTextEffectCombo and those of the title combos being below it.
        const bool graphic = c->id() >= kGraphicTextEffectCombo;
        EXPECT_EQ(c->is_ticked(0), graphic);
        EXPECT_FALSE(c->is_ticked(1));
    }

    // A legacy single animation counts as the list.
    Title title;
    // The title's lists are left empty, so the single values stand in for them: 2 ticks row 2, and
    // effect 0 ticks "None". That differs from having no title selected, where the title combos
    // tick nothing.
    title.animation = 2;
    title.effect = 0;
    select_title(title);
    EXPECT_EQ(animations->face_text(), QStringLiteral("Slide up"));
    EXPECT_TRUE(animations->is_ticked(2));
    EXPECT_FALSE(animations->is_ticked(0));
    EXPECT_EQ(effects->face_text(), QStringLiteral("None"));
    EXPECT_TRUE(effects->is_ticked(0));

    // Once the lists are filled they replace the single values. animation is still 2, yet row 2
    // must lose its tick, and the face joins the names with a comma.
    title.animations = {1, 6};
    title.effects = {2, 6};
    select_title(title);
    EXPECT_EQ(animations->face_text(), QStringLiteral("Fade in / out, Pulse"));
    EXPECT_EQ(effects->face_text(), QStringLiteral("Outline, Neon"));
    EXPECT_FALSE(animations->is_ticked(2));

    // Keyframes: the state at the playhead, not clamped to the title.
    TitleKeyframe first, second;
    // The second keyframe takes effect at 5 + 2 = 7, so playhead 5.5 shows animation 3 and
    // playhead 100 shows 16. The title's own list {1, 6} no longer counts once there are
    // keyframes.
    first.animations = {3};
    second.time = 2;
    second.animations = {16};
    title.start = 5;
    title.keyframes = {first, second};
    select_title(title);
    editor->playhead = 5.5;
    EXPECT_EQ(animations->face_text(), QStringLiteral("Slide from left"));
    editor->playhead = 100;
    EXPECT_EQ(animations->face_text(), QStringLiteral("Free motion path"));
    EXPECT_TRUE(animations->is_ticked(16));

    Graphic graphic;
    graphic.text_effects = {1};
    // An empty list on a selected graphic reads as "None" and ticks row 0.
    graphic.text_animations = {};
    editor->project.graphics = {graphic};
    editor->selection.graphic = 0;
    EXPECT_EQ(graphic_effects->face_text(), QStringLiteral("Shadow"));
    EXPECT_TRUE(graphic_effects->is_ticked(1));
    EXPECT_FALSE(graphic_effects->is_ticked(0));
    EXPECT_EQ(graphic_animations->face_text(), QStringLiteral("None"));
    EXPECT_TRUE(graphic_animations->is_ticked(0));

    // The face: input colour, the caption from 8 px, the arrow area at the right (never mirrored).
    set_ui_language(kArabicLanguage);
    graphic_effects->setFont(font);
    const QImage face = graphic_effects->grab().toImage();
    EXPECT_EQ(face.pixelColor(4, 14), kInput);
    EXPECT_TRUE(has_colour(face, QRect(8, 2, 80, 24), kText));
    EXPECT_FALSE(has_colour(face, QRect(1, 2, 7, 24), kText));
    // The arrow area is 22 px wide, so its left border line stands at column 218 of 240, even
    // though the language is Arabic here.
    EXPECT_EQ(face.pixelColor(240 - 22, 3), kBorder);
    graphic_effects->setEnabled(false);
    const QImage disabled = graphic_effects->grab().toImage();
    EXPECT_TRUE(has_colour(disabled, QRect(8, 2, 80, 24), kSecondaryText));
    EXPECT_FALSE(has_colour(disabled, QRect(8, 2, 80, 24), kText));
    // The title animation combo keeps the normal text colour when disabled, unlike the graphic
    // effect combo just above. The two must not be merged into one rule.
    animations->setEnabled(false);
    animations->setFont(font);
    EXPECT_TRUE(has_colour(animations->grab().toImage(), QRect(8, 2, 80, 24), kText));
}

TEST_F(DrawnFixture, ChoiceComboRowsDrawTheirTickBoxes) {
    auto* c = new ChoiceCombo(editor->editor_view(), kGraphicTextEffectCombo, frame);
    for (int i = 0; i < 10; ++i)
        c->addItem(QStringLiteral("HHHH"));
    c->setFont(font);
    Graphic graphic;
    graphic.text_effects = {3};
    editor->project.graphics = {graphic};
    editor->selection.graphic = 0;
    EXPECT_EQ(c->itemDelegate()->sizeHint(QStyleOptionViewItem(), c->model()->index(0, 0)).height(),
              28);
    // The box covers columns 8 to 22 and rows 6 to 20. The inner rectangle leaves out the one
    // pixel outline, so the outline cannot be counted as part of the tick.
    const QRect box(8, 6, 15, 15), inside(9, 7, 13, 13);
    struct Case {
        int row;
        bool highlighted;
        bool ticked;
    };
    // The four rows pair ticked and unticked with highlighted and plain.
    for (const Case k :
         {Case{3, false, true}, Case{3, true, true}, Case{0, false, false}, Case{1, true, false}}) {
        SCOPED_TRACE(::testing::Message() << k.row << " " << k.highlighted);
        const QImage row = paint_row(*c, k.row, k.highlighted);
        const QColor fill = k.highlighted ? kAccent : kInput;
        EXPECT_EQ(row.pixelColor(2, 2), fill);
        EXPECT_EQ(row.pixelColor(box.left(), 14), k.highlighted ? kText : kSecondaryText);
        EXPECT_EQ(row.pixelColor(box.right(), 14), k.highlighted ? kText : kSecondaryText);
        // A highlighted row is filled with the accent colour, so an accent tick would vanish
        // there; it has to turn white.
        const QColor tick = k.highlighted ? kWhite : kAccent;
        EXPECT_EQ(count_near(row, inside, tick, 30) > 3, k.ticked);
        // Text from 9 px after the box.
        EXPECT_TRUE(has_colour(row, QRect(32, 2, 100, 24), k.highlighted ? kWhite : kText));
        // Columns 24 to 31 are the gap between box and text: 8 + 15 + 9 = 32 is where the text may
        // begin.
        EXPECT_FALSE(has_colour(row, QRect(24, 2, 8, 24), k.highlighted ? kWhite : kText));
    }
    // An index the 495 list does not have draws only the fill.
    auto* effects = new ChoiceCombo(editor->editor_view(), kTitleTextEffectCombo, frame);
    // Eleven items are added although this combo draws only rows 0 to 9, which makes row 10 the
    // first one without an entry.
    for (int i = 0; i < 11; ++i)
        effects->addItem(QStringLiteral("HHHH"));
    EXPECT_FALSE(effects->draws_row(10));
    const QImage extra = paint_row(*effects, 10, false);
    EXPECT_EQ(count_near(extra, QRect(0, 0, 220, 28), kInput, 0), 220 * 28);
}

TEST_F(DrawnFixture, DarkComboPaintsTheArrowAreaOverItsRightEdge) {
    struct Case {
        int width;
        bool rtl;
    };
    for (const Case k : {Case{200, false}, Case{200, true}, Case{20, false}}) {
        SCOPED_TRACE(::testing::Message() << k.width << " " << k.rtl);
        auto* combo = new DarkCombo(frame);
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        combo->setLayoutDirection(k.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        combo->resize(k.width, 24);
        const QImage image = combo->grab().toImage();
        // A combo narrower than 22 px is all arrow area, so at width 20 the area starts at column
        // 0.
        const int area = std::min(k.width, 22);
        const int left = k.rtl ? 0 : k.width - area;
        // Maps a column counted from the area's inner edge to the widget. Column 0, the separating
        // line, is at 178 in the 200 px combo and at 21 when the layout is right to left.
        const auto x = [&](int in_area) { return k.rtl ? area - 1 - in_area : left + in_area; };
        EXPECT_EQ(image.pixelColor(x(0), 12), kBorder);
        EXPECT_EQ(image.pixelColor(x(3), 3), kInput);
        EXPECT_EQ(image.pixelColor(x(area - 2), 20), kInput);
        // Chevron: centre (area / 2, 12), half-width 4.
        const int cx = area / 2;
        EXPECT_EQ(image.pixelColor(x(cx - 4), 10), kSecondaryText);
        EXPECT_EQ(image.pixelColor(x(cx), 14), kSecondaryText);
        EXPECT_EQ(image.pixelColor(x(cx), 9), kInput);
        // Only the wide combo has room for text beside the arrow area.
        if (k.width == 200) {
            // The current text on the leading side, clear of the arrow area.
            combo->setFont(font);
            const QImage text = combo->grab().toImage();
            const QRect leading = k.rtl ? QRect(120, 2, 76, 20) : QRect(4, 2, 76, 20);
            const QRect trailing = k.rtl ? QRect(22, 2, 76, 20) : QRect(100, 2, 76, 20);
            EXPECT_TRUE(has_colour(text, leading, kText));
            EXPECT_FALSE(has_colour(text, trailing, kText));
            combo->setEnabled(false);
            EXPECT_TRUE(has_colour(combo->grab().toImage(), leading, kMutedText));
        }
        delete combo;
    }
    EXPECT_EQ(combo_arrow_area(QRect(0, 0, 20, 24), 96, false), QRect(0, 0, 20, 24));
    // At 192 dpi the 22 px width doubles to 44, which puts the left edge at 100 - 44 = 56. The
    // line before shows the width being capped at the combo's own 20 px.
    EXPECT_EQ(combo_arrow_area(QRect(0, 0, 100, 24), 192, false), QRect(56, 0, 44, 24));
}

TEST_F(DrawnFixture, ShapeGalleryFollowsTheCategoryComboAndDrawsIcons) {
    // The editor's own category combo when it has one.
    auto* category = frame->findChild<QComboBox*>(QString::number(kShapeCategoryCombo));
    if (!category) {
        category = new QComboBox(frame);
        category->setObjectName(QString::number(kShapeCategoryCombo));
    }
    category->clear();
    for (int i = 0; i < 8; ++i)
        category->addItem(QString::number(i));
    // The index is set before the gallery exists, so the gallery must fill itself from the current
    // category and not only from later changes.
    category->setCurrentIndex(1);
    auto* gallery = new ShapeGallery(editor->editor_view(), frame);
    gallery->setFont(font);
    EXPECT_EQ(gallery->layoutDirection(), Qt::LeftToRight);
    const auto expected = shapes_in_category(1);
    ASSERT_EQ(gallery->count(), int(expected.size()));
    // Shape names are consecutive UI texts from 369 on, indexed by the shape's id rather than by
    // its row.
    EXPECT_EQ(gallery->item(0)->text(), ui_text(369 + expected[0].id));
    category->setCurrentIndex(0);
    EXPECT_EQ(gallery->category(), 0);
    EXPECT_EQ(gallery->count(), int(shapes_in_category(0).size()));
    EXPECT_EQ(gallery->shapes().front(), shapes_in_category(0).front().id);
    // Clearing the combo's selection must leave the gallery on category 0, not on an invalid
    // category.
    category->setCurrentIndex(-1);
    EXPECT_EQ(gallery->category(), 0);

    // Row 0 of category 0: its icon in a 16 px box 7 px from the leading edge, its name after.
    const QColor fill(0xE8, 0xEA, 0xED);
    for (const bool arabic : {false, true}) {
        set_ui_language(arabic ? kArabicLanguage : 0);
        for (const bool highlighted : {false, true}) {
            SCOPED_TRACE(::testing::Message() << arabic << " " << highlighted);
            const QImage row = paint_row(*gallery->itemDelegate(), gallery->model()->index(0, 0),
                                         font, highlighted, {200, 26});
            const QColor back = highlighted ? kAccent : kList;
            EXPECT_EQ(row.pixelColor(1, 1), back);
            EXPECT_EQ(row.pixelColor(198, 24), back);
            // Mirroring in the 200 px row puts the icon at 200 - 7 - 16 = 177. The opposite place
            // is checked too, so an icon drawn on both sides would fail.
            const QRect icon = arabic ? QRect(177, 5, 16, 16) : QRect(7, 5, 16, 16);
            const QRect other_side = arabic ? QRect(7, 5, 16, 16) : QRect(177, 5, 16, 16);
            EXPECT_GT(count_near(row, icon, fill, 8), 40);
            EXPECT_EQ(count_near(row, other_side, fill, 8), 0);
            const QRect label = arabic ? QRect(100, 2, 70, 22) : QRect(30, 2, 70, 22);
            EXPECT_TRUE(has_colour(row, label, highlighted ? kWhite : kText));
        }
    }
    // A row the category does not have draws only its fill.
    gallery->addItem(QStringLiteral("extra"));
    const QImage beyond =
        paint_row(*gallery->itemDelegate(), gallery->model()->index(gallery->count() - 1, 0), font,
                  false, {200, 26});
    // Each of the 200 x 26 = 5200 pixels must be list colour, so neither an icon nor the item's
    // text may be drawn.
    EXPECT_EQ(count_near(beyond, QRect(0, 0, 200, 26), kList, 0), 200 * 26);
}

TEST_F(DrawnFixture, PlainControlsTakeTheirColoursById) {
    struct Case {
        int id;
        QWidget* widget;
        QColor background;
    };
    // The id decides the colour, not the widget class: the same QListWidget gets kList for some
    // ids and kInput for others.
    const Case cases[] = {
        {kClipList, new QListWidget(frame), kList},
        {kTransitionList, new QListWidget(frame), kList},
        {kTitleList, new QListWidget(frame), kList},
        {kAudioList, new QListWidget(frame), kInput},
        {kOverlayList, new QListWidget(frame), kInput},
        {kGraphicList, new QListWidget(frame), kInput},
        {kExportLogEdit, new QPlainTextEdit(frame), kLog},
        {kProjectNameEdit, new QLineEdit(frame), kInput},
        {kTimeLabel, new QLabel(frame), kWindowBackground},
        {kProjectDurationLabel, new QLabel(frame), kPanel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        apply_control_colours(*c.widget, c.id);
        c.widget->resize(120, 60);
        const bool label = qobject_cast<QLabel*>(c.widget) != nullptr;
        // A label takes its colours from the Window and WindowText roles, while lists and edits
        // use Base and Text, so the palette has to be read accordingly.
        const QPalette::ColorRole role = label ? QPalette::Window : QPalette::Base;
        EXPECT_EQ(c.widget->palette().color(role), c.background);
        EXPECT_EQ(c.widget->palette().color(label ? QPalette::WindowText : QPalette::Text), kText);
        // For the project duration label only the palette is checked; the other widgets must also
        // show the colour in a grabbed pixel.
        if (!label || c.id == kTimeLabel)
            EXPECT_EQ(c.widget->grab().toImage().pixelColor(60, 30), c.background);
    }
    auto* status = new QLabel(frame);
    apply_control_colours(*status, 560);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), kText);
    apply_status_colour(*status, true);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0xF0, 0x6A, 0x6A));
    // Passing false has to undo the red again, since the same label is reused for later messages.
    apply_status_colour(*status, false);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), kText);

    // The export progress: a flat accent chunk on the input colour.
    auto* bar = new QProgressBar(frame);
    bar->setRange(0, 1000);
    bar->setValue(500);
    apply_control_colours(*bar, kExportProgressBar);
    bar->resize(100, 12);
    // 500 of 1000 fills about half of the 100 px bar, so columns 10 and 40 lie in the chunk and 90
    // beyond it. The sample near the top, at row 2, must match the middle one, which rules out a
    // shaded chunk.
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 6), kAccent);
    EXPECT_EQ(image.pixelColor(40, 2), kAccent);
    EXPECT_EQ(image.pixelColor(90, 6), kInput);
}

} // namespace
} // namespace vemo::gui
