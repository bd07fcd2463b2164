/*
 * Checks that HEIF pictures are refused with a sentence the user can act on, while other files
 * keep FFmpeg's own error text. Small synthetic files are built in memory and tested at three
 * levels: the byte check alone, opening the file as an input, and a whole job. The same note text
 * is expected at each level, so it has to travel unchanged from the check to the job's message.
 */
#include "engine/ff/unsupported_format.h"

#include "engine/batch/job_runner.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;

// An ISO media file's "ftyp" box with the brands given, then an empty "mdat" and some bytes, as
// far as a reader looks before it gives up on a picture it cannot read.
std::string ftyp_file(const std::string& major, const std::vector<std::string>& compatible) {
    // The four zero bytes are the minor version, which sits between the major brand and the
    // compatible ones.
    std::string brands = major + std::string(4, '\0');
    for (const std::string& brand : compatible)
        brands += brand;
    // The box size counts its own 8-byte header. With "heic" and two compatible brands it is 8 + 4
    // + 4 + 8 = 24.
    const std::size_t size = 8 + brands.size();
    // The size is a big-endian 32-bit number, and only its last byte is filled in, so the box must
    // stay below 256 bytes.
    std::string file = {'\0', '\0', '\0', static_cast<char>(size)};
    file += "ftyp" + brands;
    // The length is passed because the text begins with zero bytes, at which a plain C string
    // would end. The size of 8 is the header alone, so the box is empty.
    file += std::string("\0\0\0\x08mdat", 8);
    file += std::string(512, '\x5A');
    return file;
}

constexpr std::string_view kHeifNote =
    "HEIF/HEIC pictures cannot be read by this build; save the picture as JPEG or PNG first";

// A HEVC brand counts in either place, major or compatible. "mif1" alone decides nothing, since
// AVIF files list it too. The last row has 10 bytes, the 8-byte header and half a brand, and must
// give no note.
TEST(UnsupportedFormat, HeifBrandsAreRecognisedAvifIsNot) {
    const struct {
        const char* name;
        std::string bytes;
        bool heif;
    } cases[] = {
        {"iPhone HEIC", ftyp_file("heic", {"mif1", "heic"}), true},
        {"HEIF by compatible brand", ftyp_file("mif1", {"heic"}), true},
        {"burst sequence", ftyp_file("msf1", {"hevc"}), true},
        {"AVIF, which FFmpeg reads", ftyp_file("avif", {"mif1", "miaf"}), false},
        {"MP4 video", ftyp_file("isom", {"iso2", "avc1", "mp41"}), false},
        {"no ISO box", std::string(64, 'x'), false},
        {"cut off in the major brand",
         std::string("\0\0\0\x18"
                     "ftyphe",
                     10),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unsupported_format_note_for_bytes(c.bytes), c.heif ? kHeifNote : "") << c.name;
}

TEST(UnsupportedFormat, HeicPictureFailsWithASentenceNamingTheFile) {
    const fs::path folder = testing::scratch_folder("heic");
    const fs::path photo =
        testing::write_file(folder / "IMG_0001.HEIC", ftyp_file("heic", {"mif1", "heic"}));
    try {
        open_input(photo);
        FAIL() << "a HEIC picture opened";
    } catch (const MediaError& e) {
        // The message must begin with the action, the path and the note; FFmpeg's own text may
        // follow.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "open input '" + photo.string() + "': " + std::string(kHeifNote) + ": ", 0),
                  0u)
            << e.what();
    }

    // The result a user sees, for each task that takes pictures.
    for (const TaskKind task : {TaskKind::image_convert, TaskKind::frames}) {
        Job job;
        job.input = photo;
        // Frame extraction writes into a folder and image conversion into one file.
        job.output = folder / (task == TaskKind::frames ? "frames" : "out.jpg");
        job.task = task;
        fs::create_directories(folder / "frames");
        ProgressTracker tracker;
        const int entry = tracker.add("heic", 0);
        // A job reports the failure in its result and does not throw, so the message has to carry
        // both the path and the note.
        const JobResult result = run_job(job, ConvertOptions{}, &tracker, entry, 1, nullptr);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find(photo.string()), std::string::npos) << result.message;
        EXPECT_NE(result.message.find(kHeifNote), std::string::npos) << result.message;
    }

    // Any other unreadable file keeps FFmpeg's words and is named.
    const fs::path junk = testing::write_file(folder / "junk.mp4", std::string(4096, '\x01'));
    try {
        open_input(junk);
        FAIL() << "junk opened";
    } catch (const MediaError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.find("HEIF"), std::string::npos) << text;
        EXPECT_EQ(text.rfind("open input '" + junk.string() + "': ", 0), 0u) << text;
        // The text for the error's own code must appear, so the original reason is not lost.
        EXPECT_NE(text.find(ff_error_text(e.code())), std::string::npos) << text;
    }
}

} // namespace
} // namespace vemo::ff
