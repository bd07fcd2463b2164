// The encoders of a montage export: which video encoders to try and in which order, opening one
// with the export settings in that encoder's own options, the audio encoder, and feeding frames
// in and packets out to the muxer. An encoder is used by one thread at a time.
#pragma once

#include "engine/ff/holders.h"
#include "montage/model/montage_project.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

namespace vemo::montage {

// One open encoder. Releasing it frees the codec context; a libsvtav1 encoder that was never
// sent a picture is first given one, since 5.1 would otherwise hang closing it.
struct MontageEncoder {
    ff::CodecContextPtr context;
    std::string name;           // "libx264", "aac", ...
    int format = 0;             // video: the pixel format; audio: the sample format
    int frame_size = 0;         // audio: samples per encoder frame; video: 0
    AVStream* stream = nullptr; // added by the run; owned by the output format context
    bool pictures_sent = false; // set by the run once a frame went in

    MontageEncoder() = default;
    MontageEncoder(const MontageEncoder&) = delete;
    MontageEncoder& operator=(const MontageEncoder&) = delete;
    ~MontageEncoder();
};

// What the feeding routines write through: the run's packet, its video encoder (to tell video
// packets apart), the project frame rate and the output.
struct MuxTarget {
    AVPacket* packet = nullptr;
    const MontageEncoder* video = nullptr;
    double fps = 30;
    AVFormatContext* output = nullptr;
};

// The encoder names to try, in order: the hardware encoders the choice allows (ExportSettings'
// hardware: 0 auto = NVENC, Quick Sync, AMF; 2 NVENC; 3 Quick Sync; 4 AMF), then always the
// software encoder of the codec (0 H.264, 1 HEVC, 2 AV1; other values H.264).
std::vector<std::string> video_encoder_candidates(int codec, int hardware);

// Appends name unless it is empty or already listed.
void add_unique_name(std::vector<std::string>& list, const std::string& name);

// The private options and rates an encoder gets for the export settings.
struct EncoderOptions {
    std::vector<std::pair<std::string, std::string>> options;
    std::int64_t bit_rate = 0; // bit/s; 0 = unset
    std::int64_t max_rate = 0;
    int buffer_size = 0;
};
EncoderOptions video_encoder_options(const std::string& name, const ExportSettings& settings);

// Opens the named encoder for the project's size and frame rate. Null with `error` set when it
// cannot ("encoder '<name>' is not compiled into this FFmpeg build", "... has no software pixel
// format compatible with the montage filter graph", FFmpeg's text for a refused open); `error`
// is cleared on success. Throws std::bad_alloc only.
std::unique_ptr<MontageEncoder> open_video_encoder(const MontageProject& project,
                                                   const ExportSettings& settings,
                                                   const std::string& name, bool global_header,
                                                   std::string& error);

// "libopus" for WebM (container 2), "aac" otherwise: 48 kHz stereo, 192 kbit/s. Null with
// `error` set on failure, cleared on success. Throws std::bad_alloc only.
std::unique_ptr<MontageEncoder> open_audio_encoder(int container, bool global_header,
                                                   std::string& error);

// fps held in 1..120: n/1 within 0.0005 of a whole n, else the reduced thousandths
// (29.97 -> 2997/100, 23.976 -> 2997/125).
AVRational frame_rate_rational(double fps);

// FFmpeg's name of the pixel format; "yuv420p" for a format FFmpeg does not know.
std::string pixel_format_name(int pixel_format);

// Sends the frame (null: the end of stream) and writes every packet that becomes ready.
// Throws vemo::ff::MediaError "encode a frame" / "receive an encoded packet" /
// "write an encoded packet".
void encode_frame(const MuxTarget& target, AVCodecContext* context, AVStream* stream,
                  AVFrame* frame);

// Writes packets until the encoder has none ready. Throws as encode_frame.
void drain_encoded_packets(const MuxTarget& target, AVCodecContext* context, AVStream* stream);

// The FIFO's next whole encoder frame, its pts counted on by samples_sent; null while the FIFO
// holds less than one. Throws vemo::ff::MediaError "allocate an audio frame", "read audio
// samples", std::bad_alloc.
ff::FramePtr take_audio_frame(AVAudioFifo* fifo, const MontageEncoder& audio,
                              std::int64_t& samples_sent);

} // namespace vemo::montage
