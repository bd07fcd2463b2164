/*
 * Checks which labels survive a conversion and what the log says about streams that were not
 * written. A fixture with several tracks goes through transcode_video or transcode_audio, ffprobe
 * reads the languages and default flags of the result, and the captured log is searched for the
 * "left out" line. The last test skips conversion and calls left_out_summary directly on an opened
 * file. The log capture has to exist before the task runs, since the line is written during the
 * task.
 */
#include "engine/ff/stream_labels.h"

#include "engine/ff/io.h"
#include "engine/ops/audio_task.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/logger.h"
#include "testing/fixtures.h"
#include "testing/log_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe;
using testing::ffprobe_value;
using testing::LogLines;

// A downloaded film's shape: English video and audio (the default), a French second audio track,
// an English subtitle track, two chapters and a font attachment.
fs::path multi_track_mkv() {
    // Both text inputs live in the run folder and are written together, so the chapters file alone
    // tells whether they are already there.
    const fs::path chapters = testing::run_folder() / "labels_chapters.txt";
    const fs::path cues = testing::run_folder() / "labels_en.srt";
    if (!fs::exists(chapters)) {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before ffmpeg reads it. With a time base of 1/1000, each chapter lasts one
        // second, and the two fill the clip of two seconds.
        std::ofstream(chapters) << ";FFMETADATA1\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n";
        std::ofstream(cues) << "1\n00:00:00,200 --> 00:00:01,000\nHello\n\n";
    }
    // Inputs are numbered in the order of -i: 0 picture, 1 and 2 the tones, 3 subtitles, 4
    // chapters. The explicit maps are needed because ffmpeg by default takes just one stream of
    // each kind, which would drop the second tone. Their order also makes the 440 Hz tone a:0
    // (eng, default) and the 880 Hz tone a:1 (fre), so reordering them would swap the labels
    // below. Input 4 is not mapped as a stream and gives only its chapters. The font is read from
    // a fixed path, which must exist on the machine.
    return ffmpeg_fixture("labels_multi.mkv", {"-f",
                                               "lavfi",
                                               "-i",
                                               "testsrc=size=160x120:rate=25:duration=2",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "sine=f=440:duration=2",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "sine=f=880:duration=2",
                                               "-i",
                                               cues.string(),
                                               "-i",
                                               chapters.string(),
                                               "-map",
                                               "0",
                                               "-map",
                                               "1",
                                               "-map",
                                               "2",
                                               "-map",
                                               "3",
                                               "-map_chapters",
                                               "4",
                                               "-c:v",
                                               "libx264",
                                               "-preset",
                                               "ultrafast",
                                               "-c:a",
                                               "libopus",
                                               "-c:s",
                                               "srt",
                                               "-metadata:s:v:0",
                                               "language=eng",
                                               "-metadata:s:a:0",
                                               "language=eng",
                                               "-metadata:s:a:1",
                                               "language=fre",
                                               "-metadata:s:s:0",
                                               "language=eng",
                                               "-disposition:a:0",
                                               "default",
                                               "-disposition:a:1",
                                               "0",
                                               "-attach",
                                               "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                               "-metadata:s:t",
                                               "mimetype=application/x-truetype-font"});
}

// What mediainfo, a second reader, says of the audio tracks: "language|default" per track; empty
// when it is not installed.
std::string mediainfo_audio(const fs::path& file) {
    std::string out;
    // The doubled backslash passes a backslash and an n to mediainfo as part of the template, not
    // a real line break. A nonzero result, as when the program is missing, gives an empty string,
    // which the caller takes as a reason to skip its check.
    if (testing::run_program({"mediainfo", "--Inform=Audio;%Language%|%Default%\\n", file.string()},
                             &out) != 0)
        return {};
    // Only the breaks at the end go, so a single track compares as plain "en|Yes" while several
    // tracks would still stand on separate lines.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(StreamLabels, ConversionKeepsLanguagesAndDefaultsAndSaysWhatItLeftOut) {
    const fs::path input = multi_track_mkv();
    ASSERT_FALSE(input.empty());
    const fs::path folder = testing::scratch_folder("labels");
    const struct {
        const char* name;
        VideoCodec video;
        AudioCodec audio;
    } cases[] = {
        {"copied.mkv", VideoCodec::copy, AudioCodec::copy},
        {"encoded.mp4", VideoCodec::h264, AudioCodec::aac},
    };
    // The same input runs once as a plain copy into Matroska and once re-encoded into MP4, so the
    // labels are checked both with and without encoders. The log capture is made anew in each
    // round, which ties the line found below to the current case.
    for (const auto& c : cases) {
        LogLines log;
        const fs::path out = folder / c.name;
        VideoJobSettings settings;
        settings.video_codec = c.video;
        settings.audio_codec = c.audio;
        settings.preset = 0;
        ProgressTracker tracker;
        // The entry is added inside the argument list, so its index exists before the conversion
        // starts. Its total is 0.
        ASSERT_NO_THROW(transcode_video(input, out, settings, &tracker, tracker.add("t", 0)))
            << c.name;

        // Which streams a conversion writes stays as it is: the best video and audio.
        EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video\naudio") << c.name;
        // One line per stream, video first and then audio. A French track chosen by mistake would
        // read "fre" on the second line.
        EXPECT_EQ(ffprobe_value(out, "stream_tags=language"), "eng\neng") << c.name;
        EXPECT_EQ(ffprobe_value(out, "stream_disposition=default", "a"), "1") << c.name;
        // An optional second opinion: mediainfo gives the language as "en" where ffprobe gives the
        // stored tag "eng".
        if (const std::string seen = mediainfo_audio(out); !seen.empty()) {
            EXPECT_EQ(seen, "en|Yes") << c.name;
        }
        const std::string line = log.containing("left out");
        // The source holds 1 video, 2 audio and 1 subtitle track, 2 chapters and 1 attachment.
        // Taking away the written video and English audio leaves exactly these counts. The whole
        // line is compared, so the order of the kinds, the plural in "2 chapters" and the
        // languages in brackets are all fixed by this test.
        EXPECT_EQ(line, "video: '" + input.string() +
                            "': left out 1 audio track (fre), 1 subtitle track (eng), 2 chapters, "
                            "1 attachment (the task writes only the best video and audio track)")
            << c.name;
    }
}

