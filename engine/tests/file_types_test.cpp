/*
 * Checks how a file's name alone decides its media class and which batch tasks take it. No file is
 * created here: the names are plain strings, including odd ones such as hidden files, trailing
 * dots and bytes that are not UTF-8. The first two tests cover the media classes and the
 * lowercased extension; the rest cover the task filter, which does not follow those classes
 * exactly.
 */
#include "engine/batch/file_types.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo {
namespace {

TEST(FileTypes, ExtensionTables) {
    const struct {
        const char* name;
        // Every row states all four answers, so a name that lands in two classes fails just like
        // one that lands in none. Spellings are matched exactly: .mpg is a video while .mpeg
        // belongs to no class.
        bool video, audio, image, subtitle;
    } cases[] = {
        {"clip.mp4", true, false, false, false},
        {"CLIP.MP4", true, false, false, false},
        {"/some/dir.mkv/Movie.M2Ts", true, false, false, false},
        {"a.mpg", true, false, false, false},
        {"a.mpeg", false, false, false, false},
        {"song.mp3", false, true, false, false},
        {"Song.FLAC", false, true, false, false},
        {"tracks.mka", false, true, false, false},
        {"picture.PNG", false, false, true, false},
        {"photo.jpeg", false, false, true, false},
        {"scan.tiff", false, false, true, false},
        {"subs.srt", false, false, false, true},
        {"subs.SUB", false, false, false, true},
        {"subs.sup", false, false, false, true},
        {"notes.txt", false, false, false, false},
        {"README", false, false, false, false},
        {"folder/", false, false, false, false},
        {".mp4", false, false, false, false}, // a hidden file named ".mp4" has no extension
        {"clip.mp4.part", false, false, false, false},
        {"clip.", false, false, false, false},
        {"clip.\xC3\xA4vi", false, false, false, false},           // non-ASCII letter
        {"clip.\xEF\xBC\xAD\x50\x34", false, false, false, false}, // full-width M
        {"clip\xff.mp4", true, false, false, false},               // name bytes need not be UTF-8
        {"clip.mp4\xff", false, false, false, false},
    };
    for (const auto& c : cases) {
        // Adds the file name to any failure below; without it the four expectations would read the
        // same for every row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_video_file(c.name), c.video);
        EXPECT_EQ(is_audio_file(c.name), c.audio);
        EXPECT_EQ(is_image_file(c.name), c.image);
        EXPECT_EQ(is_subtitle_file(c.name), c.subtitle);
    }
}

TEST(FileTypes, LowercaseExtension) {
    EXPECT_EQ(lowercase_extension("A/B/CLIP.MP4"), ".mp4");
    // Only the last suffix is returned, with its dot: archive.tar.GZ gives .gz, not .tar.gz.
    EXPECT_EQ(lowercase_extension("archive.tar.GZ"), ".gz");
    EXPECT_EQ(lowercase_extension("README"), "");
    EXPECT_EQ(lowercase_extension(".bashrc"), "");
    EXPECT_EQ(lowercase_extension("x.\xC3\x84Z"), ".\xC3\x84z"); // only ASCII letters change
}

TEST(FileTypes, InputsOfEveryTask) {
    // For each task: whether clip.MP4, song.mp3, picture.png, subs.sub, subs.SRT, notes.txt and
    // NOEXT are inputs.
    const char* files[] = {"clip.MP4", "song.mp3",  "picture.png", "subs.sub",
                           "subs.SRT", "notes.txt", "NOEXT"};
    const struct {
        TaskKind task;
        // Positions follow the files array above, so both must be reordered together. For frames,
        // flags 0 and 2 are set, which means clip.MP4 and picture.png. A row with too few flags
        // still compiles, and the missing ones count as false.
        bool accepts[7];
    } cases[] = {
        {TaskKind::transcode, {true, false, false, false, false, false, false}},
        {TaskKind::compress, {true, false, false, false, false, false, false}},
        {TaskKind::trim, {true, false, false, false, false, false, false}},
        {TaskKind::resize, {true, false, false, false, false, false, false}},
        {TaskKind::merge, {true, false, false, false, false, false, false}},
        {TaskKind::rotate, {true, false, false, false, false, false, false}},
        {TaskKind::audio_extract, {true, true, false, false, false, false, false}},
        {TaskKind::audio_transcode, {true, true, false, false, false, false, false}},
        {TaskKind::audio_volume, {true, true, false, false, false, false, false}},
        {TaskKind::audio_trim, {true, true, false, false, false, false, false}},
        {TaskKind::audio_merge, {true, true, false, false, false, false, false}},
        {TaskKind::image_convert, {false, false, true, false, false, false, false}},
        {TaskKind::image_compress, {false, false, true, false, false, false, false}},
        {TaskKind::image_resize, {false, false, true, false, false, false, false}},
        {TaskKind::frames, {true, false, true, false, false, false, false}},
        {TaskKind::subtitle_extract, {true, false, false, true, true, false, false}},
        {TaskKind::subtitle_burn, {true, false, false, false, false, false, false}},
        {TaskKind::subtitle_sync, {false, false, false, false, true, false, false}},
        {TaskKind::metadata_strip, {true, true, false, false, false, false, false}},
    };
    // Stops the build when a task is added without a row here. It compares only the counts, so a
    // task listed twice in place of another would still pass.
    static_assert(std::size(cases) == task_count);
    for (const auto& c : cases) {
        for (std::size_t f = 0; f < std::size(files); ++f) {
            EXPECT_EQ(is_input_for_task(files[f], c.task), c.accepts[f])
                << task_word(static_cast<int>(c.task)) << " with " << files[f];
        }
    }
}

// Sync is narrower than the subtitle class: .sub and .sup count as subtitles in the extension
// table yet are refused here.
TEST(FileTypes, SubtitleSyncTakesOnlyTextSubtitles) {
    for (const char* name : {"a.srt", "a.ASS", "a.ssa", "a.vtt"})
        EXPECT_TRUE(is_input_for_task(name, TaskKind::subtitle_sync)) << name;
    for (const char* name : {"a.sub", "a.sup", "a.mkv"})
        EXPECT_FALSE(is_input_for_task(name, TaskKind::subtitle_sync)) << name;
}

TEST(FileTypes, UnknownTasksAcceptNothing) {
    // 19 equals the row count of the task table, and so task_count; -1 lies below the range. The
    // name is one that real tasks accept, so the refusal has to come from the task value.
    for (int task : {19, 42, -1})
        EXPECT_FALSE(is_input_for_task("clip.mp4", static_cast<TaskKind>(task))) << task;
}

} // namespace
} // namespace vemo
