// LC_NUMERIC with a decimal comma for a test's scope, so number parsing and value texts can be
// shown not to follow the user's locale. The German locale is built into a private folder when
// the system has no decimal-comma locale; ok() is false when neither works. Everything is put
// back on destruction.
#pragma once

#include "platform/folders.h"
#include "testing/fixtures.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace vemo::gui::test_locale {

class CommaLocale {
public:
    CommaLocale() : before_(std::setlocale(LC_NUMERIC, nullptr)) {
        if (set())
            return;
        const std::string path = folder_.path().string();
        std::string out, err;
        if (vemo::testing::run_program(
                {"localedef", "-i", "de_DE", "-f", "UTF-8", path + "/de_DE.UTF-8"}, &out, &err) !=
            0)
            return;
        if (const char* old = std::getenv("LOCPATH"))
            old_locpath_ = old;
        ::setenv("LOCPATH", path.c_str(), 1);
        set();
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, before_.c_str());
        if (old_locpath_)
            ::setenv("LOCPATH", old_locpath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool ok() const { return ok_; }

private:
    bool set() {
        ok_ =
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
        return ok_;
    }
    std::string before_;
    std::optional<std::string> old_locpath_;
    platform::TempFolder folder_{"vemo-locale-"};
    bool ok_ = false;
};

} // namespace vemo::gui::test_locale
