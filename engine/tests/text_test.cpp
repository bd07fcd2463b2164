#include "engine/runtime/text.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace vemo {
namespace {

const std::string replacement = "\xEF\xBF\xBD";

TEST(TextConversion, ValidTextRoundTrips) {
    const struct {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"plain ascii", u"plain ascii"},
        {"\x7F", u"\x7F"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xED\x9F\xBF", u"\uD7FF"}, // last code point before the surrogates
        {"\xEE\x80\x80", u"\uE000"}, // first after them
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF0\x9F\x8E\xAC clip", u"\U0001F3AC clip"}, // a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {std::string("nul\0inside", 10), std::u16string(u"nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8_to_wide(c.utf8), c.wide);
        EXPECT_EQ(wide_to_utf8(c.wide), c.utf8);
    }
    EXPECT_EQ(utf8_to_wide("\xF0\x9F\x8E\xAC").size(), 2u);
}

TEST(TextConversion, InvalidUtf8Throws) {
    const char* cases[] = {
        "\x80",                     // lone continuation byte
        "ab\xBF",                   // continuation byte after ASCII
        "\xC3",                     // truncated two-byte sequence
        "\xE2\x82",                 // truncated three-byte sequence
        "\xC0\xAF",                 // overlong '/'
        "\xC1\xBF",                 // overlong
        "\xE0\x80\xAF",             // overlong three-byte
        "\xF0\x80\x80\xAF",         // overlong four-byte
        "\xED\xA0\x80",             // encoded high surrogate U+D800
        "\xED\xBF\xBF",             // encoded low surrogate U+DFFF
        "\xED\xA0\xBD\xED\xB2\xA9", // CESU-8 pair
        "\xF4\x90\x80\x80",         // above U+10FFFF
        "\xF5\x80\x80\x80",         // lead byte never used
        "\xFF",                     // invalid byte
        "ok\xC3(",                  // lead byte followed by ASCII
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        try {
            utf8_to_wide(c);
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::illegal_byte_sequence);
        }
    }
}

TEST(TextConversion, UnpairedSurrogatesThrow) {
    const std::u16string cases[] = {
        std::u16string(1, char16_t(0xD800)),
        std::u16string(1, char16_t(0xDC00)),
        u"a" + std::u16string(1, char16_t(0xDBFF)) + u"b",
        std::u16string{char16_t(0xDC00), char16_t(0xD800)}, // reversed pair
        std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(wide_to_utf8(c), std::system_error);
    }
}

TEST(DisplayText, ValidTextIsUnchanged) {
    EXPECT_EQ(display_text(""), "");
    EXPECT_EQ(display_text("caf\xC3\xA9 \xF0\x9F\x8E\xAC"), "caf\xC3\xA9 \xF0\x9F\x8E\xAC");
}

// One replacement character for each maximal invalid piece, as Unicode recommends, so a name
// shows as many marks as a reader would expect and the valid rest stays readable.
TEST(DisplayText, InvalidPiecesBecomeReplacementCharacters) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"clip\xff.mp4", "clip" + replacement + ".mp4"},
        {"\x80\x80", replacement + replacement},
        {"\xE2\x82"
         "x",
         replacement + "x"},                                       // truncated sequence: one mark
        {"\xED\xA0\x80", replacement + replacement + replacement}, // encoded surrogate
        {"\xC0\xAF", replacement + replacement},
        {"\xF0\x9F\x8E", replacement}, // truncated at the end
        {"a\xF0\x9F\x8E\xACz\xC3", "a\xF0\x9F\x8E\xACz" + replacement},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_text(c.bytes), c.shown) << c.bytes;
}

TEST(DisplayText, PathsOfAnyBytes) {
    const std::filesystem::path path = std::string("/media/\xC3\xA9t\xE9/clip.mp4");
    EXPECT_EQ(display_path(path), "/media/\xC3\xA9t" + replacement + "/clip.mp4");
    EXPECT_EQ(display_path("/plain/name.mkv"), "/plain/name.mkv");
}

} // namespace
} // namespace vemo
