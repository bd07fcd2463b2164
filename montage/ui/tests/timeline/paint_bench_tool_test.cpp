// The timeline paint bench run from outside as a program: it paints every case and reports it.
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vemo::gui {
namespace {

TEST(TimelinePaintBenchTool, PaintsEveryCaseAndReportsIt) {
    std::string out, err;
    ASSERT_EQ(vemo::testing::run_program(
                  {VEMO_TIMELINE_PAINT_BENCH, "--size", "900x260", "--paints", "3"}, &out, &err),
              0)
        << err;
    for (const char* name : {"zoom 1 still", "zoom 1 playing", "zoom 15 still", "zoom 15 playing"})
        EXPECT_TRUE(std::regex_search(
            out, std::regex(std::string(name) +
                            ": median [0-9.]+ ms, p90 [0-9.]+ ms, allocations [0-9]+ per paint")))
            << out;
    EXPECT_EQ(vemo::testing::run_program({VEMO_TIMELINE_PAINT_BENCH, "--size", "10x10"}), 2);
}

} // namespace
} // namespace vemo::gui
