// What the two speech-to-text developer tools share: the editor over a stand-in owner with its
// boxes printed, a test catalogue read from a file, and clicks as a user makes them.
#pragma once

#include "captions/model_store.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "testing/caption_models.h"
#include "testing/gui/montage_script.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace vemo::tools {

inline void print_text(const char* head, const QString& text) {
    std::printf("%s: %s\n", head, text.toUtf8().constData());
    std::fflush(stdout);
}

inline ModelCatalogue to_catalogue(const testing::TestCatalogue& rows) {
    ModelCatalogue catalogue;
    for (const auto& r : rows.speech)
        catalogue.add_speech({r.name, r.file, r.size, r.sha256, r.repository});
    for (const auto& r : rows.translation)
        catalogue.add_translation(r.id, r.language,
                                  r.shared ? TranslationModelKind::shared
                                           : TranslationModelKind::dedicated,
                                  r.repository, r.compute_type);
    for (const auto& r : rows.files)
        catalogue.add_translation_file(r.id, r.name, r.size, r.sha256);
    return catalogue;
}

// A left click (press and release) at a point of a widget, delivered as the platform would.
inline void click_at(QWidget* widget, const QPoint& at) {
    if (!widget)
        return;
    const QPointF local(at), global(widget->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Opens the editor on a project (its boxes printed as "box: <caption>: <text>"); null with the
// reason printed when it cannot be made.
inline gui::MontageWindow* open_editor(StandInOwner& owner, MontageProject project) {
    owner.show();
    owner.editor = std::make_unique<gui::MontageWindow>(&owner);
    gui::MontageWindow* w = owner.editor.get();
    w->suppress_recovery_offer = true;
    w->captions_room.caption_services.message_box =
        [](QWidget*, gui::BoxIcon, const QString& caption, const QString& text) {
            std::printf("box: %s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
            std::fflush(stdout);
        };
    w->asker = [](QWidget*, const gui::Question& q) {
        std::printf("question: %s | %s\n", q.caption.toUtf8().constData(),
                    q.text.toUtf8().constData());
        std::fflush(stdout);
        return false;
    };
    w->work_area_override = QRect(0, 0, 1100, 780);
    if (!w->create()) {
        std::printf("error: Cannot open the montage workspace.\n");
        return nullptr;
    }
    w->show();
    w->install_project(std::move(project));
    pump(0);
    return w;
}

} // namespace vemo::tools
