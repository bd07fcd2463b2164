/*
 * Reduces a URL to one readable place and isolates it before formatting, so the surrounding
 * sentence cannot reorder it.
 */
#include "shell/open_failure.h"

#include "shell/bidi_text.h"
#include "shell/ui_text.h"

#include <QDir>

namespace vemo::gui {

QString open_failure_text(const QUrl& url) {
    const QString where =
        url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    return format_ui_text(TextId::no_program_can_open, {isolated(where)});
}

} // namespace vemo::gui
