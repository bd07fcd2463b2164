/*
 * Checks the lookup of interface texts, the choice of language and the conversions between UTF-8
 * and QString. Expected texts are taken straight from the language tables by a plain scan, so the
 * lookup is measured against the data and not against itself. Tests that switch the language use
 * the fixture, since the current language is shared by the whole process; the others pass their
 * input as arguments or environment variables.
 */
#include "shell/tests/scoped_env.h"
#include "shell/texts/text_tables.h"
#include "shell/ui_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vemo::gui {
namespace {

using testing::ScopedEnv;

// Puts the process-wide language back after a test that changes it.
class UiTextTest : public ::testing::Test {
protected:
    void TearDown() override { set_ui_language(0); }
};

// The order is the language index used by the calls under test, such as 1 for Arabic and 7 for
// Chinese. There is no range check, so callers must pass 0 to 9.
const texts::LanguageTable& table_of(int language) {
    static const texts::LanguageTable& (*const kTables[])() = {
        texts::table_en,    texts::table_ar, texts::table_fr,    texts::table_de, texts::table_es,
        texts::table_pt_br, texts::table_tr, texts::table_zh_cn, texts::table_ja, texts::table_ko};
    return kTables[language]();
}

const char* row_text(const texts::LanguageTable& table, int id) {
    for (std::size_t i = 0; i < table.row_count; ++i) {
        if (table.rows[i].id == id)
            return table.rows[i].text;
    }
    return nullptr;
}

TEST_F(UiTextTest, LookupFallsBackToEnglishWhereALanguageLacksANonEmptyEntry) {
    for (int language = 0; language < kUiLanguageCount; ++language) {
        set_ui_language(language);
        for (int id = 0; id < texts::kUiTextCount; ++id) {
            const char* own = row_text(table_of(language), id);
            const char* english = row_text(table_of(0), id);
            // An empty own text counts as missing and falls back to English; with no English row
            // either, the result is an empty string.
            const char* expected = own && *own ? own : english ? english : "";
            ASSERT_STREQ(ui_text_utf8(id), expected) << "language " << language << " id " << id;
            ASSERT_EQ(ui_text(id), QString::fromUtf8(expected));
        }
        for (int index = 0; index < texts::kEffectTextCount; ++index)
            ASSERT_EQ(effect_text(index), QString::fromUtf8(table_of(language).effects[index]));
    }
}

TEST_F(UiTextTest, UnknownIdsGiveEmptyTextsNeverNull) {
    set_ui_language(7);
    for (int id : {-1, texts::kUiTextCount, 100000}) {
        ASSERT_NE(ui_text_utf8(id), nullptr);
        EXPECT_STREQ(ui_text_utf8(id), "");
        EXPECT_TRUE(ui_text(id).isEmpty());
        EXPECT_TRUE(format_ui_text(id, {"x"}).isEmpty());
    }
    EXPECT_TRUE(effect_text(-1).isEmpty());
    EXPECT_TRUE(effect_text(76).isEmpty());
    EXPECT_STREQ(effect_text_utf8_for(3, 76), "");
    EXPECT_EQ(effect_text(46), QString::fromUtf8(table_of(7).effects[46]));
}

TEST_F(UiTextTest, LanguageChangesOnlyToAValidIndexAndArabicAloneIsRightToLeft) {
    // Holds whatever test ran before, because the fixture's TearDown sets index 0 again.
    EXPECT_EQ(ui_language(), 0);
    EXPECT_FALSE(ui_is_rtl());
    set_ui_language(1);
    EXPECT_TRUE(ui_is_rtl());
    EXPECT_EQ(ui_layout_direction(), Qt::RightToLeft);
    // Both indexes are just outside 0 to 9. They are ignored: clamping would have given 9 and then
    // 0, but Arabic stays.
    set_ui_language(10);
    set_ui_language(-1);
    EXPECT_EQ(ui_language(), 1);
    set_ui_language(9);
    EXPECT_FALSE(ui_is_rtl());
    EXPECT_EQ(ui_layout_direction(), Qt::LeftToRight);
    for (int index = -1; index <= 10; ++index)
        EXPECT_EQ(is_rtl_language(index), index == 1) << index;
}

TEST_F(UiTextTest, LanguageNamesAndCodes) {
    const char* names[] = {
        "English", "العربية",  "Français", "Deutsch", "Español", "Português (Brasil)",
        "Türkçe",  "简体中文", "日本語",   "한국어"};
    const char* codes[] = {"en", "ar", "fr", "de", "es", "pt-BR", "tr", "zh-CN", "ja", "ko"};
    for (int index = 0; index < kUiLanguageCount; ++index) {
        EXPECT_EQ(ui_language_name(index), QString::fromUtf8(names[index]));
        EXPECT_STREQ(ui_language_code(index), codes[index]);
    }
    EXPECT_EQ(ui_language_name(-1), "English");
    EXPECT_EQ(ui_language_name(10), "English");
    EXPECT_STREQ(ui_language_code(-1), "en");
}

// The part before the underscore or hyphen decides, without regard to case: DE_de gives 3 and
// zh-Hant gives 7. It has to match as a whole, so deu is not taken for German and gives 0, as does
// a language without a table, such as nl.
TEST(UiLanguageFromLocale, MapsTheLanguagePartOfALocaleName) {
    const struct {
        const char* locale;
        int expected;
    } cases[] = {
        {"ar_EG.UTF-8", 1}, {"fr_CA", 2},       {"de_AT@euro", 3}, {"es_MX.utf8", 4},
        {"pt_BR.UTF-8", 5}, {"pt_PT", 5},       {"tr_TR", 6},      {"zh_CN.UTF-8", 7},
        {"zh_TW", 7},       {"zh-Hant", 7},     {"ja_JP", 8},      {"ko", 9},
        {"DE_de", 3},       {"nl_NL.UTF-8", 0}, {"en_GB", 0},      {"C", 0},
        {"C.UTF-8", 0},     {"POSIX", 0},       {"", 0},           {"deu", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui_language_from_locale(c.locale), c.expected) << c.locale;
}

// An empty variable counts as unset, and an empty item in the LANGUAGE list is skipped, so
// :zh_TW:de gives 7. A variable that names no translated language can still end the search: LC_ALL
// set to C gives English although LANG asks for German.
TEST(SystemUiLanguage, LanguageListFirstThenLcAllLcMessagesLang) {
    const struct {
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        int expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0},     {"fr:de", "ja_JP", nullptr, "ko_KR", 2},
        {":zh_TW:de", nullptr, nullptr, nullptr, 7}, {"", "ko_KR.UTF-8", "de_DE", nullptr, 9},
        {nullptr, "", "tr_TR", "de_DE", 6},          {nullptr, nullptr, nullptr, "pt_PT.UTF-8", 5},
        {nullptr, "C", nullptr, "de_DE.UTF-8", 0},   {nullptr, nullptr, nullptr, "nl_BE", 0},
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.set("LANGUAGE", c.language)
            .set("LC_ALL", c.lc_all)
            .set("LC_MESSAGES", c.lc_messages)
            .set("LANG", c.lang);
        EXPECT_EQ(system_ui_language(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// Each value is put in by a new search from the start of the text, so braces brought in by one
// value can be filled by the next: a {} b {} becomes a [{}] b {} and then a [c] b {}. Surplus
// values are dropped and unfilled placeholders stay.
TEST(FillPlaceholders, ReplacesTheFirstPlaceholderOfTheWholeTextPerValue) {
    const struct {
        const char* text;
        QStringList values;
        const char* expected;
    } cases[] = {
        {"Frame {} of {}", {"3", "10"}, "Frame 3 of 10"},
        {"Frame {} of {}", {"3"}, "Frame 3 of {}"},
        {"{} files", {"2", "surplus"}, "2 files"},
        {"no placeholder", {"x"}, "no placeholder"},
        {"{", {"x"}, "{"},
        {"", {"x"}, ""},
        {"{}", {""}, ""},
        {"a {} b {}", {"[{}]", "c"}, "a [c] b {}"},
        {"{}{}", {"é", "日本"}, "é日本"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_placeholders(QString::fromUtf8(c.text), c.values),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(FromUtf8, InvalidBytesBecomeReplacementCharactersNotErrors) {
    const QChar r = QChar::ReplacementCharacter;
    EXPECT_TRUE(from_utf8("").isEmpty());
    EXPECT_TRUE(from_utf8(std::string_view()).isEmpty());
    EXPECT_EQ(from_utf8("a\xff"
                        "b"),
              QString("a") + r + "b");
    EXPECT_EQ(from_utf8("\xe2\x82"), QString(r));    // cut-off sequence: one character
    EXPECT_EQ(from_utf8("\xc0\xaf"), QString(2, r)); // overlong form
    // Looks at the last character alone, leaving open how many replacement characters the three
    // bytes become.
    EXPECT_EQ(from_utf8("\xed\xa0\x80"
                        "x")
                  .back(),
              QChar('x')); // encoded surrogate
    EXPECT_FALSE(from_utf8("\xed\xa0\x80").contains(QChar(0xD800)));
    EXPECT_EQ(from_utf8("\xf0\x9f\x8e\xac"), QString::fromUcs4(U"\U0001F3AC"));
    // The explicit length carries the zero byte through; a plain literal would end at it.
    EXPECT_EQ(from_utf8(std::string_view("a\0b", 3)).size(), 3);
    EXPECT_EQ(from_utf8("\xef\xbb\xbfx").size(), 2); // a byte-order mark stays a character
    EXPECT_EQ(from_utf8("العربية 日本語"), QString::fromUtf8("العربية 日本語"));
}

TEST(ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(to_utf8(QString()), "");
    // 0xD83C and 0xDFAC are the two halves of U+1F3AC. Alone, either one has no UTF-8 form and
    // becomes EF BF BD, the encoding of U+FFFD; the intact pair in the mixed text below survives
    // the round trip.
    const char16_t lone_high[] = {u'a', 0xD83C, u'b', 0};
    EXPECT_EQ(to_utf8(QStringView(lone_high)), "a\xef\xbf\xbd"
                                               "b");
    const char16_t lone_low_at_end[] = {u'a', 0xDFAC, 0};
    EXPECT_EQ(to_utf8(QStringView(lone_low_at_end)), "a\xef\xbf\xbd");
    const char16_t high_at_end[] = {0xD83C, 0};
    EXPECT_EQ(to_utf8(QStringView(high_at_end)), "\xef\xbf\xbd");
    const std::string mixed = "Türkçe العربية 한국어 \xf0\x9f\x8e\xac";
    EXPECT_EQ(to_utf8(from_utf8(mixed)), mixed);
}

} // namespace
} // namespace vemo::gui
