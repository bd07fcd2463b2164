/*
 * Pins down the text and code of MediaError, and the wording of ff_error_text, against FFmpeg's
 * own AVERROR values. The expected numbers rely on EINVAL being 22 and EIO being 5.
 */
#include "engine/ff/media_error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace vemo::ff {
namespace {

TEST(MediaError, MessageIsContextTextAndCode) {
    const MediaError e(invalid_argument_code, "x");
    EXPECT_STREQ(e.what(), "x: Invalid argument (code -22)");
    EXPECT_EQ(e.code(), -22);
}

TEST(MediaError, EngineCodesAreTheErrnoValues) {
    EXPECT_EQ(invalid_argument_code, AVERROR(EINVAL));
    EXPECT_EQ(io_error_code, AVERROR(EIO));
    const MediaError e(io_error_code, "cannot publish 'out.mp4'");
    EXPECT_STREQ(e.what(), "cannot publish 'out.mp4': Input/output error (code -5)");
}

TEST(MediaError, CopyKeepsTextAndCodeAndCatchesAsStdException) {
    const MediaError original(AVERROR_EOF, "read packet 'a.mp4'");
    const MediaError copy = original;
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_EQ(copy.code(), AVERROR_EOF);
    try {
        // Catching by the base class shows that text and code reach a handler that knows nothing
        // of MediaError.
        throw copy;
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "read packet 'a.mp4': End of file (code " + std::to_string(AVERROR_EOF) + ")");
        EXPECT_NE(dynamic_cast<const std::runtime_error*>(&e), nullptr);
    }
}

TEST(MediaError, ErrorTextOfFFmpegAndUnknownCodes) {
    EXPECT_EQ(ff_error_text(AVERROR_INVALIDDATA), "Invalid data found when processing input");
    EXPECT_EQ(ff_error_text(AVERROR(ENOENT)), "No such file or directory");
    const std::string unknown = ff_error_text(-123456789);
    // No wording is fixed for an unknown code, just its bounds: some text, and at most 63
    // characters, one less than AV_ERROR_MAX_STRING_SIZE.
    EXPECT_FALSE(unknown.empty());
    EXPECT_LE(unknown.size(), 63u);
}

} // namespace
} // namespace vemo::ff
