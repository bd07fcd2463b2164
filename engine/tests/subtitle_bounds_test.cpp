/*
 * Feeds generated subtitle texts to check_burn_subtitle_bounds and checks which ones it accepts
 * and how it words a refusal. Small builders make SRT cues, ASS events, nested override tags and
 * UTF-16 bytes. A case table joins them, and each entry is written to a scratch file, checked, and
 * compared with the expected piece of the message. A second test covers the size limit of the
 * whole file and a path that does not exist.
 */
#include "engine/ops/subtitle_bounds.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::scratch_folder;
using testing::write_file;

const std::string kAssHead = "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                             "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                             "Effect, Text\n";

std::string dialogue(const std::string& text) {
    return "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,," + text + "\n";
}

std::string srt_cue(int number, const std::string& text) {
    return std::to_string(number) + "\n00:00:00,000 --> 00:00:01,000\n" + text + "\n\n";
}

// Puts depth nested \t( calls around one \b1 tag in a single override block: depth 2 gives
// {\t(\t(\b1))}x.
std::string nested_transform(int depth) {
    std::string text = "{";
    for (int i = 0; i < depth; ++i)
        text += "\\t(";
    text += "\\b1";
    for (int i = 0; i < depth; ++i)
        text += ")";
    return text + "}x";
}

// Writes the FF FE byte order mark, then a zero high byte after each character, which is correct
// for ASCII input only.
std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(BurnSubtitleBounds, RefusesLongCuesAndDeepOverridesOnly) {
    // A cue's block holds its number and timing lines too.
    const std::string line_of_bound(kMaxBurnCueBytes - 64, 'a');
    std::string many_cues;
    std::string many_events = kAssHead;
    // An event here is 151 bytes, so 2000 of them make 302000 bytes without a blank line. The text
    // is far over the cue bound as a whole, yet must pass because each event is measured alone.
    for (int i = 1; i <= 2000; ++i) {
        many_cues += srt_cue(i, std::string(100, 'b'));
        many_events += dialogue(std::string(100, 'b'));
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal; // empty: accepted
    };
    const Case cases[] = {
        {"plain srt", srt_cue(1, "Hello") + srt_cue(2, "{\\an8}<i>World</i>"), ""},
        {"many small cues", many_cues, ""},
        {"many small events, no blank lines", many_events, ""},
        {"cue at the bound", srt_cue(1, line_of_bound), ""},
        {"one long line", srt_cue(1, "x") + srt_cue(2, line_of_bound + std::string(64, 'a')),
         "has a cue of more than 65536 bytes at line 5"},
        {"long cue of short lines",
         srt_cue(1, std::string(40000, 'c') + "\n" + std::string(40000, 'c')),
         "has a cue of more than 65536 bytes at line 1"},
        {"long event", kAssHead + dialogue(line_of_bound + std::string(64, 'a')),
         "has a cue of more than 65536 bytes at line 6"},
        {"override at the bound", kAssHead + dialogue(nested_transform(kMaxBurnOverrideDepth)), ""},
        {"deep override", kAssHead + dialogue(nested_transform(kMaxBurnOverrideDepth + 1)),
         "nests override tags more than 16 deep at line 6"},
        {"brackets outside blocks", srt_cue(1, std::string(100, '(') + "x"), ""},
        {"utf-16 event", utf16le(kAssHead + dialogue(nested_transform(40))), "deep at line 6"},
        {"utf-16 plain", utf16le(kAssHead + dialogue("Hello")), ""},
    };
    const fs::path dir = scratch_folder("burn-bounds");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ASS and UTF-16 cases go into the same .srt name, so the verdict has to come from the
        // bytes.
        const fs::path file = write_file(dir / "subs.srt", c.bytes);
        if (std::string(c.refusal).empty()) {
            EXPECT_NO_THROW(check_burn_subtitle_bounds(file));
            continue;
        }
        try {
            check_burn_subtitle_bounds(file);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("the subtitle file '" + file.string() + "' ", 0), 0u)
                << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }
}

TEST(BurnSubtitleBounds, RefusesAHugeFileBeforeReadingIt) {
    const fs::path file = scratch_folder("burn-bounds-size") / "huge.srt";
    write_file(file, "");
    // Growing an empty file to one byte over the limit avoids building that much text in memory.
    fs::resize_file(file, kMaxBurnSubtitleBytes + 1);
    EXPECT_THROW(check_burn_subtitle_bounds(file), std::runtime_error);
    EXPECT_NO_THROW(check_burn_subtitle_bounds(file.parent_path() / "missing.srt"));
}

} // namespace
} // namespace vemo::ff
