// Qt's own button texts follow the interface language through Debian's Qt catalogues.
#include "shell/qt_translations.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// Without a translator that knows the text, translate() returns the source word, so "Cancel" here
// means that no catalogue is in use.
QString qt_cancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

TEST(QtTranslations, EveryInterfaceLanguageButEnglishHasItsCatalogue) {
    EXPECT_EQ(qt_catalogue_locale(0), "");
    EXPECT_EQ(qt_catalogue_locale(kArabicLanguage), "ar");
    EXPECT_EQ(qt_catalogue_locale(5), "pt_BR");
    EXPECT_EQ(qt_catalogue_locale(7), "zh_CN");
    // The index just past the last language, which must give no name.
    EXPECT_EQ(qt_catalogue_locale(10), "");
    QtTranslations translations;
    for (int language = 1; language < kUiLanguageCount; ++language) {
        SCOPED_TRACE(language);
        // The same object goes through the languages, so each call after the first also replaces
        // an installed catalogue.
        EXPECT_TRUE(translations.apply(language));
        EXPECT_NE(qt_cancel(), "Cancel");
    }
}

TEST(QtTranslations, ALanguageChangeReplacesTheCatalogueAndEnglishRemovesIt) {
    {
        QtTranslations translations;
        ASSERT_TRUE(translations.apply(kArabicLanguage));
        const QString arabic = qt_cancel();
        ASSERT_TRUE(translations.apply(8));
        // Differs from both the Arabic and the English word, so the new catalogue has really taken
        // over.
        EXPECT_NE(qt_cancel(), arabic);
        EXPECT_NE(qt_cancel(), "Cancel");
        EXPECT_TRUE(translations.apply(0));
        EXPECT_EQ(qt_cancel(), "Cancel");
        // Installed once more right before the block ends, so the check after it tests the
        // destructor and not the switch to English.
        ASSERT_TRUE(translations.apply(kArabicLanguage));
    }
    // Gone with its owner.
    EXPECT_EQ(qt_cancel(), "Cancel");
    // A folder without catalogues leaves Qt's English texts.
    QtTranslations empty;
    EXPECT_FALSE(empty.apply(kArabicLanguage,
                             QString::fromStdString(testing::scratch_folder("no-qm").string())));
    EXPECT_EQ(qt_cancel(), "Cancel");
}

} // namespace
} // namespace vemo::gui
