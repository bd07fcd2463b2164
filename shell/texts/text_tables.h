// The compiled-in text tables of the desktop program: one table per interface language, each
// with the interface texts that language translates (sparse, sorted by id) and all montage texts.
// Constant data; safe from any thread.
#pragma once

#include <cstddef>

namespace vemo::gui::texts {

inline constexpr int kUiTextCount = 605;    // interface text ids 0 .. 604
inline constexpr int kEffectTextCount = 76; // montage text indexes 0 .. 75

struct TextRow {
    int id;
    const char* text; // UTF-8; never null
};

struct LanguageTable {
    const TextRow* rows; // sorted by id, each id at most once; an id the language lacks is absent
    std::size_t row_count;
    const char* const* effects; // kEffectTextCount entries, none null or empty
};

// In the order of the interface languages: English, Arabic, French, German, Spanish, Portuguese
// (Brazil), Turkish, Chinese (Simplified), Japanese, Korean.
const LanguageTable& table_en();
const LanguageTable& table_ar();
const LanguageTable& table_fr();
const LanguageTable& table_de();
const LanguageTable& table_es();
const LanguageTable& table_pt_br();
const LanguageTable& table_tr();
const LanguageTable& table_zh_cn();
const LanguageTable& table_ja();
const LanguageTable& table_ko();

} // namespace vemo::gui::texts
