// Pictures read by the bytes of their path.
#include "montage/graphics/picture_file.h"

#include "testing/exif_fixture.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// A name that is not valid UTF-8 has to survive the whole read, and each failure has to come back
// as a null image rather than an exception.
TEST(ReadPictureFile, OpensNamesThatAreNotUtf8AndReportsTheRest) {
    const fs::path folder = testing::scratch_folder("picture-file");
    const fs::path odd = folder / "caf\xe9 \xff.png"; // Latin-1 bytes, as an old camera names
    // A byte of 0xFF occurs in no UTF-8 text, so a path turned into a QString and back would name
    // another file and the read below would fail.
    fs::copy_file(testing::image_png(), odd);
    const QImage picture = read_picture_file(odd);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 64);
    EXPECT_EQ(picture.height(), 48);
    EXPECT_TRUE(read_picture_file(folder / "missing.png").isNull());
    EXPECT_TRUE(
        read_picture_file(testing::write_file(folder / "bad.png", "not a picture")).isNull());
    EXPECT_TRUE(read_picture_file({}).isNull());
}

TEST(ReadPictureFile, APhotographShowsAsItsExifOrientationSays) {
    const QImage shown = read_picture_file(testing::exif_photo(6));
    ASSERT_EQ(shown.size(), QSize(testing::kExifPhotoHeight, testing::kExifPhotoWidth));
    // Orientation 6 asks for a clockwise quarter turn. It swaps width and height and carries the
    // stored top-left corner to the top right, where the red is looked for.
    EXPECT_GT(qRed(shown.pixel(shown.width() - 1, 0)), 150);
    EXPECT_LT(qRed(shown.pixel(0, 0)), 100);
}

} // namespace
} // namespace vemo::montage
