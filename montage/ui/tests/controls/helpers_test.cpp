// The page helpers behind the editor's controls: typed numbers, colours, percentages, durations,
// decibel sliders, dialog filter lists, display names, project templates and the combo fillers.
#include "montage/ui/controls/combo_fillers.h"
#include "montage/ui/controls/helpers.h"
#include "montage/ui/controls/names.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/panels/project_templates.h"
#include "montage/ui/tests/support/comma_locale.h"
#include "platform/folders.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace vemo::gui {
namespace {

// Checks the conversions between what the user types or sees and the values behind it, in both
// directions. Tables of inputs go through the parsers and formatters, while real Qt widgets are
// filled, read and selected by the control helpers. Bad input is expected to end in a fallback, a
// clamped value or an exception, depending on the helper. Names and labels depend on the
// process-wide UI language, so tests that change it hold a guard and the rest rely on language 0.
constexpr double kFallback = -42.5;

// Being in an unnamed namespace, it can share its name with a class in another test source without
// clashing at link time.
class LanguageGuard {
public:
    explicit LanguageGuard(int language) { set_ui_language(language); }
    // Returns to language 0 even when a failed ASSERT leaves the test early.
    ~LanguageGuard() { set_ui_language(0); }
};

TEST(ControlsNumbers, ParseDoubleOrNeedsTheWholeText) {
    struct Case {
        const char* text;
        double expected;
    };
    // Leading space is accepted but anything after the number is not: " 2" is 2, while "2 " and
    // "2s" fall back. Infinity, NaN and overflow fall back as well, although the C library can
    // read the first two. The fallback -42.5 is not the value of any text here, so it cannot be
    // mistaken for a parsed number.
    const Case cases[] = {
        {"1.5", 1.5},    {" 2", 2},           {"2 ", kFallback},  {"2s", kFallback},
        {"", kFallback}, {"word", kFallback}, {"inf", kFallback}, {"nan", kFallback},
        {"1e3", 1000},   {"-0.25", -0.25},    {"1,5", kFallback}, {"1e999", kFallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_double_or(QString::fromUtf8(c.text), kFallback), c.expected) << c.text;
}

using test_locale::CommaLocale;

TEST(ControlsNumbers, ParsingIgnoresADecimalCommaLocale) {
    // Qt applications pick up LC_NUMERIC from the environment; typed numbers must not.
    double point = 0, comma = 0, prefix = 0;
    {
        // Results are taken inside the block and compared after it, so the checks themselves do
        // not run under the changed locale.
        CommaLocale german;
        // Such a locale may not be installed on the machine; without it the test would prove
        // nothing, so it is skipped.
        if (!german.ok())
            GTEST_SKIP() << "no decimal-comma locale available";
        point = parse_double_or("1.5", kFallback);
        comma = parse_double_or("1,5", kFallback);
        // A reader that followed the locale would stop at the point and return 2.
        prefix = parse_finite_double("2.25x");
    }
    EXPECT_EQ(point, 1.5);
    EXPECT_EQ(comma, kFallback);
    EXPECT_EQ(prefix, 2.25);
}

TEST(ControlsNumbers, ParseIntOrClampsToThirtyTwoBits) {
    EXPECT_EQ(parse_int_or("12", 7), 12);
    // The whole text must be an integer, so "12.5" falls back and is not cut to 12.
    EXPECT_EQ(parse_int_or("12.5", 7), 7);
    EXPECT_EQ(parse_int_or("", 7), 7);
    EXPECT_EQ(parse_int_or("-7", 0), -7);
    EXPECT_EQ(parse_int_or("  +9", 0), 9);
    EXPECT_EQ(parse_int_or("9 ", 0), 0);
    // Digits beyond the int range saturate at the limit and do not count as bad input, so the
    // fallback 0 is not used.
    EXPECT_EQ(parse_int_or("99999999999", 0), std::numeric_limits<int>::max());
    EXPECT_EQ(parse_int_or("-99999999999", 0), std::numeric_limits<int>::min());
}

TEST(ControlsNumbers, ParseFiniteDoubleThrowsTheStandardMessages) {
    // Unlike parse_double_or, this reader accepts trailing text after the number and reports
    // failure by throwing.
    EXPECT_EQ(parse_finite_double("3.5x"), 3.5);
    EXPECT_EQ(parse_finite_double("  -1e2"), -100);
    // Turns the exception into text with its type in front, so one comparison checks both type and
    // message.
    const auto message = [](const char* text) -> std::string {
        try {
            parse_finite_double(QString::fromUtf8(text));
        } catch (const std::out_of_range& e) {
            return std::string("range: ") + e.what();
        } catch (const std::invalid_argument& e) {
            return std::string("invalid: ") + e.what();
        }
        return "no throw";
    };
    EXPECT_EQ(message("x3"), "invalid: invalid stod argument");
    EXPECT_EQ(message(""), "invalid: invalid stod argument");
    EXPECT_EQ(message("1e999"), "range: stod argument out of range");
    // Infinity and NaN are read as numbers but then refused as invalid, while a finite number too
    // large for a double is a range error.
    EXPECT_EQ(message("inf"), "invalid: not a finite number");
    EXPECT_EQ(message("nan"), "invalid: not a finite number");
}

TEST(ControlsNumbers, HexColoursPercentagesAndDurations) {
    struct Hex {
        const char* text;
        int expected;
    };
    // Leading hashes are skipped and the low 24 bits kept: 12345678 becomes 345678. With nothing
    // after the hashes the fallback is used, yet "zz" gives 0 and not the fallback. Reading stops
    // at the first character that is not a hex digit.
    const Hex hexes[] = {
        {"#00ff80", 0x00FF80},
        {"##123", 0x000123},
        {"12345678", 0x345678},
        {"#", 0xABCDEF},
        {"", 0xABCDEF},
        {"zz", 0},
        {"#FFfF00 junk", 0xFFFF00},
        // A 32-bit reading saturates; it does not keep the low digits of a longer number.
        {"1234567890", 0xFFFFFF},
    };
    for (const Hex& h : hexes)
        EXPECT_EQ(parse_hex_colour(QString::fromUtf8(h.text), 0xABCDEF), h.expected) << h.text;

    // The number is divided by 100 and held within 0 and 1, so 150 gives 1.0 and -5 gives 0.0.
    EXPECT_EQ(parse_percent("150", 0.3), 1.0);
    EXPECT_EQ(parse_percent("-5", 0.3), 0.0);
    EXPECT_EQ(parse_percent("25", 0.3), 0.25);
    EXPECT_EQ(parse_percent("50%", 0.3), 0.5); // the prefix is read
    // Text without a finite number takes the fallback; "1e999" is not clamped to 1.0.
    for (const char* bad : {"", "abc", "inf", "1e999"})
        EXPECT_EQ(parse_percent(QString::fromUtf8(bad), 0.3), 0.3) << bad;

    struct Duration {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded, so 59.9 shows 0:59. Hours appear from 3600 on and are not
    // split into days: 90061 is 25 hours, 1 minute and 1 second. Negative and NaN lengths show as
    // zero.
    const Duration durations[] = {{0.5, "0:00"},         {59.9, "0:59"},      {3599, "59:59"},
                                  {3600, "1:00:00"},     {90061, "25:01:01"}, {-3, "0:00"},
                                  {std::nan(""), "0:00"}};
    for (const Duration& d : durations)
        EXPECT_EQ(format_duration_text(d.seconds).toStdString(), d.text) << d.seconds;
}

TEST(ControlsHelpers, ReadEditNumberClampsAndFallsBack) {
    QLineEdit edit;
    // Reads with 7 as the fallback and 10 as the upper limit; the lower limit of 0.05 is the
    // helper's own. Too large a number gives 10, but "1e999" and "inf" count as unreadable and
    // give 7.
    const auto read = [&](const char* text) {
        edit.setText(QString::fromUtf8(text));
        return read_edit_number(&edit, 7, 10);
    };
    EXPECT_EQ(read("0"), 0.05);
    EXPECT_EQ(read("11"), 10);
    EXPECT_EQ(read("2.5"), 2.5);
    EXPECT_EQ(read("3s"), 3); // a leading number is enough
    for (const char* bad : {"", "nan", "1e999", "abc", "inf"})
        EXPECT_EQ(read(bad), 7) << bad;
    EXPECT_EQ(read_edit_number(nullptr, 7, 10), 7);
}

TEST(ControlsHelpers, DecibelSliderSkipsTheFocusedSlider) {
    QWidget window;
    // Declared after its parent, so it is destroyed first and the parent does not try to delete a
    // stack object.
    QSlider slider(Qt::Horizontal, &window);
    slider.setRange(-120, 120);
    QLabel label;
    int notified = 0;
    QObject::connect(&slider, &QSlider::valueChanged, [&] { ++notified; });
    // The slider counts tenths of a decibel. -3.25 becomes -32.5 and rounds away from zero to -33,
    // while the label's one decimal comes out as -3.2, so the two may differ on a tie.
    set_db_slider(&slider, &label, -3.25);
    EXPECT_EQ(slider.value(), -33);
    EXPECT_EQ(label.text(), "-3.2 dB");
    EXPECT_EQ(notified, 0); // a refresh is not a user's move

    window.show();
    // A widget gets keyboard focus only in a shown, active window.
    QApplication::setActiveWindow(&window);
    slider.setFocus();
    if (!slider.hasFocus())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    // A focused slider may be in the user's hand, so its position stays at -33, but the label
    // still follows the new value.
    set_db_slider(&slider, &label, 6);
    EXPECT_EQ(slider.value(), -33);
    EXPECT_EQ(label.text(), "6.0 dB");
    set_db_slider(&slider, nullptr, 1); // no label: nothing to write
}

TEST(ControlsHelpers, DialogFilterTextIsDoubleNulTerminated) {
    // One NUL is in the text, the second is the string's own terminator.
    const auto double_nul = [](const QString& list) {
        return !list.isEmpty() && list.back() == QChar(u'\0') && list.utf16()[list.size()] == 0;
    };
    const QString media = dialog_filter_text(TextId::media_files_filter);
    EXPECT_TRUE(double_nul(media));
    EXPECT_FALSE(media.contains(QLatin1Char('|')));
    // The "|" separators have become NULs. Splitting gives name, pattern, name, pattern and an
    // empty part after the closing NUL, hence five.
    const QStringList parts = media.split(QChar(u'\0'));
    ASSERT_EQ(parts.size(), 5); // two name/pattern pairs, then the end
    EXPECT_EQ(parts[0], "Media files");
    EXPECT_EQ(parts[3], "*.*");
    const QString plain = dialog_filter_text(TextId::add_files); // "Add Files": no "|"
    EXPECT_EQ(plain, ui_text(1) + QChar(u'\0'));
    EXPECT_TRUE(double_nul(plain));
    // An unknown text id has an empty text, so just the closing NUL is left.
    EXPECT_EQ(dialog_filter_text(text_id_from_number(-5)), QString(QChar(u'\0')));
}

TEST(ControlsHelpers, DialogItemTextByObjectName) {
    QWidget dialog;
    auto* edit = new QLineEdit(QStringLiteral("cursor"), &dialog);
    // Dialog items are looked up by their number written as the object name.
    edit->setObjectName(QStringLiteral("401"));
    EXPECT_EQ(get_dialog_item_text(&dialog, 401), "cursor");
    EXPECT_TRUE(get_dialog_item_text(&dialog, 402).isEmpty());
    EXPECT_TRUE(get_dialog_item_text(nullptr, 401).isEmpty());
}

TEST(ControlsNames, AnimationEffectAndTransitionNames) {
    EXPECT_EQ(title_animation_name_id(0), TextId::no_animation);
    EXPECT_EQ(title_animation_name_id(8), TextId::bounce);
    EXPECT_EQ(title_animation_name_id(16), TextId::free_motion_path);
    // Title animations run from 0 to 16; numbers on either side give the same id as 0.
    EXPECT_EQ(title_animation_name_id(17), TextId::no_animation);
    EXPECT_EQ(title_animation_name_id(-1), TextId::no_animation);
    EXPECT_EQ(text_effect_name_id(5), TextId::outline_plus_shadow);
    EXPECT_EQ(text_effect_name_id(9), TextId::color_highlight);
    EXPECT_EQ(text_effect_name_id(10), TextId::no_text_effect);

    {
        // Language 2 still gets the English transition name. The inner block ends this guard
        // before the Arabic one starts; its destructor would otherwise reset the language later.
        LanguageGuard french(2);
        EXPECT_EQ(transition_name_text(1), "Fade");
    }
    LanguageGuard arabic(kArabicLanguage);
    EXPECT_EQ(transition_name_text(1), QString::fromUtf8("تلاشي"));
    EXPECT_EQ(transition_name_text(58), QString::fromUtf8("كشف من الأسفل"));
    EXPECT_EQ(transition_name_text(99), QString::fromUtf8("قطع بدون انتقال"));
    // A negative number reads as transition 0.
    EXPECT_EQ(transition_name_text(-1), transition_name_text(0));
}

TEST(ControlsTemplates, LabelsFollowTheShapeOfTheFrame) {
    ASSERT_EQ(project_templates().size(), 46u);
    // The left-to-right embedding and its closing mark keep size and frame rate in reading order
    // inside a right-to-left label.
    const QString lre(QChar(0x202A)), pdf(QChar(0x202C));
    const QString dot = QStringLiteral(" \u00B7 ");
    // 0 and 47 match no template and share one text.
    EXPECT_EQ(project_template_label(0), effect_text(64));
    EXPECT_EQ(project_template_label(47), effect_text(64));
    EXPECT_EQ(export_profile_label(16), project_template_label(16));
    struct Case {
        int index;
        QString expected;
    };
    // A label is the size part followed by the notes that apply, each with its own dot, so a
    // missing note leaves no empty gap: row 9 has one note, row 1 has two. Row 41 puts its last
    // note in a second embedding.
    const Case cases[] = {
        {1, lre + "8K UHD  7680 \u00D7 4320  60 fps" + pdf + dot + "highest quality" + dot +
                "smooth motion"},
        {4,
         lre + "8K UHD  7680 \u00D7 4320  24 fps" + pdf + dot + "highest quality" + dot + "cinema"},
        {9, lre + "DCI 4K  4096 \u00D7 2160  24 fps" + pdf + dot + "cinema"},
        {16, lre + "Full HD  1920 \u00D7 1080  30 fps" + pdf + dot + "YouTube and TV"},
        {22, lre + "HD 720p  1280 \u00D7 720  24 fps" + pdf + dot + "medium quality, light file" +
                 dot + "cinema"},
        {27, lre + "SD 480p  854 \u00D7 480  24 fps" + pdf + dot + "small file"},
        {41, lre + "SD 9:16  480 \u00D7 854  30 fps" + pdf + dot + "vertical" + dot + lre +
                 "TikTok, Reels, Shorts" + pdf},
        {43,
         lre + "4:5  1080 \u00D7 1350  30 fps" + pdf + dot + "vertical" + dot + "Instagram post"},
        {45, lre + "1:1  1080 \u00D7 1080  30 fps" + pdf + dot + "square" + dot + "Instagram post"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(project_template_label(c.index), c.expected) << c.index;

    LanguageGuard arabic(kArabicLanguage);
    const QString label = project_template_label(16);
    EXPECT_TRUE(label.startsWith(lre + "Full HD  1920 \u00D7 1080  30 fps" + pdf))
        << label.toStdString();
    // Under Arabic the size part stays as it was and the note after it is translated.
    EXPECT_TRUE(label.endsWith(effect_text(7 + 63)));
}

TEST(ControlsFillers, CombosHoldTheirItemsAndData) {
    QComboBox combo;
    // Left in on purpose: the count of 5 below holds only if filling clears the combo first.
    combo.addItem("stale");
    fill_easing_combo(&combo);
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(0), "Smooth (default)");
    EXPECT_EQ(combo.itemData(4).toInt(), 4);

    fill_entrance_exit_combo(&combo);
    ASSERT_EQ(combo.count(), 6);
    EXPECT_EQ(combo.itemText(5), "Slide down");
    // Moves away from row 0, so that selecting data 0 has a visible effect.
    combo.setCurrentIndex(4);
    select_combo_by_data(&combo, 0); // rows without data count as data 0
    EXPECT_EQ(combo.currentIndex(), 0);

    fill_emphasis_combo(&combo);
    ASSERT_EQ(combo.count(), 8);
    EXPECT_EQ(combo.itemText(3), "Blink");
    EXPECT_EQ(combo.itemText(7), "Blink"); // two distinct rows with one name
    EXPECT_EQ(combo.itemText(4), "Spin");
    EXPECT_EQ(combo.itemText(5), "Breathe");

    const int counts[3] = {19, 10, 18};
    for (int category = 0; category < 3; ++category) {
        fill_graphic_animation_combo(&combo, category);
        EXPECT_EQ(combo.count(), counts[category]) << category;
        EXPECT_EQ(combo.itemText(0), "None");
        EXPECT_EQ(combo.itemData(0).toInt(), 0);
    }
    // The combo still holds the last category from the loop; its first real animation must have
    // data above 0, which is kept for "None".
    EXPECT_EQ(combo.itemData(1).toInt() > 0, true);

    fill_mask_shape_combo(&combo);
    ASSERT_EQ(combo.count(), 16);
    EXPECT_EQ(mask_shape_choices().size(), 16u);
    EXPECT_EQ(mask_shape_choices()[10], 26);
    EXPECT_EQ(combo.itemText(10), "Heart");
    EXPECT_EQ(combo.itemText(2), "Ellipse");
    EXPECT_EQ(combo.itemText(15), "Chevron");
    // Item data is the row's place in the choice list, not the shape number: row 10 holds 10,
    // while the list gives 26 there.
    EXPECT_EQ(combo.itemData(10).toInt(), 10);

    select_combo_by_data(&combo, 12);
    EXPECT_EQ(combo.currentIndex(), 12);
    // Data that no row has clears the selection; leaving row 12 selected would show a wrong value.
    select_combo_by_data(&combo, 99);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.currentText().isEmpty());
    // Both calls must accept a null combo and return without effect.
    fill_easing_combo(nullptr);
    select_combo_by_data(nullptr, 1);

    LanguageGuard arabic(kArabicLanguage);
    // Item texts are fixed when the combo is filled, so a language change needs a refill. Rows 3
    // and 7 share a name in English, and the Arabic text is checked on row 7.
    fill_emphasis_combo(&combo);
    EXPECT_EQ(combo.itemText(5), QString::fromUtf8("تنفّس"));
    EXPECT_EQ(combo.itemText(7), QString::fromUtf8("وميض"));
}

} // namespace
} // namespace vemo::gui
