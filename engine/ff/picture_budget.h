// The most pixels one picture may have in this program, and a guard that holds a decoder to it
// before the picture's memory is taken: a 12000x12000 PNG of a few hundred KB would otherwise
// cost a gigabyte per job. The guard's callback is thread-safe; one guard per decoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

extern "C" {
struct AVCodecContext;
struct AVDictionary;
struct AVFrame;
}

namespace vemo::ff {

// 120 megapixels: the largest phone and camera photos (108 MP) pass.
inline constexpr std::int64_t kPicturePixelBudget = 120'000'000;

// The sentence for a picture past the budget: "'<file>' is a picture of WxH pixels (N
// megapixels); pictures above 120 megapixels are not read".
std::string picture_budget_message(const std::filesystem::path& file, int width, int height);

// Throws std::runtime_error with picture_budget_message() when width x height is past the budget;
// for callers that know a picture's size before decoding it (a probe, a header).
void check_picture_budget(const std::filesystem::path& file, int width, int height);

// Decoder options that make a decoder refuse a picture past the budget before allocating it
// ("max_pixels"); for decoders the program does not own, such as the stream probe's.
void limit_picture_pixels(AVDictionary** options);

// Watches a decoder from before it is opened (it takes the decoder's get_buffer2 and opaque) and
// must outlive it: a picture past the budget is refused when the decoder asks for its memory, so
// the decode fails, and throw_if_refused() then says why in the sentence above.
class PictureBudgetGuard {
public:
    PictureBudgetGuard() = default;
    PictureBudgetGuard(const PictureBudgetGuard&) = delete;
    PictureBudgetGuard& operator=(const PictureBudgetGuard&) = delete;

    void watch(AVCodecContext* decoder);

    void throw_if_refused(const std::filesystem::path& file) const;

private:
    static int get_buffer(AVCodecContext* decoder, AVFrame* frame, int flags);

    std::atomic<int> refused_width_{0};
    std::atomic<int> refused_height_{0};
};

} // namespace vemo::ff
