/*
 * Checks the limit on picture size: a picture above 120 megapixels is refused with a
 * std::runtime_error, and the text for the user is built by a separate function that can be
 * compared directly.
 */
#include "engine/ff/picture_budget.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vemo::ff {
namespace {

TEST(PictureBudget, RefusesOnlyPicturesPastTheBudgetWithASentence) {
    struct Case {
        int width;
        int height;
        bool refused;
    };
    // The limit itself is allowed: 12000x10000 is 120,000,000 pixels and passes, while one more
    // row gives 120,012,000 and throws. Zero or negative sizes are not refused by this check.
    const Case cases[] = {
        {12000, 9000, false},  // a 108-megapixel phone photo
        {12000, 10000, false}, // exactly the budget
        {12000, 10001, true},  {12000, 12000, true}, {0, 12000, false}, {-5, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        if (!c.refused) {
            EXPECT_NO_THROW(check_picture_budget("a.png", c.width, c.height));
            continue;
        }
        EXPECT_THROW(check_picture_budget("a.png", c.width, c.height), std::runtime_error);
    }
    // The path is quoted as given, folder included, and 12000 * 12000 = 144,000,000 pixels is
    // printed as 144 megapixels.
    EXPECT_EQ(picture_budget_message("dir/big.png", 12000, 12000),
              "'dir/big.png' is a picture of 12000x12000 pixels (144 megapixels); pictures above "
              "120 megapixels are not read");
}

} // namespace
} // namespace vemo::ff
