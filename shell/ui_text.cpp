/*
 * Turns a text id and a language index into a UTF-8 pointer or a QString by indexing dense arrays
 * that are merged once from the sparse per-language tables. The first lookup builds these arrays,
 * and later lookups only index them. The current language is one atomic index: lookups without a
 * language argument read it and forward to those that take one. system_ui_language only proposes
 * an index from the environment; it takes effect when the caller passes it to set_ui_language.
 */
#include "shell/ui_text.h"

#include "shell/texts/text_tables.h"

#include <array>
#include <atomic>
#include <cstdlib>

namespace vemo::gui {
namespace {

using texts::kEffectTextCount;
using texts::kUiTextCount;
using texts::LanguageTable;

struct LanguageInfo {
    const LanguageTable& (*table)();
    const char* locale_code; // the language part of a POSIX locale name
    const char* help_code;
    const char* native_name; // UTF-8
};

// A row's position is the language index, so the order must match the header's list, and Arabic
// must stay at kArabicLanguage. Locale codes must be lowercase, because only the user's side of
// the comparison is folded.
constexpr std::array<LanguageInfo, kUiLanguageCount> kLanguages{{
    {texts::table_en, "en", "en", "English"},
    {texts::table_ar, "ar", "ar", "العربية"},
    {texts::table_fr, "fr", "fr", "Français"},
    {texts::table_de, "de", "de", "Deutsch"},
    {texts::table_es, "es", "es", "Español"},
    {texts::table_pt_br, "pt", "pt-BR", "Português (Brasil)"},
    {texts::table_tr, "tr", "tr", "Türkçe"},
    {texts::table_zh_cn, "zh", "zh-CN", "简体中文"},
    {texts::table_ja, "ja", "ja", "日本語"},
    {texts::table_ko, "ko", "ko", "한국어"},
}};

// Every language's texts with the English fall-back already applied, so a lookup is one index.
struct DenseTables {
    std::array<std::array<const char*, kUiTextCount>, kUiLanguageCount> ui;
    std::array<std::array<const char*, kEffectTextCount>, kUiLanguageCount> effects;
};

bool usable(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// Overwrites only the slots for which the table has a non-empty text, so whatever the caller put
// there before stays as the fall-back. Ids out of range are skipped, and of two rows with the same
// id the later one wins.
void fill_language(const LanguageTable& table, std::array<const char*, kUiTextCount>& ui,
                   std::array<const char*, kEffectTextCount>& effects) {
    for (std::size_t i = 0; i < table.row_count && table.rows != nullptr; ++i) {
        const texts::TextRow& row = table.rows[i];
        if (row.id >= 0 && row.id < kUiTextCount && usable(row.text))
            ui[static_cast<std::size_t>(row.id)] = row.text;
    }
    if (table.effects == nullptr)
        return;
    for (int i = 0; i < kEffectTextCount; ++i) {
        if (usable(table.effects[i]))
            effects[static_cast<std::size_t>(i)] = table.effects[i];
    }
}

// English must be complete before it is copied. An id that German lacks keeps the English pointer,
// and an id that English lacks too keeps "", so no slot stays null.
DenseTables build_dense_tables() {
    DenseTables dense{};
    dense.ui[0].fill("");
    dense.effects[0].fill("");
    fill_language(kLanguages[0].table(), dense.ui[0], dense.effects[0]);
    for (std::size_t language = 1; language < kLanguages.size(); ++language) {
        dense.ui[language] = dense.ui[0];
        dense.effects[language] = dense.effects[0];
        fill_language(kLanguages[language].table(), dense.ui[language], dense.effects[language]);
    }
    return dense;
}

// The local static is built once, by whichever thread asks first, while others wait. It is not
// changed afterwards, so lookups need no lock.
const DenseTables& dense_tables() {
    static const DenseTables dense = build_dense_tables();
    return dense;
}

// Relaxed order is enough because the index publishes no other data; the tables are guarded by
// their own static initialisation.
std::atomic<int> g_language{0};

bool valid_language(int index) {
    return index >= 0 && index < kUiLanguageCount;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

} // namespace

// "DE-at" is cut to "DE", matches "de" and gives 3. Without a separator the whole name is
// compared, and the length test keeps a longer code from matching by its prefix.
int ui_language_from_locale(std::string_view locale_name) {
    const std::size_t end = locale_name.find_first_of("_-.@");
    const std::string_view part = locale_name.substr(0, end);
    for (int index = 0; index < kUiLanguageCount; ++index) {
        const std::string_view code = kLanguages[static_cast<std::size_t>(index)].locale_code;
        if (part.size() != code.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < code.size() && same; ++i)
            same = ascii_lower(part[i]) == code[i];
        if (same)
            return index;
    }
    return 0;
}

int system_ui_language() {
    if (const char* list = non_empty_env("LANGUAGE")) {
        std::string_view entries = list;
        // Only empty entries are skipped: ":de" gives 3, but "nl:de" gives 0, since the first real
        // entry decides even when it is not listed. A value of colons alone falls through to the
        // variables below.
        while (!entries.empty()) {
            const std::size_t colon = entries.find(':');
            const std::string_view entry = entries.substr(0, colon);
            if (!entry.empty())
                return ui_language_from_locale(entry);
            if (colon == std::string_view::npos)
                break;
            entries.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = non_empty_env(name))
            return ui_language_from_locale(value);
    }
    return 0;
}

void set_ui_language(int index) {
    if (valid_language(index))
        g_language.store(index, std::memory_order_relaxed);
}

int ui_language() {
    return g_language.load(std::memory_order_relaxed);
}

bool is_rtl_language(int index) {
    return index == kArabicLanguage;
}

bool ui_is_rtl() {
    return is_rtl_language(ui_language());
}

Qt::LayoutDirection ui_layout_direction() {
    return ui_is_rtl() ? Qt::RightToLeft : Qt::LeftToRight;
}

QString ui_language_name(int index) {
    if (!valid_language(index))
        index = 0;
    return QString::fromUtf8(kLanguages[static_cast<std::size_t>(index)].native_name);
}

const char* ui_language_code(int index) {
    if (!valid_language(index))
        index = 0;
    return kLanguages[static_cast<std::size_t>(index)].help_code;
}

const char* ui_text_utf8_for(int language, int id) {
    if (id < 0 || id >= kUiTextCount)
        return "";
    if (!valid_language(language))
        language = 0;
    return dense_tables().ui[static_cast<std::size_t>(language)][static_cast<std::size_t>(id)];
}

const char* ui_text_utf8(int id) {
    return ui_text_utf8_for(ui_language(), id);
}

QString ui_text(int id) {
    return from_utf8(ui_text_utf8(id));
}

const char* ui_text_utf8_for(int language, TextId id) {
    return ui_text_utf8_for(language, text_id_number(id));
}

const char* ui_text_utf8(TextId id) {
    return ui_text_utf8(text_id_number(id));
}

QString ui_text(TextId id) {
    return ui_text(text_id_number(id));
}

const char* effect_text_utf8_for(int language, int index) {
    if (index < 0 || index >= kEffectTextCount)
        return "";
    if (!valid_language(language))
        language = 0;
    return dense_tables()
        .effects[static_cast<std::size_t>(language)][static_cast<std::size_t>(index)];
}

QString effect_text(int index) {
    return from_utf8(effect_text_utf8_for(ui_language(), index));
}

QString fill_placeholders(QString text, const QStringList& values) {
    for (const QString& value : values) {
        if (text.size() < 2)
            break;
        // The search restarts at the front each time: "{} of {}" with the values "a{}" and "b"
        // becomes "a{} of {}" and then "ab of {}".
        const qsizetype at = text.indexOf(QStringView(u"{}"));
        if (at < 0)
            break;
        text.replace(at, 2, value);
    }
    return text;
}

QString format_ui_text(int id, const QStringList& values) {
    return fill_placeholders(ui_text(id), values);
}

QString format_ui_text(TextId id, const QStringList& values) {
    return format_ui_text(text_id_number(id), values);
}

} // namespace vemo::gui
