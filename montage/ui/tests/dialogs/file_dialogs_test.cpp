/*
 * Checks two text helpers for file dialogs without opening one: the conversion of filter patterns
 * to Qt's filter string, and the suffix added to a chosen name.
 */
#include "montage/ui/dialogs/file_dialogs.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

TEST(MontageFileDialogs, FiltersAreCaseBlindAndEveryFileHasNoDot) {
    const QString text = qt_name_filters(
        {{QStringLiteral("Video files"), QStringLiteral("*.mp4;*.mkv")},
         {QStringLiteral("All files"), QStringLiteral("*.*")}});
    // Letters become pairs such as [mM] and digits stay as they are.
    EXPECT_EQ(text, QStringLiteral("Video files (*.[mM][pP]4 *.[mM][kK][vV]);;All files (*)"));
}

TEST(MontageFileDialogs, DefaultSuffixIsAddedOnce) {
    struct Case {
        const char* name;
        const char* suffix;
        const char* expected;
    };
    // A name with another suffix, such as trip.v1, is left alone, the comparison ignores case, and
    // an empty suffix adds nothing.
    for (const Case& c : {Case{"/tmp/trip", "vemo", "/tmp/trip.vemo"},
                          Case{"/tmp/trip.vemo", "vemo", "/tmp/trip.vemo"},
                          Case{"/tmp/TRIP.VEMO", "vemo", "/tmp/TRIP.VEMO"},
                          Case{"/tmp/trip.v1", "vemo", "/tmp/trip.v1"},
                          Case{"/tmp/trip", "", "/tmp/trip"}})
        EXPECT_EQ(with_default_suffix(QString::fromUtf8(c.name), QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.expected))
            << c.name;
}

} // namespace
} // namespace vemo::gui
