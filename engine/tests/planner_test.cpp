/*
 * Runs the batch planner against real files in scratch folders and checks which jobs come out, in
 * what order and with which output paths. Inputs go in as files or folders; the planner filters,
 * sorts and deduplicates them, derives an extension from task and options, and then picks an
 * output name that clashes with neither the inputs nor the other jobs. Most tests go through the
 * two helpers plan and outputs, and those that look at the return value or at created folders call
 * plan_batch themselves. The media files hold dummy text, so planning has to work from names and
 * the file system alone.
 */
#include "engine/batch/planner.h"

#include "testing/fixtures.h"
#include "testing/log_lines.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using testing::scratch_folder;

// Missing parent folders are made first, because an ofstream cannot create them and would fail
// without a word.
void touch(const fs::path& file, const std::string& content = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Keeps the order of the jobs, so comparisons with the result check the planning order too.
std::vector<fs::path> outputs(const std::vector<Job>& jobs) {
    std::vector<fs::path> paths;
    for (const Job& job : jobs)
        paths.push_back(job.output);
    return paths;
}

// The check inside does not stop the test: if planning fails, the failure is recorded and whatever
// jobs were filled in are still returned.
std::vector<Job> plan(TaskKind task, const std::vector<fs::path>& inputs, const fs::path& out,
                      const ConvertOptions& options = {}) {
    std::vector<Job> jobs;
    EXPECT_TRUE(plan_batch(static_cast<int>(task), inputs, out, options, jobs));
    return jobs;
}

TEST(OutputExtension, FollowsTaskAndCodecs) {
    // Sets the two codecs and leaves the rest at the defaults, so the extension in a row follows
    // from task and codecs.
    auto with = [](VideoCodec v, AudioCodec a) {
        ConvertOptions o;
        o.video_codec = v;
        o.audio_codec = a;
        return o;
    };
    ConvertOptions ass;
    ass.subtitle.format = SubtitleFormat::ass;
    ConvertOptions vtt;
    vtt.subtitle.format = SubtitleFormat::vtt;
    ConvertOptions png;
    // Written without a dot. An explicit output format wins over the task's own choice, even for
    // transcode, where the table expects ".png".
    png.output_format = "png";
    // For video tasks, vp9 with opus or no audio gives .webm and h264 with aac gives .mp4. The
    // other listed mixes, including a copied stream whose codec is not known from the options, go
    // to .mkv. Audio tasks look at the audio codec and ignore the video codec.
    const struct {
        TaskKind task;
        ConvertOptions options;
        const char* extension;
    } cases[] = {
        {TaskKind::transcode, with(VideoCodec::h264, AudioCodec::aac), ".mp4"},
        {TaskKind::transcode, with(VideoCodec::vp9, AudioCodec::opus), ".webm"},
        {TaskKind::compress, with(VideoCodec::vp9, AudioCodec::none), ".webm"},
        {TaskKind::transcode, with(VideoCodec::vp9, AudioCodec::aac), ".mkv"},
        {TaskKind::transcode, with(VideoCodec::h264, AudioCodec::pcm_s16le), ".mkv"},
        {TaskKind::transcode, with(VideoCodec::h264, AudioCodec::flac), ".mkv"},
        {TaskKind::transcode, with(VideoCodec::h264, AudioCodec::copy), ".mkv"},
        {TaskKind::subtitle_burn, with(VideoCodec::copy, AudioCodec::aac), ".mkv"},
        {TaskKind::audio_extract, with(VideoCodec::h264, AudioCodec::aac), ".m4a"},
        {TaskKind::audio_volume, with(VideoCodec::h264, AudioCodec::mp3), ".mp3"},
        {TaskKind::audio_trim, with(VideoCodec::h264, AudioCodec::opus), ".opus"},
        {TaskKind::audio_merge, with(VideoCodec::h264, AudioCodec::flac), ".flac"},
        {TaskKind::audio_transcode, with(VideoCodec::h264, AudioCodec::pcm_s16le), ".wav"},
        {TaskKind::audio_extract, with(VideoCodec::h264, AudioCodec::copy), ".mka"},
        {TaskKind::image_resize, {}, ".jpg"},
        {TaskKind::frames, {}, ".jpg"},
        {TaskKind::image_convert, png, ".png"},
        {TaskKind::transcode, png, ".png"},
        {TaskKind::subtitle_extract, {}, ".srt"},
        {TaskKind::subtitle_extract, ass, ".ass"},
        {TaskKind::subtitle_extract, vtt, ".vtt"},
        {TaskKind::subtitle_sync, {}, ".mkv"},
        {TaskKind::metadata_strip, {}, ".mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_extension(static_cast<int>(c.task), c.options), c.extension)
            << task_word(static_cast<int>(c.task)) << " " << c.extension;
    // A number that is no task still gets an extension, so callers have no empty result to handle.
    EXPECT_EQ(output_extension(42, {}), ".bin");
}

// The folded form is for comparing names. Bytes that are not valid UTF-8 must survive unchanged,
// or two different file names could fold to the same key.
TEST(FoldCase, LowersAsciiAndUtf8LettersKeepsInvalidBytes) {
    EXPECT_EQ(fold_case("/Out/CLIP.MP4"), "/out/clip.mp4");
    EXPECT_EQ(fold_case("\xC3\x89T\xC3\x89.mp4"), "\xC3\xA9t\xC3\xA9.mp4"); // ÉTÉ -> été
    EXPECT_EQ(fold_case("\xD0\x9C"), "\xD0\xBC");                           // Cyrillic М -> м
    // The literals are split because a hex escape takes in all hex digits that follow: without the
    // split, B would become part of the escape.
    EXPECT_EQ(fold_case("A\xFF"
                        "B"),
              "a\xFF"
              "b");
}

// With the output folder equal to the input's folder, the plain name a.mp4 is the input itself, so
// the planner moves on to a_converted.mp4.
TEST(Planner, InPlaceConversionGetsConvertedThenNumberedNames) {
    const fs::path dir = scratch_folder("inplace");
    touch(dir / "a.mp4");
    EXPECT_EQ(outputs(plan(TaskKind::transcode, {dir / "a.mp4"}, dir)),
              std::vector<fs::path>{dir / "a_converted.mp4"});
    // Once that name is taken too, numbering starts from the original stem: a_1.mp4, not
    // a_converted_1.mp4.
    touch(dir / "a_converted.mp4");
    EXPECT_EQ(outputs(plan(TaskKind::transcode, {dir / "a.mp4"}, dir)),
              std::vector<fs::path>{dir / "a_1.mp4"});
    // Overwriting never makes the input its own output.
    ConvertOptions overwrite;
    // The existing a_converted.mp4 may now be replaced, so it is chosen again and no number is
    // needed.
    overwrite.overwrite = true;
    EXPECT_EQ(outputs(plan(TaskKind::transcode, {dir / "a.mp4"}, dir, overwrite)),
              std::vector<fs::path>{dir / "a_converted.mp4"});
}

// Names are claimed in sorted input order, and clashes are judged without regard to case, both
// against files on disk and against outputs given to earlier jobs.
TEST(Planner, SameStemsAndCaseInsensitiveClashesAreNumbered) {
    const fs::path dir = scratch_folder("clash");
    touch(dir / "x" / "a.mov");
    touch(dir / "y" / "a.mov");
    touch(dir / "z" / "A.mkv");
    touch(dir / "out" / "A_1.mp4");
    // The inputs are passed in reverse order to show that the planner sorts them. The third job
    // wants A.mp4, which clashes with a.mp4; A_1.mp4 clashes with a_1.mp4 and the file on disk, so
    // A_2.mp4 is left.
    const std::vector<fs::path> got =
        outputs(plan(TaskKind::transcode,
                     {dir / "z" / "A.mkv", dir / "y" / "a.mov", dir / "x" / "a.mov"}, dir / "out"));
    // Sorted: x/a.mov, y/a.mov, z/A.mkv. A.mp4 is a.mp4 to a case-blind disk, and A_1.mp4 is
    // already there.
    EXPECT_EQ(got, (std::vector<fs::path>{dir / "out" / "a.mp4", dir / "out" / "a_1.mp4",
                                          dir / "out" / "A_2.mp4"}));
}

// Overwriting lifts the clash with files on disk but not the one between jobs. The first job
// reuses a.mp4; the second would write the same file and destroy that result, so it gets a_1.mp4.
TEST(Planner, OverwriteReusesExistingOutputsButKeepsJobsApart) {
    const fs::path dir = scratch_folder("overwrite");
    touch(dir / "x" / "a.mov");
    touch(dir / "y" / "a.mov");
    touch(dir / "out" / "a.mp4");
    ConvertOptions o;
    o.overwrite = true;
    EXPECT_EQ(outputs(plan(TaskKind::transcode, {dir / "x" / "a.mov", dir / "y" / "a.mov"},
                           dir / "out", o)),
              (std::vector<fs::path>{dir / "out" / "a.mp4", dir / "out" / "a_1.mp4"}));
}

// Both jobs would by default be named a.mp4 in dir. For the first that is its own input, and for
// the second it is the input of the other job, which may not have been read yet when the second
// one writes.
TEST(Planner, OverwriteNeverReplacesAnotherInputOfTheBatch) {
    const fs::path dir = scratch_folder("keepinput");
    touch(dir / "a.mp4");
    touch(dir / "other" / "a.mov");
    ConvertOptions o;
    o.overwrite = true;
    const std::vector<Job> jobs =
        plan(TaskKind::transcode, {dir / "a.mp4", dir / "other" / "a.mov"}, dir, o);
    // An empty plan would let the loop below pass without checking a thing.
    ASSERT_EQ(jobs.size(), 2u);
    for (const Job& job : jobs) {
        EXPECT_NE(job.output, dir / "a.mp4");
        EXPECT_NE(job.output, job.input);
    }
}

// The hard link makes a_converted.mp4 a second name for the input's own data. Overwrite would
// normally allow that name, but comparing paths does not reveal that both are one file, so the
// planner must ask the file system. It then goes on to a_1.mp4.
TEST(Planner, HardLinkedConvertedNameStillFindsAFreeName) {
    const fs::path dir = scratch_folder("hardlink");
    touch(dir / "a.mp4");
    fs::create_hard_link(dir / "a.mp4", dir / "a_converted.mp4");
    ConvertOptions o;
    o.overwrite = true;
    EXPECT_EQ(outputs(plan(TaskKind::transcode, {dir / "a.mp4"}, dir, o)),
              std::vector<fs::path>{dir / "a_1.mp4"});
}

// The second input would naturally become a.vemo-tmp.mp4, which is the temporary name that goes
// with the first job's a.mp4. If both were used, one job could write over the other's file, so the
// second output is numbered.
TEST(Planner, TemporaryNamesNeverMeetAnotherJobsOutput) {
    const fs::path dir = scratch_folder("tmpclash");
    touch(dir / "in" / "a.mov");
    touch(dir / "in" / "a.vemo-tmp.mov");
    // Named directly: a folder scan leaves temporaries out.
    const std::vector<fs::path> got = outputs(plan(
        TaskKind::transcode, {dir / "in" / "a.mov", dir / "in" / "a.vemo-tmp.mov"}, dir / "out"));
    EXPECT_EQ(got,
              (std::vector<fs::path>{dir / "out" / "a.mp4", dir / "out" / "a.vemo-tmp_1.mp4"}));
    // Scanning the same folder gives one job, as the file with the temporary marker is passed
    // over.
    EXPECT_EQ(outputs(plan(TaskKind::transcode, {dir / "in"}, dir / "out")),
              std::vector<fs::path>{dir / "out" / "a.mp4"});
}

// Covers the mix of folders and single files. Extensions match in any case, so a.MOV is found, and
// b.mkv appears once although it is reached through the folder and also named directly.
TEST(Planner, FoldersAreWalkedFilteredSortedAndDeduplicated) {
    const fs::path dir = scratch_folder("walk");
    touch(dir / "in" / "b.mkv");
    touch(dir / "in" / "notes.txt");
    touch(dir / "in" / "picture.png");
    touch(dir / "in" / "deep" / "er" / "a.MOV");
    touch(dir / "in" / "deep" / "song.mp3");
    touch(dir / "loose.txt");
    // The empty path and the missing file are dropped without failing the batch, which plan checks
    // through the return value.
    std::vector<Job> jobs =
        plan(TaskKind::transcode,
             {dir / "in", dir / "in" / "b.mkv", dir / "missing.mov", dir / "loose.txt", ""},
             dir / "out");
    std::vector<fs::path> inputs;
    for (const Job& job : jobs)
        inputs.push_back(job.input);
    // An explicitly named file is taken whatever its type; missing ones are skipped.
    EXPECT_EQ(inputs,
              (std::vector<fs::path>{dir / "in" / "b.mkv", dir / "in" / "deep" / "er" / "a.MOV",
                                     dir / "loose.txt"}));

    // Extracting audio takes video containers as well as audio files, while notes.txt and
    // picture.png stay out.
    jobs = plan(TaskKind::audio_extract, {dir / "in"}, dir / "out");
    ASSERT_EQ(jobs.size(), 3u); // b.mkv, a.MOV, song.mp3
    EXPECT_EQ(jobs[2].input, dir / "in" / "deep" / "song.mp3");
    // The extension comes from the default aac codec and not from the input's .mp3.
    EXPECT_EQ(jobs[2].output, dir / "out" / "song.m4a");
}

// A file left out of a folder scan must not vanish silently: the log names it by its path inside
// the scanned folder and lists the extensions the task does take.
TEST(Planner, FilesAFolderScanSkipsAreNamedWithTheReason) {
    const fs::path dir = scratch_folder("skipped");
    for (const char* name :
         {"a.oga", "b.mpeg", "c.vob", "d.3gp", "e.ogv", "f.aiff", "g.m4b", "h.weba", "i.jfif"})
        touch(dir / "in" / name);
    // A skipped file in a subfolder is reported with a forward slash and sorted among the others,
    // so it lands between d.3gp and e.ogv.
    touch(dir / "in" / "deep" / "notes.txt");
    {
        // The block ends this object's life before the next scan is logged, so the two checks do
        // not share lines.
        testing::LogLines log;
        EXPECT_TRUE(plan(TaskKind::transcode, {dir / "in"}, dir / "out").empty());
        EXPECT_EQ(log.containing("skipping"),
                  "batch: skipping 10 file(s) in '" + (dir / "in").string() +
                      "' that transcode does not take by their extension (a.oga, b.mpeg, c.vob, "
                      "d.3gp, deep/notes.txt, e.ogv, f.aiff, g.m4b, h.weba, i.jfif); it takes "
                      ".mkv, .mov, .mp4, .avi, .webm, .m4v, .ts, .mts, .m2ts, .flv, .wmv, .mpg; "
                      "a file named on its own is tried whatever its extension");
    }
    // Two more text files make 12 skipped ones. The message names the first ten and sums up the
    // rest as "and 2 more"; clip.mkv is accepted and becomes the single job.
    touch(dir / "in" / "j.txt");
    touch(dir / "in" / "k.txt");
    touch(dir / "in" / "clip.mkv");
    testing::LogLines log;
    EXPECT_EQ(plan(TaskKind::audio_extract, {dir / "in"}, dir / "out").size(), 1u);
    const std::string line = log.containing("skipping");
    EXPECT_NE(line.find("skipping 12 file(s)"), std::string::npos) << line;
    EXPECT_NE(line.find("h.weba, i.jfif, and 2 more); it takes .m4a, .mp3"), std::string::npos)
        << line;
    // Files named on their own are never reported: they are tried.
    testing::LogLines named;
    // The same c.vob that the folder scan left out becomes a job when it is named directly.
    EXPECT_EQ(plan(TaskKind::transcode, {dir / "in" / "c.vob"}, dir / "out").size(), 1u);
    EXPECT_EQ(named.containing("skipping"), "");
}

// Following links could lead out of the chosen folder or round in a circle. The file behind the
// link has an accepted extension, so its absence from the plan is due to the link alone.
TEST(Planner, FolderSymlinksAreNotFollowed) {
    const fs::path dir = scratch_folder("symlink");
    touch(dir / "elsewhere" / "hidden.mov");
    touch(dir / "in" / "a.mov");
    fs::create_directory_symlink(dir / "elsewhere", dir / "in" / "link");
    const std::vector<Job> jobs = plan(TaskKind::transcode, {dir / "in"}, dir / "out");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].input, dir / "in" / "a.mov");
}

// Merging turns the whole input list into one job. The order given is the playing order, so it is
// not sorted, and a repeated file keeps its first place: c, a, c, b becomes c, a, b.
TEST(Planner, MergeKeepsOrderDropsRepeatsAndNeedsTwoFiles) {
    const fs::path dir = scratch_folder("merge");
    touch(dir / "c.mp4");
    touch(dir / "a.mp4");
    touch(dir / "b.mp4");
    const std::vector<Job> jobs = plan(
        TaskKind::merge, {dir / "c.mp4", dir / "a.mp4", dir / "c.mp4", dir / "b.mp4"}, dir / "out");
    ASSERT_EQ(jobs.size(), 1u);
    // For a merge, input holds the first file and inputs the full list.
    EXPECT_EQ(jobs[0].input, dir / "c.mp4");
    EXPECT_EQ(jobs[0].inputs, (std::vector<fs::path>{dir / "c.mp4", dir / "a.mp4", dir / "b.mp4"}));
    EXPECT_EQ(jobs[0].output, dir / "out" / "merged.mp4");
    EXPECT_EQ(jobs[0].task, TaskKind::merge);

    ConvertOptions mp3;
    mp3.audio_codec = AudioCodec::mp3;
    // Occupies the default name. Overwrite is off, so the merge result is numbered like other
    // outputs.
    touch(dir / "out" / "merged.mp3");
    EXPECT_EQ(
        outputs(plan(TaskKind::audio_merge, {dir / "a.mp4", dir / "b.mp4"}, dir / "out", mp3)),
        std::vector<fs::path>{dir / "out" / "merged_1.mp3"});

    // Repeats are removed before the files are counted: two mentions of a.mp4 leave one file,
    // which is too few, so no job is made. Planning still succeeds.
    EXPECT_TRUE(plan(TaskKind::merge, {dir / "a.mp4", dir / "a.mp4"}, dir / "out").empty());
}

// For the frames task the output is a folder that planning itself creates. The created list tells
// the caller which folders are new, so a folder that was there before can be told apart from one
// made for this batch.
TEST(Planner, FramesFoldersAreCreatedAndReportedOnlyWhenNew) {
    const fs::path dir = scratch_folder("frames");
    touch(dir / "clip.mp4");
    // Without overwrite an existing folder counts as a taken name, even when it is empty.
    fs::create_directories(dir / "out" / "clip_frames");
    std::vector<Job> jobs;
    std::vector<fs::path> created;
    ASSERT_TRUE(plan_batch(static_cast<int>(TaskKind::frames), {dir / "clip.mp4"}, dir / "out", {},
                           jobs, &created));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].output, dir / "out" / "clip_frames_1");
    EXPECT_TRUE(fs::is_directory(jobs[0].output));
    EXPECT_EQ(created, std::vector<fs::path>{jobs[0].output});

    ConvertOptions o;
    o.overwrite = true;
    // Cleared here so that the check below reflects the second call alone. The jobs vector is not
    // cleared, and the check on its outputs shows that plan_batch replaces old contents.
    created.clear();
    ASSERT_TRUE(plan_batch(static_cast<int>(TaskKind::frames), {dir / "clip.mp4"}, dir / "out", o,
                           jobs, &created));
    EXPECT_EQ(outputs(jobs), std::vector<fs::path>{dir / "out" / "clip_frames"});
    EXPECT_TRUE(created.empty()); // the folder was already there: it is the user's
}

