// The montage model shows its enumerations and live effects through the shell's interface texts
// (ui_text(text_id)); these checks hold the two sides together, here where the editor sees both.
#include "montage/model/vocabulary.h"
#include "shell/texts/text_tables.h"
#include "shell/ui_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::gui {
namespace {

const char* english_text(int id) {
    return ui_text_utf8_for(0, id);
}

TEST(TextTables, EnglishMontageTextsAreTheLiveEffectNamesOfTheModel) {
    for (int id = 0; id < LiveEffect::count; ++id)
        EXPECT_EQ(texts::table_en().effects[live_effect_text_index(id)],
                  live_effect_display_name(id))
            << "live effect " << id;
    EXPECT_STREQ(texts::table_en().effects[46], "Frame {} of {}");
    EXPECT_STREQ(texts::table_en().effects[75], "Instagram post");
}

// The montage model shows its enumerations through ui_text(text_id); each id must hold the
// English the model carries, or a window would show one thing under another's name.
TEST(TextTables, MontageVocabularyTextIdsNameTheModelsEnglish) {
    struct Use {
        std::string what;
        std::int32_t text_id;
        std::string_view english;
    };
    std::vector<Use> uses;
    const auto add_entries = [&uses](const char* what, std::span<const VocabularyEntry> entries) {
        for (const VocabularyEntry& e : entries)
            uses.push_back(
                {std::string(what) + " " + std::to_string(e.number), e.text_id, e.display_text});
    };
    add_entries("container", export_containers());
    add_entries("codec", export_codecs());
    add_entries("quality", export_qualities());
    add_entries("hardware", hardware_encoders());
    add_entries("profile", export_profiles());
    add_entries("duck speed", duck_speeds());
    add_entries("ease", eases());
    add_entries("title kind", title_kinds());
    add_entries("title animation", title_animations());
    add_entries("text effect", text_effects());
    add_entries("emphasis", emphases());
    add_entries("shape category", shape_categories());
    for (const ShapeInfo& s : shape_catalogue())
        uses.push_back({"shape " + std::to_string(s.id), s.text_id, s.display_text});
    for (const GraphicAnimationInfo& a : graphic_animation_catalogue())
        uses.push_back({"graphic animation " + std::to_string(a.id), a.text_id, a.display_text});

    std::size_t checked = 0;
    for (const Use& use : uses) {
        if (use.text_id == kNoTextId)
            continue;
        ++checked;
        ASSERT_GE(use.text_id, 0) << use.what;
        ASSERT_LT(use.text_id, texts::kUiTextCount) << use.what;
        EXPECT_EQ(std::string_view(english_text(use.text_id)), use.english)
            << use.what << " (text " << use.text_id << ")";
    }
    EXPECT_GT(checked, 100u);
}

} // namespace
} // namespace vemo::gui
