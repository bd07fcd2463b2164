// Localised interface texts: the ten interface languages, the process-wide current language, the
// lookup of a text by its name (or, where ids are data, by number) with the English fall-back, the
// montage texts and "{}" filling.
// Lookups read constant tables and are safe from any thread; the current language is changed on
// the user-interface thread only (other threads read the old or the new value, never a mix).
#pragma once

#include "shell/text_id.h"
#include "shell/utf8_text.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <string_view>

namespace vemo::gui {

// English, Arabic, French, German, Spanish, Portuguese (Brazil), Turkish, Chinese (Simplified),
// Japanese, Korean: settings.ini stores the index and the language menu lists them in this order.
inline constexpr int kUiLanguageCount = 10;
inline constexpr int kArabicLanguage = 1;

// The index for a POSIX locale name such as "pt_PT.UTF-8" or "zh_TW": its language part decides
// (any Chinese is 7, any Portuguese 5); "C", "POSIX", empty and every unlisted language give 0.
int ui_language_from_locale(std::string_view locale_name);

// The user's language: the first entry of $LANGUAGE, else $LC_ALL, $LC_MESSAGES, $LANG (the
// first that is set and not empty), through ui_language_from_locale; 0 when none is set.
int system_ui_language();

// Sets the current language when 0 <= index <= 9; any other value is ignored.
void set_ui_language(int index);
int ui_language(); // 0 at start

bool is_rtl_language(int index); // true for Arabic only
bool ui_is_rtl();                // is_rtl_language(ui_language())
// The layout direction windows built now take (for QGuiApplication::setLayoutDirection).
Qt::LayoutDirection ui_layout_direction();

// The language's own name ("Deutsch"); "English" for an index outside 0..9.
QString ui_language_name(int index);
// The code that names the language's help page ("en", "pt-BR", "zh-CN" ...); "en" outside 0..9.
const char* ui_language_code(int index);

// The text of id in the current language; English where the language lacks a non-empty entry;
// "" for an id without any text. Never null; the text lives for the whole process.
const char* ui_text_utf8(TextId id);
// The same for a given language (one outside 0..9 reads as English).
const char* ui_text_utf8_for(int language, TextId id);
QString ui_text(TextId id);
// The same lookups for an id held as a number (read from a table, a setting or a tool's command
// line); a number without a text gives "".
const char* ui_text_utf8(int id);
const char* ui_text_utf8_for(int language, int id);
QString ui_text(int id);

// The montage text of index 0..75 in the current language; empty outside 0..75.
QString effect_text(int index);
const char* effect_text_utf8_for(int language, int index); // "" outside 0..75

// Replaces the first "{}" of the whole text by each value in turn: surplus values are dropped,
// surplus placeholders stay, and a value that itself holds "{}" receives the next value.
QString fill_placeholders(QString text, const QStringList& values);
QString format_ui_text(TextId id, const QStringList& values);
QString format_ui_text(int id, const QStringList& values);

} // namespace vemo::gui