// A regular file blocks the name a_frames, so the folder for a.mp4 cannot be made. That input
// loses its job, but b.mp4 is still planned and the call as a whole succeeds.
TEST(Planner, FramesFolderThatCannotBeMadeLeavesOnlyThatFileOut) {
    const fs::path dir = scratch_folder("framesfail");
    touch(dir / "a.mp4");
    touch(dir / "b.mp4");
    touch(dir / "out" / "a_frames", "a file where the folder should go");
    ConvertOptions o;
    o.overwrite = true; // so the planner insists on the name a_frames
    const std::vector<Job> jobs =
        plan(TaskKind::frames, {dir / "a.mp4", dir / "b.mp4"}, dir / "out", o);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].input, dir / "b.mp4");
}

// These two tasks take the extension from the input, with its case kept: song.FLAC stays
// song.FLAC. The .mkv that output_extension gives for them is not used here.
TEST(Planner, MetadataStripAndSubtitleSyncKeepTheInputsExtension) {
    const fs::path dir = scratch_folder("ownext");
    touch(dir / "song.FLAC");
    touch(dir / "a.srt");
    EXPECT_EQ(outputs(plan(TaskKind::metadata_strip, {dir / "song.FLAC"}, dir / "out")),
              std::vector<fs::path>{dir / "out" / "song.FLAC"});
    EXPECT_EQ(outputs(plan(TaskKind::metadata_strip, {dir / "song.FLAC"}, dir)),
              std::vector<fs::path>{dir / "song_converted.FLAC"});
    EXPECT_EQ(outputs(plan(TaskKind::subtitle_sync, {dir / "a.srt"}, dir)),
              std::vector<fs::path>{dir / "a_converted.srt"});
    // An explicit output format overrides the input's extension for these tasks too.
    ConvertOptions mkv;
    mkv.output_format = "mka";
    EXPECT_EQ(outputs(plan(TaskKind::metadata_strip, {dir / "song.FLAC"}, dir / "out", mkv)),
              std::vector<fs::path>{dir / "out" / "song.mka"});
}

// The parent of the output folder is a regular file, so the folder cannot be created. This fails
// the whole batch, unlike a single frames folder that cannot be made.
TEST(Planner, OutputFolderThatCannotBeCreatedFails) {
    const fs::path dir = scratch_folder("noout");
    touch(dir / "a.mov");
    touch(dir / "blocker");
    // Starts with one job in the vector to prove that a failed call empties it and leaves no stale
    // job for the caller to run.
    std::vector<Job> jobs = {Job{}};
    EXPECT_FALSE(plan_batch(0, {dir / "a.mov"}, dir / "blocker" / "out", {}, jobs));
    EXPECT_TRUE(jobs.empty());
}

// No acceptable input is not an error. The caller has to look at jobs to notice it, and the output
// folder is created all the same.
TEST(Planner, NothingToPlanIsStillASuccess) {
    const fs::path dir = scratch_folder("empty");
    touch(dir / "in" / "readme.txt");
    std::vector<Job> jobs;
    EXPECT_TRUE(plan_batch(0, {dir / "in"}, dir / "out", {}, jobs));
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(fs::is_directory(dir / "out"));
}

} // namespace
} // namespace vemo
