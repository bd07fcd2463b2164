/*
 * Turns the numeric kinds stored for title animations, text effects and transitions into what the
 * interface shows. The first two map through constant tables to a TextId, which the caller still
 * has to turn into text. Transitions return finished text, from the Arabic table here or from the
 * model's catalogue. In the tables, position is the kind number, and a number outside a table
 * falls back to its entry 0.
 */
#include "montage/ui/controls/names.h"

#include "montage/model/vocabulary.h"
#include "shell/ui_text.h"

#include <array>

namespace vemo::gui {
namespace {

// The order is the mapping: kind 6 is pulse and kind 16 is free_motion_path. Moving or inserting
// an entry renames the kinds after it, and a dropped entry still compiles, leaving a zero TextId
// at the end.
constexpr std::array<TextId, 17> kTitleAnimationTexts{
    TextId::no_animation,     TextId::fade_in_out, TextId::slide_up,    TextId::slide_from_left,
    TextId::slide_from_right, TextId::slide_down,  TextId::pulse,       TextId::blink,
    TextId::bounce,           TextId::shake,       TextId::zoom_in,     TextId::zoom_out,
    TextId::typewriter,       TextId::expand,      TextId::random_tile, TextId::fill_colour,
    TextId::free_motion_path};
// Ordered by text effect kind in the same way: 5 is outline_plus_shadow and 9 is color_highlight.
constexpr std::array<TextId, 10> kTextEffectTexts{
    TextId::no_text_effect, TextId::shadow,        TextId::outline,
    TextId::background_box, TextId::glow,          TextId::outline_plus_shadow,
    TextId::neon,           TextId::thick_outline, TextId::soft_shadow,
    TextId::color_highlight};

// The transition names have no interface texts: English comes from the model's catalogue and
// Arabic, the one translation, lives here.
constexpr std::array<const char*, 59> kArabicTransitions{
    "قطع بدون انتقال",
    "تلاشي",
    "ذوبان",
    "مسح لليسار",
    "مسح لليمين",
    "مسح للأعلى",
    "مسح للأسفل",
    "انزلاق لليسار",
    "انزلاق لليمين",
    "فتح دائري",
    "إغلاق دائري",
    "قص دائري",
    "قص مستطيل",
    "تكبير",
    "تكسّر البكسلات",
    "شعاعي",
    "تلاشي عبر الأسود",
    "تلاشي عبر الأبيض",
    "تلاشي عبر الرمادي",
    "تلاشي سريع",
    "تلاشي بطيء",
    "مسح ناعم لليسار",
    "مسح ناعم لليمين",
    "مسح ناعم للأعلى",
    "مسح ناعم للأسفل",
    "انزلاق للأعلى",
    "انزلاق للأسفل",
    "فتح أفقي",
    "إغلاق أفقي",
    "فتح عمودي",
    "إغلاق عمودي",
    "قطري من أعلى اليسار",
    "قطري من أعلى اليمين",
    "قطري من أسفل اليسار",
    "قطري من أسفل اليمين",
    "مسح من أعلى اليسار",
    "مسح من أعلى اليمين",
    "مسح من أسفل اليسار",
    "مسح من أسفل اليمين",
    "تمويه أفقي",
    "تباعد",
    "شرائح أفقية لليسار",
    "شرائح أفقية لليمين",
    "شرائح عمودية للأعلى",
    "شرائح عمودية للأسفل",
    "ضغط أفقي",
    "ضغط عمودي",
    "ريح لليسار",
    "ريح لليمين",
    "ريح للأعلى",
    "ريح للأسفل",
    "تغطية من اليسار",
    "تغطية من اليمين",
    "تغطية من الأعلى",
    "تغطية من الأسفل",
    "كشف من اليسار",
    "كشف من اليمين",
    "كشف من الأعلى",
    "كشف من الأسفل",
};

} // namespace

TextId title_animation_name_id(int kind) {
    return kind >= 0 && kind < static_cast<int>(kTitleAnimationTexts.size())
               ? kTitleAnimationTexts[static_cast<std::size_t>(kind)]
               : kTitleAnimationTexts[0];
}

TextId text_effect_name_id(int kind) {
    return kind >= 0 && kind < static_cast<int>(kTextEffectTexts.size())
               ? kTextEffectTexts[static_cast<std::size_t>(kind)]
               : kTextEffectTexts[0];
}

QString transition_name_text(int type) {
    if (ui_language() == kArabicLanguage) {
        // Type 58 reads the last entry, while -1 and 59 both read entry 0, so the index stays
        // inside the array.
        const bool known = type >= 0 && type < static_cast<int>(kArabicTransitions.size());
        return QString::fromUtf8(kArabicTransitions[known ? static_cast<std::size_t>(type) : 0]);
    }
    // The type is passed on unchecked here, so the result for an unknown type is up to
    // transition_display_name.
    return from_utf8(transition_display_name(type));
}

} // namespace vemo::gui