TEST(StreamLabels, AudioTaskKeepsTheLanguageAndNamesOnlyTheSoundItLeftOut) {
    LogLines log;
    const fs::path input = multi_track_mkv();
    const fs::path out = testing::scratch_folder("labels") / "sound.m4a";
    ProgressTracker tracker;
    transcode_audio(input, out, AudioJobSettings{}, &tracker, tracker.add("t", 0));
    // The tag tells which track was picked: "eng" is the default 440 Hz one, "fre" would be the
    // other.
    EXPECT_EQ(ffprobe_value(out, "stream_tags=language", "a"), "eng");
    EXPECT_EQ(ffprobe_value(out, "stream_disposition=default", "a"), "1");
    // The picture, subtitles and font have no place in a sound file and go unmentioned.
    EXPECT_EQ(log.containing("left out"),
              "audio: '" + input.string() +
                  "': left out 1 audio track (fre), 2 chapters (the task writes only the best "
                  "audio track)");
}

TEST(StreamLabels, NothingLeftOutSaysNothing) {
    LogLines log;
    const fs::path out = testing::scratch_folder("labels") / "plain.mkv";
    VideoJobSettings settings;
    settings.video_codec = VideoCodec::copy;
    settings.audio_codec = AudioCodec::copy;
    ProgressTracker tracker;
    // A copy of the plain clip must leave no such line at all: an empty result means that nothing
    // was found, so a message listing zero streams would fail here.
    transcode_video(testing::clip_mkv(), out, settings, &tracker, tracker.add("t", 0));
    EXPECT_EQ(log.containing("left out"), "");
}

TEST(StreamLabels, CoverPicturesAndUntaggedTracksAreCounted) {
    // The maps put the two tones first and the picture last, and attached_pic marks the picture as
    // a cover instead of a video track. No language is set, unlike in the film fixture.
    const fs::path song = ffmpeg_fixture("labels_cover.m4a", {"-f",
                                                              "lavfi",
                                                              "-i",
                                                              "sine=duration=1",
                                                              "-f",
                                                              "lavfi",
                                                              "-i",
                                                              "sine=f=880:duration=1",
                                                              "-i",
                                                              testing::image_png().string(),
                                                              "-map",
                                                              "0",
                                                              "-map",
                                                              "1",
                                                              "-map",
                                                              "2",
                                                              "-c:a",
                                                              "aac",
                                                              "-c:v",
                                                              "copy",
                                                              "-disposition:v:0",
                                                              "attached_pic"});
    // The stream pointer placed in the array below belongs to this context, so the input has to
    // stay open while the summaries are made.
    InputFormatPtr input = open_input(song);
    // Naming stream 0, the first tone, as written leaves the cover and the second tone. The audio
    // count has no language in brackets because the track carries no tag.
    const WrittenStream written[] = {{0, input->streams[0]}};
    EXPECT_EQ(left_out_summary(input.get(), written), "1 cover picture, 1 audio track");
    // A null stream matches nothing in the input, so both tones are now counted, and the wording
    // changes to the plural "2 audio tracks".
    const WrittenStream none[] = {{0, nullptr}};
    EXPECT_EQ(left_out_summary(input.get(), none), "1 cover picture, 2 audio tracks");
}

} // namespace
} // namespace vemo::ff
