/*
 * Fills the editor's combos with names in the interface language, and picks a row by its item
 * data. Some fillers store data with each row, while others let the row number itself be the kind,
 * and this decides how a caller can select: by data for the former, by index for the latter.
 * Fillers clear first, so a refill also loses the current choice.
 */
#include "montage/ui/controls/combo_fillers.h"

#include "montage/model/vocabulary.h"
#include "montage/ui/controls/frame_helpers.h"
#include "shell/ui_text.h"

#include <QComboBox>

#include <array>

namespace vemo::gui {
namespace {

constexpr TextId kNoneText = TextId::no_animation;
constexpr TextId kFirstShapeText = TextId::rectangle; // shape id n: the text n rows on
constexpr int kLastNamedShape = 42;
constexpr int kLastGraphicAnimation = 44;

// Rows get no item data here, so the order of the texts alone gives each kind its number.
void add_texts(QComboBox* combo, std::initializer_list<TextId> text_ids) {
    for (const TextId id : text_ids)
        combo->addItem(ui_text(id));
}

} // namespace

void fill_easing_combo(QComboBox* combo) {
    if (!combo)
        return;
    combo->clear();
    int data = 0;
    for (const TextId id : {TextId::smooth_default, TextId::linear, TextId::ease_in,
                            TextId::ease_out, TextId::back_out})
        combo->addItem(ui_text(id), data++);
}

void fill_entrance_exit_combo(QComboBox* combo) {
    if (!combo)
        return;
    combo->clear();
    add_texts(combo, {kNoneText, TextId::fade_in_out, TextId::slide_up, TextId::slide_from_left,
                      TextId::slide_from_right, TextId::slide_down});
}

void fill_emphasis_combo(QComboBox* combo) {
    if (!combo)
        return;
    combo->clear();
    add_texts(combo, {kNoneText, TextId::pulse, TextId::zoom_in, TextId::blink, TextId::spin});
    // Breathe, Shake and Blink have no interface texts: Arabic has its own words, every other
    // language shows the English names.
    static constexpr std::array<const char*, 3> kArabic{"تنفّس", "اهتزاز", "وميض"};
    // Kinds 0 to 4 were added above, so these land on rows 5 to 7; kind 6 takes kArabic[1].
    for (int kind = 5; kind <= 7; ++kind)
        combo->addItem(ui_language() == kArabicLanguage
                           ? QString::fromUtf8(kArabic[static_cast<std::size_t>(kind - 5)])
                           : from_utf8(emphasis_display_name(kind)));
}

void fill_graphic_animation_combo(QComboBox* combo, int category) {
    if (!combo)
        return;
    combo->clear();
    combo->addItem(ui_text(kNoneText), 0);
    // Once filtered by category, row numbers no longer match the ids, so each id travels as item
    // data; starting at 1 leaves 0 to None.
    for (int id = 1; id <= kLastGraphicAnimation; ++id)
        if (graphic_animation_category(id) == category)
            combo->addItem(enum_display_name(id), id);
}

void fill_mask_shape_combo(QComboBox* combo) {
    if (!combo)
        return;
    combo->clear();
    int position = 0;
    for (const int shape : mask_shape_choices()) {
        // A shape id outside 0 to 42 falls back to the first shape's text instead of running on
        // into unrelated texts.
        const TextId text =
            text_id_after(kFirstShapeText, shape >= 0 && shape <= kLastNamedShape ? shape : 0);
        combo->addItem(ui_text(text), position++);
    }
}

const std::vector<int>& mask_shape_choices() {
    // The mask combo stores positions in this list, so reordering it changes which shape a
    // position means: position 4 is shape 5.
    static const std::vector<int> choices{0, 1, 2, 3, 5, 9, 32, 33, 34, 35, 26, 23, 25, 31, 30, 22};
    return choices;
}

void select_combo_by_data(QComboBox* combo, int data) {
    if (!combo)
        return;
    // In a combo filled by add_texts, data 0 finds row 0 but data 2 finds nothing, although row 2
    // exists.
    for (int row = 0; row < combo->count(); ++row) {
        // A row added without data counts as data 0, as a plain list row has always done.
        if (combo->itemData(row).toInt() == data) {
            combo->setCurrentIndex(row);
            return;
        }
    }
    combo->setCurrentIndex(-1);
}

} // namespace vemo::gui
