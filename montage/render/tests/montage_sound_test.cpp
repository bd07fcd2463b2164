/*
 * Checks the sound part of a montage: tempo chains, clip sound, music with ducking, audio clips
 * and the sound of video overlays. Text tests look for exact filter fragments and need no media.
 * Output tests build a graph from generated files, run it with pull_montage and measure the
 * samples, either to find where a tone starts or to compare the strength of one frequency. The
 * fixtures use a different pitch for clip sound and for music so that the two can be told apart in
 * the mix.
 */
#include "montage/render/montage_sound.h"
#include "montage/render/tests/montage_output.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Has no audio stream at all, rather than a silent one.
fs::path silent_clip() {
    return testing::ffmpeg_fixture("snd_silent.mp4",
                                   {"-f", "lavfi", "-i", "color=c=gray:s=160x90:r=25:d=3", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// A tone whose first sample is not zero, so where it starts can be read to the sample.
fs::path tone(const std::string& name, int hz, double seconds) {
    // At t = 0 this is 0.5 * sin(1), about 0.42. The expression is used twice, split by a bar, to
    // make two equal channels.
    const std::string wave = "0.5*sin(2*PI*" + std::to_string(hz) + "*t+1)";
    return testing::ffmpeg_fixture(
        name, {"-f", "lavfi", "-i",
               "aevalsrc=" + wave + "|" + wave + ":s=48000:d=" + std::to_string(seconds), "-c:a",
               "pcm_s16le"});
}

fs::path clip_with_tone() {
    return testing::ffmpeg_fixture("snd_clip_tone.mp4",
                                   {"-f", "lavfi", "-i", "color=c=gray:s=160x90:r=25:d=3", "-f",
                                    "lavfi", "-i", "sine=f=440:r=48000:d=3", "-c:v", "libx264",
                                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                    "-b:a", "128k", "-shortest"});
}

MontageProject project_of(const fs::path& clip) {
    MontageProject project;
    project.width = 160;
    project.height = 90;
    project.fps = 25;
    // Project fades are off, so a test sees only the fades it sets, and the first samples of a
    // tone keep their level.
    project.audio.fade_in = project.audio.fade_out = 0;
    Clip c;
    c.source = clip;
    project.clips.push_back(c);
    return project;
}

AudioClip audio_clip(const fs::path& source, double start, double seconds) {
    AudioClip x;
    x.source = source;
    x.start = start;
    x.source_duration = seconds;
    return x;
}

std::string sound_text(const MontageProject& project,
                       const std::vector<TimelineClipSource>& sources,
                       const std::vector<AudioClip>& audio, double duration,
                       bool* has_audio = nullptr) {
    std::ostringstream out;
    // Needs at least one source, as the joins are sized with size() - 1; they all get an overlap
    // of 0.
    const bool written = write_montage_sound(
        out, project, sources, audio, std::vector<double>(sources.size() - 1), duration, 8, 0);
    if (has_audio)
        *has_audio = written;
    return out.str();
}

// The factors multiply to the speed: 0.5 * 0.6 = 0.3 and 2 * 1.5 = 3. Past the reach of two steps
// the second one stays at its limit, so 0.1 ends at 0.5 * 0.5 = 0.25 and 9 at 2 * 2 = 4.
TEST(AtempoChain, StepsBeyondTheFilterLimits) {
    const struct {
        double speed;
        const char* chain;
    } cases[] = {
        {0.3, "atempo=0.5,atempo=0.600000,"},
        {3, "atempo=2.0,atempo=1.500000,"},
        {1, "atempo=1.000000,"},
        {0.1, "atempo=0.5,atempo=0.500000,"},
        {9, "atempo=2.0,atempo=2.000000,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(atempo_chain(c.speed), c.chain) << c.speed;
}

// One project is changed step by step, so each block starts from the mute, music and fade settings
// the one before it left. Moving a block changes what it tests.
TEST(MontageSoundText, EdgesOfTheMix) {
    const TimelineClipSource mute_source = test::whole_source("/media/a.mp4", 2, 25, false);
    TimelineClipSource loud = mute_source;
    loud.has_audio = true;
    MontageProject project = project_of("/media/a.mp4");

    // Music only on a muted project: [aout] is the music with the project fades; the fade-in
    // is not limited to the timeline, the fade-out is.
    project.audio.mute = true;
    project.audio.music = "/media/music.wav";
    project.audio.fade_in = 30;
    project.audio.fade_out = 30;
    std::string text = sound_text(project, {loud}, {}, 2);
    EXPECT_FALSE(has(text, "amix")) << text;
    EXPECT_TRUE(has(text, "[music]atrim=duration=2.000000,asetpts=PTS-STARTPTS,afade=t=in:st=0:"
                          "d=30.000000,afade=t=out:st=0.000000:d=2.000000"))
        << text;

    // Clip sound under music: a compressor only with a real ratio and ducking on.
    project.audio.mute = false;
    // So close to 1 that it counts as no compression, even with ducking on.
    project.audio.duck_ratio = 1.001;
    EXPECT_FALSE(has(sound_text(project, {loud}, {}, 2), "sidechaincompress"));
    project.audio.duck_ratio = 8;
    EXPECT_TRUE(has(sound_text(project, {loud}, {}, 2), "sidechaincompress=threshold=0.03:ratio="
                                                        "8.000000:attack=20.000000:release="
                                                        "350.000000"));
    project.audio.duck = false;
    EXPECT_FALSE(has(sound_text(project, {loud}, {}, 2), "sidechaincompress"));

    // A clip's own fades are held within the clip.
    project.audio.music.clear();
    project.clips[0].audio_fade_in = 5;
    project.clips[0].audio_fade_out = 5;
    text = sound_text(project, {loud}, {}, 2);
    // Each 5 s fade is cut to the 2 s clip. The fade-out then starts at 2 - 2 = 0, and both run
    // over the whole clip.
    EXPECT_TRUE(has(text, ",afade=t=in:st=0:d=2.000000,afade=t=out:st=0.000000:d=2.000000"))
        << text;

    // Audio clips: a lead only past half a millisecond, to the sample; one entry alone is [aout]
    // without a mix; a silent entry counts only when keyframes may raise it.
    project.audio.mute = true;
    // 0.0004 s is about 19 samples at 48 kHz, too short to get a lead of silence. The 1 s clip is
    // still padded to the 2 s timeline.
    text = sound_text(project, {mute_source}, {audio_clip("/media/t.wav", 0.0004, 1)}, 2);
    EXPECT_FALSE(has(text, "lead")) << text;
    EXPECT_FALSE(has(text, "amix")) << text;
    EXPECT_TRUE(has(text, "[overlay0body]anull,apad=whole_dur=2.000000")) << text;
    text = sound_text(project, {mute_source}, {audio_clip("/media/t.wav", 1.5, 1)}, 2);
    // 1.5 s * 48000 = 72000 samples of lead.
    EXPECT_TRUE(has(text, ",atrim=end_sample=72000,")) << text;
    AudioClip quiet = audio_clip("/media/t.wav", 0, 1);
    quiet.volume = 0;
    // Set to true beforehand, so the check passes only if the call reports that there is no sound.
    bool audible = true;
    sound_text(project, {mute_source}, {quiet}, 2, &audible);
    EXPECT_FALSE(audible);
    quiet.volume_keyframes = {{.time = 0, .volume = 0}, {.time = 1, .volume = 1}};
    AudioClip loud_clip = audio_clip("/media/t.wav", 0, 1);
    // The mix of two inputs shows that the quiet clip was kept: the loud one alone would be
    // written without amix.
    text = sound_text(project, {mute_source}, {quiet, loud_clip}, 2, &audible);
    EXPECT_TRUE(audible);
    EXPECT_TRUE(has(text, "[overlay0][overlay1]amix=inputs=2")) << text;
}

// Of the four overlays only the first is taken. The others have no audio stream, no file or a
// volume of 0, and the missing file must be passed over without an error.
TEST(AppendOverlayAudio, OnlyAudibleOverlaysWithSound) {
    MontageProject project;
    VideoOverlay overlay;
    overlay.source = testing::clip_mp4();
    overlay.volume = 2.5;
    project.video_overlays.push_back(overlay);
    overlay.source = silent_clip();
    project.video_overlays.push_back(overlay);
    overlay.source = "/no/such/overlay.mp4";
    project.video_overlays.push_back(overlay);
    overlay.source = testing::clip_mp4();
    overlay.volume = 0;
    project.video_overlays.push_back(overlay);
    // Starts with one entry to show that new ones are added behind those already there.
    std::vector<AudioClip> audio(1);
    ASSERT_TRUE(append_overlay_audio(project, audio));
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[1].source, testing::clip_mp4());
    // The overlay asks for 2.5 and is held at 2.
    EXPECT_EQ(audio[1].volume, 2);
    EXPECT_NEAR(audio[1].source_duration, 2, 0.1);
    // Leaves only the overlay that was accepted before, so the new in point is the sole reason for
    // the false result.
    project.video_overlays.resize(1);
    project.video_overlays[0].in = 5; // beyond the file
    EXPECT_FALSE(append_overlay_audio(project, audio));
}

TEST(MontageSoundOutput, AudioClipStartsOnItsSample) {
    MontageProject project = project_of(silent_clip());
    project.audio.mute = true;
    const auto graph =
        test::build_for_test(project, {test::whole_source(silent_clip(), 3, 25, false)},
                             {audio_clip(tone("snd_tone.wav", 440, 1), 1.5, 1)}, 3);
    ASSERT_TRUE(graph.has_audio);
    const test::MontageOutput out = test::pull_montage(graph, {});
    ASSERT_EQ(out.error, "") << graph.graph;
    ASSERT_EQ(out.samples.size(), 3u * 48000 * 2);
    std::size_t first = 0;
    // The lead is exact digital silence, so comparing with 0 finds the first sample of the tone.
    // The index counts both channels, hence the division by 2.
    while (first < out.samples.size() && out.samples[first] == 0)
        ++first;
    EXPECT_EQ(first / 2, 72000u);
}

// Power of one frequency over the samples of the left channel from `from` to `to` seconds.
double tone_power(const std::vector<float>& samples, double hz, double from, double to) {
    // Correlates the samples with a cosine and a sine of the wanted frequency; adding the two
    // squares makes the result independent of phase. It is not divided by the length, so compare
    // only spans of equal length.
    const double w = 2 * std::numbers::pi * hz / 48000;
    double re = 0, im = 0;
    for (auto i = static_cast<std::size_t>(from * 48000); i < static_cast<std::size_t>(to * 48000);
         ++i) {
        re += samples[i * 2] * std::cos(w * i);
        im += samples[i * 2] * std::sin(w * i);
    }
    return re * re + im * im;
}

TEST(MontageSoundOutput, MusicDucksUnderClipSound) {
    MontageProject project = project_of(clip_with_tone());
    project.audio.music = tone("snd_music.wav", 3000, 4);
    project.audio.music_volume = 1;
    const auto source = test::whole_source(clip_with_tone(), 3, 25, true);
    double power[2] = {};
    for (const bool duck : {false, true}) {
        project.audio.duck = duck;
        const auto out = test::pull_montage(test::build_for_test(project, {source}, {}, 3), {});
        ASSERT_EQ(out.error, "");
        // `duck` is the index: 0 holds the plain mix, 1 the ducked one. The span starts at 1 s,
        // long after the compressor's 20 ms attack. Its 1.5 s hold whole periods of both 3000 Hz
        // and 440 Hz, so the clip's tone cancels out of the sum.
        power[duck] = tone_power(out.samples, 3000, 1.0, 2.5);
    }
    // 6 dB is a power ratio of about 4, so ducking must at least halve the music's amplitude.
    EXPECT_GT(10 * std::log10(power[0] / power[1]), 6.0);
}

} // namespace
} // namespace vemo::montage
