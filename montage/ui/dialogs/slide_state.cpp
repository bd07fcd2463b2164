/*
 * Turns the slide dialog's state into the slide part a clip keeps.
 */
#include "montage/ui/dialogs/slide_state.h"

#include "shell/utf8_text.h"

namespace vemo::gui {

vemo::ClipSlide make_clip_slide(const montage::SlideDialogState& state) {
    vemo::ClipSlide slide;
    slide.present = true;
    slide.theme = state.theme;
    slide.layout = state.layout;
    QString title = state.title, body = state.body;
    // Edits copies, as `state` is const; "a\r\nb" becomes "a\nb", so the line break stays.
    title.remove(QChar(u'\r'));
    body.remove(QChar(u'\r'));
    slide.title = to_utf8(title);
    slide.body = to_utf8(body);
    slide.picture = state.picture;
    slide.motions = state.motions;
    return slide;
}

} // namespace vemo::gui
