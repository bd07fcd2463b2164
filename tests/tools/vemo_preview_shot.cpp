// vemo_preview_shot F OUT.png [--size WxH] [--trim] [--rtl] [--keys "K ..."]: shows the preview
// pane for F (960x400 unless --size), presses each key (Qt key names: Right, I, Space ...) once
// the picture it asked for has arrived, then saves a grab of the pane. Prints "trim IN_MS OUT_MS"
// for every trim signal and "status TEXT" at the end.
// Exit status: 0 saved, 1 no pane or no picture within 10 s (or the PNG cannot be written),
// 2 usage.
#include "preview/preview_window.h"
#include "shell/number_format.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int usage() {
    std::fputs(
        "usage: vemo_preview_shot F OUT.png [--size WxH] [--trim] [--rtl] [--keys \"K ...\"]\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vemo::gui;
    if (argc < 3)
        return usage();
    QSize size(960, 400);
    bool trim = false;
    bool rtl = false;
    QStringList keys;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 ||
                w > 10000 || h > 10000)
                return usage();
            size = QSize(w, h);
        } else if (arg == "--trim") {
            trim = true;
        } else if (arg == "--rtl") {
            rtl = true;
        } else if (arg == "--keys" && i + 1 < argc) {
            keys = QString::fromUtf8(argv[++i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else {
            return usage();
        }
    }
    QList<QKeyCombination> presses;
    for (const QString& name : keys) {
        // "+" and "-" are separators in key-sequence text, so they have names of their own.
        if (name.compare(QLatin1String("Plus"), Qt::CaseInsensitive) == 0) {
            presses.push_back(QKeyCombination(Qt::Key_Plus));
            continue;
        }
        if (name.compare(QLatin1String("Minus"), Qt::CaseInsensitive) == 0) {
            presses.push_back(QKeyCombination(Qt::Key_Minus));
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(name);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
            return usage();
        presses.push_back(sequence[0]);
    }

    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    apply_dark_style();
    if (rtl) {
        set_ui_language(kArabicLanguage);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    }
    PreviewWindow pane(nullptr, std::filesystem::path(argv[1]), OutputSummary{});
    if (!pane.create()) {
        std::printf("status %s\n", pane.status().toUtf8().constData());
        return 1;
    }
    QObject::connect(&pane, &PreviewWindow::trim_range_chosen, [](qint64 in, qint64 out) {
        std::printf("trim %lld %lld\n", static_cast<long long>(in), static_cast<long long>(out));
        std::fflush(stdout);
    });
    pane.set_trim_enabled(trim);
    pane.set_bounds(QRect(QPoint(0, 0), size));
    const bool needs_picture = pane.details().has_video;
    const auto arrived = [&] {
        return pane.answered() &&
               (!needs_picture || pane.has_picture() || !pane.status().isEmpty());
    };
    if (!QTest::qWaitFor(arrived, 10000) || (needs_picture && !pane.has_picture())) {
        std::printf("status %s\n", pane.status().toUtf8().constData());
        return 1;
    }
    for (const QKeyCombination& key : presses) {
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(&pane, &press);
        QApplication::sendEvent(&pane, &release);
        if (!QTest::qWaitFor(arrived, 10000))
            return 1;
    }
    QTest::qWait(50);
    const bool saved = pane.grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
    std::printf("status %s\n", pane.status().toUtf8().constData());
    return saved ? 0 : 1;
}
