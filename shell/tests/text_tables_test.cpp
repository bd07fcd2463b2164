// Guards over the compiled-in text tables of all ten languages: they hold whatever the
// translators deliver, so these checks keep a translation from breaking a window.
#include "shell/text_id.h"
#include "shell/texts/text_tables.h"
#include "shell/ui_text.h"

#include "engine/runtime/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::gui {
namespace {

struct Language {
    const char* code;
    const char* english_name;
    const texts::LanguageTable& (*table)();
};

const Language kLanguages[] = {
    {"en", "english", texts::table_en},  {"ar", "arabic", texts::table_ar},
    {"fr", "french", texts::table_fr},   {"de", "german", texts::table_de},
    {"es", "spanish", texts::table_es},  {"pt-br", "portuguese", texts::table_pt_br},
    {"tr", "turkish", texts::table_tr},  {"zh-cn", "chinese", texts::table_zh_cn},
    {"ja", "japanese", texts::table_ja}, {"ko", "korean", texts::table_ko},
};

const char* english_text(int id) {
    return ui_text_utf8_for(0, id);
}

std::size_t placeholder_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos;
         at = text.find("{}", at + 2))
        ++count;
    return count;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decode_utf8(text, i);
        if (!c.valid)
            return false;
        i += c.length;
    }
    return true;
}

// Every translated row of every language other than English, with the English it translates.
struct Translation {
    const Language* language;
    std::string where;
    std::string_view text;
    std::string_view english;
};

std::vector<Translation> translations() {
    std::vector<Translation> all;
    for (std::size_t l = 1; l < std::size(kLanguages); ++l) {
        const texts::LanguageTable& table = kLanguages[l].table();
        for (std::size_t i = 0; i < table.row_count; ++i) {
            const texts::TextRow& row = table.rows[i];
            if (row.text == nullptr || row.text[0] == '\0' || row.id < 0 ||
                row.id >= texts::kUiTextCount)
                continue;
            all.push_back(
                {&kLanguages[l], "text " + std::to_string(row.id), row.text, english_text(row.id)});
        }
        for (int i = 0; i < texts::kEffectTextCount && table.effects; ++i)
            all.push_back({&kLanguages[l], "montage text " + std::to_string(i), table.effects[i],
                           texts::table_en().effects[i]});
    }
    return all;
}

TEST(TextTables, RowsAreSortedInRangeAndValidUtf8MontageTextsCompleteInAllLanguages) {
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.code);
        const texts::LanguageTable& table = language.table();
        ASSERT_TRUE(table.rows != nullptr || table.row_count == 0);
        for (std::size_t i = 0; i < table.row_count; ++i) {
            const texts::TextRow& row = table.rows[i];
            EXPECT_GE(row.id, 0);
            EXPECT_LT(row.id, texts::kUiTextCount);
            if (i > 0) {
                EXPECT_LT(table.rows[i - 1].id, row.id) << "rows out of order or repeated";
            }
            ASSERT_NE(row.text, nullptr) << "text " << row.id;
            EXPECT_TRUE(valid_utf8(row.text)) << "text " << row.id;
        }
        ASSERT_NE(table.effects, nullptr);
        for (int i = 0; i < texts::kEffectTextCount; ++i) {
            ASSERT_NE(table.effects[i], nullptr) << "montage text " << i;
            EXPECT_STRNE(table.effects[i], "") << "montage text " << i;
            EXPECT_TRUE(valid_utf8(table.effects[i])) << "montage text " << i;
        }
    }

    // The names of shell/text_id.h are the English rows exactly: a row without a name could only
    // be shown by number, a name without a row shows nothing, and two names on one id would let
    // one text be changed under the other's call sites.
    std::vector<int> named;
    for (const TextId id : kAllTextIds) {
        if (!named.empty()) {
            EXPECT_LT(named.back(), text_id_number(id)) << "names out of id order or sharing an id";
        }
        named.push_back(text_id_number(id));
        EXPECT_STRNE(english_text(text_id_number(id)), "") << "text " << text_id_number(id);
    }
    std::vector<int> english_rows;
    for (std::size_t i = 0; i < texts::table_en().row_count; ++i)
        english_rows.push_back(texts::table_en().rows[i].id);
    EXPECT_EQ(named, english_rows) << "a row without a name or a name without a row";
}

TEST(TextTables, TranslationsKeepEveryPlaceholder) {
    for (const Translation& t : translations())
        EXPECT_EQ(placeholder_count(t.text), placeholder_count(t.english))
            << t.language->code << " " << t.where << ": \"" << t.text << "\"";
}

// The file dialogs split these texts at "|" into label, patterns, label, patterns ...: the labels
// are translated, the patterns must stay as they are.
TEST(TextTables, FileFilterPatternsStayByteForByte) {
    const auto split = [](std::string_view text) {
        std::vector<std::string_view> parts;
        for (;;) {
            const std::size_t bar = text.find('|');
            parts.push_back(text.substr(0, bar));
            if (bar == std::string_view::npos)
                return parts;
            text.remove_prefix(bar + 1);
        }
    };
    for (int id : {60, 121}) {
        const std::vector<std::string_view> english = split(english_text(id));
        for (int language = 1; language < kUiLanguageCount; ++language) {
            const std::vector<std::string_view> own = split(ui_text_utf8_for(language, id));
            ASSERT_EQ(own.size(), english.size()) << "language " << language << " text " << id;
            for (std::size_t i = 1; i < own.size(); i += 2)
                EXPECT_EQ(own[i], english[i]) << "language " << language << " text " << id;
        }
    }
}

// A marker left where a translation belongs: "TODO", or the English with only a tag around it
// ("[de] Cancel", "Cancel (FR)", "ja: Cancel").
bool tagged_placeholder(const Translation& t) {
    if (std::string_view(t.text).find("TODO") != std::string_view::npos ||
        std::string_view(t.text).find("FIXME") != std::string_view::npos)
        return true;
    if (t.english.empty() || t.text == t.english)
        return false;
    const std::size_t at = t.text.find(t.english);
    if (at == std::string_view::npos)
        return false;
    std::string rest;
    for (char c :
         std::string(t.text.substr(0, at)) + std::string(t.text.substr(at + t.english.size()))) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            rest.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    std::string code;
    for (const char* c = t.language->code; *c; ++c)
        if (*c != '-')
            code.push_back(*c);
    const std::string short_code = std::string(t.language->code).substr(0, 2);
    return rest == code || rest == short_code || rest == t.language->english_name ||
           rest == "untranslated" || rest == "translate" || rest == "todo";
}

TEST(TextTables, NoTranslationIsATaggedPlaceholder) {
    for (const Translation& t : translations())
        EXPECT_FALSE(tagged_placeholder(t))
            << t.language->code << " " << t.where << ": \"" << t.text << "\"";
}

} // namespace
} // namespace vemo::gui
