// Helpers shared by the video engine tests: capturing log lines, fixtures particular to the
// video tests, reading MP4 box order and decoded pixels from outside, and running one
// VideoStreamPipeline over a file. Test-only; single-threaded use.
#pragma once

#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ops/video_pipeline.h"
#include "engine/runtime/logger.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace vemo::video_testing {

namespace fs = std::filesystem;

// Holds its own strings, because the views handed to the sink needn't stay valid after the call.
struct LoggedLine {
    LogLevel level;
    std::string category;
    std::string message;
};

// Collects every line the logger writes while it lives, debug lines included.
class LogCapture {
public:
    // The old level is read before the body lowers it, so the destructor can put it back.
    LogCapture() : saved_level_(Logger::instance().min_level.load()) {
        Logger::instance().min_level = static_cast<int>(LogLevel::debug);
        // The sink keeps a pointer to this object, which must therefore stay at one address until
        // the destructor removes the sink.
        Logger::instance().set_sink(
            [this](LogLevel level, std::string_view category, std::string_view message) {
                std::lock_guard lock(mutex_);
                lines_.push_back({level, std::string(category), std::string(message)});
            });
    }
    ~LogCapture() {
        // The order matters: pending lines are delivered while lines_ still exists, then the sink
        // is removed before the members die. The sink is cleared, not restored to an earlier one,
        // so captures must not be nested.
        Logger::instance().flush();
        Logger::instance().set_sink({});
        Logger::instance().min_level = saved_level_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedLine> lines() {
        // Flushes before taking the lock, since the sink takes the same mutex and a flush that
        // waits for it would hang. The caller gets a copy.
        Logger::instance().flush();
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines of this category whose message starts with `prefix`.
    std::vector<LoggedLine> matching(std::string_view category, std::string_view prefix) {
        std::vector<LoggedLine> found;
        // Works on the copy from lines(), so moving strings out leaves the stored lines whole and
        // repeated queries agree.
        for (LoggedLine& line : lines())
            if (line.category == category && line.message.rfind(prefix, 0) == 0)
                found.push_back(std::move(line));
        return found;
    }
    std::size_t count(std::string_view category, std::string_view prefix) {
        return matching(category, prefix).size();
    }

private:
    int saved_level_;
    std::mutex mutex_;
    std::vector<LoggedLine> lines_;
};

// 1920x1080 flat light grey, 1 s at 5 fps, h264 in MP4, no audio.
inline fs::path hd_clip() {
    // Grey 0xC8 is 200, which becomes about 16 + 200 * 219 / 255 = 188 in limited-range luma.
    // Tests use this to tell picture from black bars.
    return testing::ffmpeg_fixture(
        "video-hd.mp4", {"-f", "lavfi", "-i", "color=c=0xC8C8C8:size=1920x1080:rate=5:duration=1",
                         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// 30 s at 160x120, 5 fps with a key frame every 2 s, plus a 22.05 kHz aac tone.
inline fs::path long_clip() {
    // Ten frames at 5 fps make the 2 s key frame distance. The equal minimum and the disabled
    // scene cut detection keep further key frames from slipping in between.
    return testing::ffmpeg_fixture("video-long.mp4",
                                   {"-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc2=size=160x120:rate=5:duration=30",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=440:sample_rate=22050:duration=30",
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "ultrafast",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-g",
                                    "10",
                                    "-keyint_min",
                                    "10",
                                    "-sc_threshold",
                                    "0",
                                    "-c:a",
                                    "aac",
                                    "-ac",
                                    "1",
                                    "-shortest"});
}

// 2 s 160x120 at 10 fps, video only.
inline fs::path small_video_only() {
    return testing::ffmpeg_fixture(
        "video-only.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=2", "-c:v",
                           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Top-level MP4 box types in file order.
inline std::vector<std::string> mp4_boxes(const fs::path& file) {
    // Reads each header and seeks over the payload. A file that can't be opened gives an empty
    // list.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> boxes;
    for (;;) {
        unsigned char header[16];
        if (!in.read(reinterpret_cast<char*>(header), 8))
            break;
        // Sizes are big-endian and include the header: bytes 00 00 00 20 mean 32, so 24 bytes are
        // skipped. The top byte is widened first because shifting it by 24 could overflow an int.
        std::uint64_t size =
            (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        // Recorded before the size is checked, so a last box that runs to the end of the file is
        // still listed.
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        std::uint64_t header_size = 8;
        // A size of 1 means that the real size follows the type as a 64-bit number, which makes
        // the header 16 bytes long.
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(header + 8), 8))
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | header[i];
            header_size = 16;
        }
        // Size 0 means the box reaches the end of the file. A size below the header's would move
        // the seek backwards and could loop forever.
        if (size == 0 || size < header_size)
            break;
        in.seekg(static_cast<std::streamoff>(size - header_size), std::ios::cur);
    }
    return boxes;
}

// Gives the index of the first such box, or -1 if there is none. When comparing positions, rule
// out -1 first, as it sorts before any real one.
inline std::ptrdiff_t box_position(const std::vector<std::string>& boxes, const char* type) {
    const auto it = std::find(boxes.begin(), boxes.end(), type);
    return it == boxes.end() ? -1 : it - boxes.begin();
}

// The luma plane of one decoded frame, decoded by the ffmpeg tool (not by the code under test).
inline std::vector<std::uint8_t> decode_luma(const fs::path& file, int frame_index, int width,
                                             int height) {
    const fs::path raw = testing::scratch_folder("luma") / "frame.y";
    std::string err;
    // Takes the first frame whose number is at least frame_index, counting from 0. The comma is
    // escaped because a bare one would end the filter.
    const int rc = testing::run_program(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", file.string(),
         "-vf", "select=gte(n\\," + std::to_string(frame_index) + ")", "-frames:v", "1", "-f",
         "rawvideo", "-pix_fmt", "yuv420p", raw.string()},
        nullptr, &err);
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
    EXPECT_EQ(rc, 0) << err;
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // In yuv420p the luma plane comes first, so cutting to width * height drops the chroma:
    // 1,749,600 bytes become 1,166,400 for 1080x1080. Missing data is filled with zeros, which
    // read as black. Nothing is scaled, so the size passed must be the file's own.
    bytes.resize(static_cast<std::size_t>(width) * height);
    return bytes;
}

// The row isn't checked; it must lie within the height that the plane was decoded with.
inline double row_mean(const std::vector<std::uint8_t>& luma, int width, int row) {
    double sum = 0;
    for (int x = 0; x < width; ++x)
        sum += luma[static_cast<std::size_t>(row) * width + x];
    return sum / width;
}

// Runs one pipeline over the best video stream of `input` into `output`; `tamper` may change
// each packet before it is fed (returning false drops it).
struct PipelineRun {
    // Values copied from the pipeline, so tests can read them after it is destroyed.
    std::string encoder_name;
    int width = 0;
    int height = 0;
    AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;
    AVRational frame_rate{0, 1};
    bool hardware_decoding = false;
};

inline PipelineRun run_pipeline(const fs::path& input_path, const fs::path& output_path,
                                const ff::VideoJobSettings& settings,
                                ff::VideoPipelineHooks hooks = {},
                                const std::function<bool(AVPacket*, int)>& tamper = {}) {
    ff::InputFormatPtr input = ff::open_input(input_path.string());
    AVFormatContext* raw = nullptr;
    // The container follows from the output name's extension, so .mp4 and .mkv select different
    // muxers.
    avformat_alloc_output_context2(&raw, nullptr, nullptr, output_path.string().c_str());
    ff::OutputFormatPtr output(raw);
    if (!output)
        throw std::runtime_error("no muxer for the test output");
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Must come before the header is written, since a muxer needs its streams by then and nothing
    // else here adds one.
    ff::VideoStreamPipeline pipeline(input.get(), index, output.get(), settings, settings.threads,
                                     std::move(hooks));
    ff::open_output_io(output.get(), output_path.string());
    if (const int rc = avformat_write_header(output.get(), nullptr); rc < 0)
        throw ff::MediaError(rc, "test header");
    ff::PacketPtr packet = ff::alloc_packet();
    int n = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // n advances for packets of the chosen stream alone, because the index test comes first
        // and cuts the expression short.
        if (packet->stream_index == index && (!tamper || tamper(packet.get(), n++)))
            pipeline.feed_packet(packet.get());
        // Runs for fed, dropped and foreign packets alike; otherwise their data would leak when
        // the next read refills the packet.
        av_packet_unref(packet.get());
    }
    // Frames still held back must be written before the trailer closes the file. The loop above
    // ends in the same way on a read error as at the end of the input.
    pipeline.finish();
    av_write_trailer(output.get());
    // Filled by position, so this order must match the fields of PipelineRun.
    return {pipeline.encoder_name(),   pipeline.output_width(), pipeline.output_height(),
            pipeline.output_pix_fmt(), pipeline.frame_rate(),   pipeline.hardware_decoding()};
}

inline int count_frames(const fs::path& file) {
    // With -count_frames ffprobe decodes the stream and counts what comes out, instead of relying
    // on the container's figure. Empty output gives -1, which no expected count equals.
    const std::string text =
        testing::ffprobe(file, {"-select_streams", "v:0", "-count_frames", "-show_entries",
                                "stream=nb_read_frames", "-of", "default=nw=1:nk=1"});
    return text.empty() ? -1 : std::stoi(text);
}

} // namespace vemo::video_testing
