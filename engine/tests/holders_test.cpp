/*
 * Checks that the holders for FFmpeg objects free what they own and that opening input or output
 * cleans up after itself when it fails. Memory is left to AddressSanitizer, while open files are
 * checked by counting the descriptors of the process before and after a scope. The later tests fix
 * the error messages, which begin with the failed step and the quoted path, and the handling of
 * names that FFmpeg would misread.
 */
#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

extern "C" {
#include <libavutil/opt.h>
}

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;

// Open descriptors of this process: a context left open keeps its file open.
int open_descriptor_count() {
    // The iterator itself holds a descriptor open on the listed folder, and it is counted too.
    // Every call adds the same one, so only the difference between two calls means anything.
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Whether a message begins with the step and the quoted path.
::testing::AssertionResult starts_with(const std::string& text, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the very start, so a prefix found
    // later in the text does not count.
    if (text.rfind(prefix, 0) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "'" << text << "' does not start with '" << prefix << "'";
}

// Each holder frees what it owns (AddressSanitizer reports anything left behind).
TEST(Holders, EveryKindFreesItsObject) {
    FramePtr frame = alloc_frame();
    // Format and size must be set before av_frame_get_buffer, which works out the plane sizes from
    // them. The buffer gives the holder more than an empty frame to free.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);

    PacketPtr packet = alloc_packet();
    ASSERT_GE(av_new_packet(packet.get(), 1024), 0);

    CodecContextPtr codec(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO)));
    ASSERT_TRUE(codec);

    FilterGraphPtr graph(avfilter_graph_alloc());
    ASSERT_TRUE(graph);
    // The graph owns this filter and frees it with itself, so it stays a raw pointer; a holder of
    // its own would free it twice.
    AVFilterContext* null_filter = nullptr;
    ASSERT_GE(avfilter_graph_create_filter(&null_filter, avfilter_get_by_name("null"), "n", nullptr,
                                           nullptr, graph.get()),
              0);

    AudioFifoPtr fifo(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096));
    ASSERT_TRUE(fifo);

    SwrContextPtr swr(swr_alloc());
    ASSERT_TRUE(swr);

    SwsContextPtr sws(sws_getContext(64, 48, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_RGB24,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(sws);

    BufferRefPtr buffer(av_buffer_alloc(256));
    ASSERT_TRUE(buffer);
}

TEST(Holders, MovesTransferOwnershipAndEmptyHoldersAreHarmless) {
    FramePtr a = alloc_frame();
    // The raw address is kept to show that the move hands over the same object instead of making a
    // copy.
    AVFrame* const raw = a.get();
    FramePtr b = std::move(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), raw);

    // Assigning over a full holder frees the object it held.
    PacketPtr p = alloc_packet();
    ASSERT_GE(av_new_packet(p.get(), 64), 0);
    p = alloc_packet();
    p.reset();
    EXPECT_EQ(p.get(), nullptr);

    // These go out of scope while null. Cleanup that looked inside the context, for example to
    // find its open stream, would crash here if it ran on a null pointer.
    FramePtr empty_frame;
    PacketPtr empty_packet;
    CodecContextPtr empty_codec;
    InputFormatPtr empty_input;
    OutputFormatPtr empty_output;
    FilterGraphPtr empty_graph;
    AudioFifoPtr empty_fifo;
    SwrContextPtr empty_swr;
    SwsContextPtr empty_sws;
    BufferRefPtr empty_buffer;
}

TEST(Holders, OutputFormatClosesItsOpenStream) {
    const fs::path target = testing::scratch_folder("out") / "closed.mp4";
    // The count is taken before anything is opened. Each scope below must raise it by one and
    // bring it back when the holder goes away.
    const int before = open_descriptor_count();
    {
        AVFormatContext* raw = nullptr;
        ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, nullptr, target.c_str()), 0);
        OutputFormatPtr output(raw);
        open_output_io(output.get(), target.string());
        ASSERT_NE(output->pb, nullptr);
        EXPECT_EQ(open_descriptor_count(), before + 1);
    }
    EXPECT_EQ(open_descriptor_count(), before);
    // Opening alone creates the file; no header was written, and closing must not remove it.
    EXPECT_TRUE(fs::exists(target));

    // A format that writes its own files still has the stream it was given closed.
    {
        AVFormatContext* raw = nullptr;
        ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "image2", nullptr), 0);
        // Confirms the premise of this case: image2 carries the flag for formats that open their
        // own files. Cleanup that skipped closing because of this flag would leak the descriptor,
        // so what matters is whether a stream is attached.
        ASSERT_TRUE(raw->oformat->flags & AVFMT_NOFILE);
        OutputFormatPtr output(raw);
        open_output_io(output.get(), (target.parent_path() / "frame.png").string());
        EXPECT_EQ(open_descriptor_count(), before + 1);
    }
    EXPECT_EQ(open_descriptor_count(), before);

    // Without an opened stream only the context goes.
    AVFormatContext* raw = nullptr;
    // Here pb is still null when the holder is destroyed, so there is no stream to close.
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "matroska", nullptr), 0);
    OutputFormatPtr bare(raw);
}

TEST(OpenInput, OpensAFileAndReadsItsStreams) {
    // Both the stream data and the release are checked: the inner scope destroys the holder, and
    // the count must then match this value.
    const int before = open_descriptor_count();
    {
        const InputFormatPtr input = open_input(testing::clip_mp4());
        ASSERT_TRUE(input);
        EXPECT_EQ(input->nb_streams, 2u);
        EXPECT_EQ(input->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    }
    EXPECT_EQ(open_descriptor_count(), before);
}

TEST(OpenInput, MissingFileNamesTheStepAndPath) {
    const std::string path = (testing::scratch_folder("missing") / "absent.mp4").string();
    try {
        open_input(path);
        FAIL() << "no exception";
    } catch (const MediaError& e) {
        EXPECT_TRUE(starts_with(e.what(), "open input '" + path + "': "));
        // The code keeps FFmpeg's negative error value, so callers can tell a missing file from
        // other failures without parsing the text.
        EXPECT_EQ(e.code(), AVERROR(ENOENT));
    }
}

TEST(OpenInput, UnprobeableFileNamesTheStepAndLeavesNothingOpen) {
    const fs::path file = testing::clip_unprobeable_ts();
    // An empty path would already fail in the open step and never reach the one under test.
    ASSERT_FALSE(file.empty());
    const int before = open_descriptor_count();
    try {
        open_input(file);
        FAIL() << "no exception";
    } catch (const MediaError& e) {
        // This file opens but its streams cannot be read, so the failure comes in the second step,
        // when a context is already open. The throw must release that context, which the
        // descriptor count afterwards confirms.
        EXPECT_TRUE(starts_with(e.what(), "read stream info '" + file.string() + "': "));
        EXPECT_LT(e.code(), 0);
    }
    EXPECT_EQ(open_descriptor_count(), before);
}

// Names are bytes to the file system; FFmpeg must get them unchanged, and the message shows the
// undecodable byte as a replacement character.
TEST(OpenInput, FileNameThatIsNotUtf8) {
    const fs::path folder = testing::scratch_folder("bytes");
    // The bytes FF and FE never occur in UTF-8, so any conversion on the way to FFmpeg would
    // change the name and the copy would not be found.
    const fs::path copy = folder / "clip\xff\xfe.mp4";
    fs::copy_file(testing::clip_mp4(), copy);
    EXPECT_EQ(open_input(copy)->nb_streams, 2u);

    const fs::path missing = folder / "gone\xff.mp4";
    try {
        open_input(missing);
        FAIL() << "no exception";
    } catch (const MediaError& e) {
        EXPECT_TRUE(starts_with(e.what(), "open input '" +
                                              (folder / "gone\xEF\xBF\xBD.mp4").string() + "': "));
    }
}

// FFmpeg would read "clip:one.mp4" as protocol "clip" and refuse it; it is a local file name.
TEST(OpenInput, RelativeNameWithAColonIsALocalFile) {
    const fs::path folder = testing::scratch_folder("colon");
    fs::copy_file(testing::clip_mp4(), folder / "clip:one.mp4");
    struct WorkingFolder {
        // This initializer runs before the constructor body changes the folder, so it records the
        // old one. The destructor restores it even when an assertion leaves the test early; the
        // working folder belongs to the whole process and would otherwise affect later tests.
        fs::path previous = fs::current_path();
        explicit WorkingFolder(const fs::path& to) { fs::current_path(to); }
        ~WorkingFolder() { fs::current_path(previous); }
    } in_folder(folder);
    InputFormatPtr input;
    EXPECT_NO_THROW(input = open_input(std::string("clip:one.mp4")));
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr), 0);
    OutputFormatPtr output(raw);
    EXPECT_NO_THROW(open_output_io(output.get(), "out:two.mp4"));
    EXPECT_TRUE(input);
    // The full path shows that the colon name became a real file in the folder. The working folder
    // has changed by now, so the scratch path must be absolute.
    EXPECT_TRUE(fs::exists(folder / "out:two.mp4"));
}

TEST(FfmpegFileUrl, OnlyNamesFFmpegWouldTakeForAProtocolChange) {
    EXPECT_EQ(ffmpeg_file_url("/abs/a:b.mp4"), "/abs/a:b.mp4");
    EXPECT_EQ(ffmpeg_file_url("dir/a.mp4"), "dir/a.mp4");
    // A slash ahead of the colon rules out a protocol, so these names pass unchanged. Otherwise
    // file: is put in front and the rest is read as a plain name: concat:a|b would else mean two
    // files joined, and subfile takes its options between commas.
    EXPECT_EQ(ffmpeg_file_url("./http:x.mp4"), "./http:x.mp4");
    EXPECT_EQ(ffmpeg_file_url("http:x.mp4"), "file:http:x.mp4");
    EXPECT_EQ(ffmpeg_file_url("concat:a|b"), "file:concat:a|b");
    EXPECT_EQ(ffmpeg_file_url("subfile,,0,10,:a.mp4"), "file:subfile,,0,10,:a.mp4");
    EXPECT_EQ(ffmpeg_file_url(""), "");
}

TEST(OpenOutputIo, MissingFolderNamesTheStepAndPath) {
    const std::string path = (testing::scratch_folder("nodir") / "no" / "such.mp4").string();
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr), 0);
    OutputFormatPtr output(raw);
    try {
        open_output_io(output.get(), path);
        FAIL() << "no exception";
    } catch (const MediaError& e) {
        EXPECT_TRUE(starts_with(e.what(), "open output '" + path + "': "));
        EXPECT_EQ(e.code(), AVERROR(ENOENT));
    }
    // A failed open must leave no stream behind, since the holder would try to close it when the
    // test ends.
    EXPECT_EQ(output->pb, nullptr);
}

} // namespace
} // namespace vemo::ff
