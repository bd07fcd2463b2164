// The editor's child controls as a new editor holds them, in English and in Arabic: every id
// once, in the creation (and tab) order, with its kind, page, text, range, tooltip, fixed combo
// contents, reading direction and font.
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/layout/pages.h"
#include "montage/ui/panels/project_templates.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "testing/gui/scratch_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace vemo::gui {
namespace {

using Kind = MontageWindow::ControlKind;

// Builds a real editor window for each test and compares its child controls with fixed
// expectations. ControlsFixture::open() sets the language and reading direction for the whole
// process, then creates the editor; TearDown() closes it and puts English back. kControls is
// matched by position against the editor's child_controls, so adding or moving a control means
// changing the same row here. Its ids, kinds and pages hold for Arabic too, while its texts are
// compared in English only. The other tests look controls up by id and check ranges, tooltips,
// combo contents, fonts and directions.
struct Expected {
    // 0 stands for a control without an id, such as a caption or a slider's value text. Many rows
    // share it, so these can be told apart only by their position; every other id may occur once.
    int id;
    // Compared with what control_kind_name() returns. For buttons the last character is also the
    // style number, so "button2" expects style 2.
    const char* kind;
    int page; // -1: the header strip
    const char* text;
};

// Every control in creation order, English texts: a button's or check box's own text, else the
// caption made just before it.
constexpr Expected kControls[] = {
    {400, "canvas", -1, ""},
    {401, "timeline", -1, ""},
    {402, "button0", -1, "Play"},
    {403, "button0", -1, "Set In ["},
    {404, "button0", -1, "Set Out ]"},
    {405, "button0", -1, "Undo"},
    {406, "button0", -1, "Redo"},
    {407, "static", -1, "00:00:00.000  /  00:00:00.000"},
    {0, "label", 0, "Project name"},
    {408, "edit", 0, "Project name"},
    {0, "label", 0, "Template"},
    {624, "combo", 0, "Template"},
    {0, "label", 0, "Width"},
    {409, "edit", 0, "Width"},
    {0, "label", 0, "Height"},
    {410, "edit", 0, "Height"},
    {0, "label", 0, "Frame rate"},
    {411, "edit", 0, "Frame rate"},
    {0, "label", 0, "Total duration"},
    {412, "static", 0, "00:00:00.000"},
    {413, "list", 1, ""},
    {414, "button1", 1, "Add Files"},
    {420, "button0", 1, "Add slide"},
    {439, "button0", 1, "Edit slide"},
    {440, "button0", 1, "Artist drawing"},
    {415, "button2", 1, "Remove clip"},
    {416, "button0", 1, "Move up"},
    {417, "button0", 1, "Move down"},
    {418, "button1", 1, "Split"},
    {419, "button2", 1, "Delete selection"},
    {0, "label", 1, "Speed"},
    {421, "edit", 1, "Speed"},
    {0, "label", 1, "Rotation"},
    {422, "combo", 1, "Rotation"},
    {0, "label", 1, "Framing"},
    {423, "combo", 1, "Framing"},
    {0, "label", 1, "Zoom"},
    {424, "edit", 1, "Zoom"},
    {425, "button0", 1, "Reset crop"},
    {0, "label", 1, "In"},
    {426, "edit", 1, "In"},
    {0, "label", 1, "Out"},
    {427, "edit", 1, "Out"},
    {0, "label", 1, "Volume"},
    {428, "edit", 1, "Volume"},
    {434, "check", 1, "Mute clip audio"},
    {0, "label", 1, "Fade in"},
    {429, "edit", 1, "Fade in"},
    {0, "label", 1, "Fade out"},
    {430, "edit", 1, "Fade out"},
    {0, "label", 1, "Low EQ (100 Hz)"},
    {431, "edit", 1, "Low EQ (100 Hz)"},
    {0, "label", 1, "Mid EQ (1 kHz)"},
    {432, "edit", 1, "Mid EQ (1 kHz)"},
    {0, "label", 1, "High EQ (8 kHz)"},
    {433, "edit", 1, "High EQ (8 kHz)"},
    {435, "check", 1, "Noise reduction"},
    {436, "button1", 1, "Add keyframe"},
    {437, "button0", 1, "Remove keyframe"},
    {442, "button0", 1, "Set In ["},
    {438, "button0", 1, "Live effects"},
    {443, "button0", 1, "Set Out ]"},
    {0, "static", 1, "Select a clip on the timeline."},
    {475, "list", 2, ""},
    {0, "label", 2, "Transition"},
    {476, "combo", 2, "Transition"},
    {0, "label", 2, "Duration (s)"},
    {477, "edit", 2, "Duration (s)"},
    {478, "button1", 2, "Add effect"},
    {479, "button2", 2, "Remove effect"},
    {480, "list", 3, ""},
    {481, "button1", 3, "Add title"},
    {482, "button2", 3, "Remove title"},
    {483, "button0", 3, "Import SRT"},
    {484, "button0", 3, "Export SRT"},
    {616, "button1", 3, "Speech to text"},
    {0, "label", 3, "Title type"},
    {485, "combo", 3, "Title type"},
    {0, "label", 3, "Title text"},
    {486, "text", 3, "Title text"},
    {0, "label", 3, "Text size"},
    {487, "edit", 3, "Text size"},
    {0, "label", 3, "Text color"},
    {488, "edit", 3, "Text color"},
    {489, "button0", 3, "Pick color…"},
    {0, "label", 3, "Font file"},
    {490, "edit", 3, "Font file"},
    {491, "button0", 3, "Browse…"},
    {0, "label", 3, "Start time"},
    {492, "edit", 3, "Start time"},
    {0, "label", 3, "End time"},
    {493, "edit", 3, "End time"},
    {582, "check", 3, "Linked to clip"},
    {0, "label", 3, "Animation"},
    {494, "multi", 3, "Animation"},
    {0, "label", 3, "Text effect"},
    {495, "multi", 3, "Text effect"},
    {0, "label", 3, "Speed"},
    {496, "edit", 3, "Speed"},
    {497, "button0", 3, "Show motion path trail"},
    {498, "button0", 3, "Use title text as path"},
    {499, "button0", 3, "Use image as path"},
    {500, "button1", 3, "Add keyframe"},
    {501, "button0", 3, "Remove keyframe"},
    {0, "label", 3, "Entrance animation"},
    {605, "combo", 3, "Entrance animation"},
    {0, "label", 3, "Entrance duration"},
    {606, "edit", 3, "Entrance duration"},
    {0, "label", 3, "Emphasis animation"},
    {607, "combo", 3, "Emphasis animation"},
    {0, "label", 3, "Emphasis duration"},
    {608, "edit", 3, "Emphasis duration"},
    {0, "label", 3, "Exit animation"},
    {609, "combo", 3, "Exit animation"},
    {0, "label", 3, "Exit duration"},
    {610, "edit", 3, "Exit duration"},
    {0, "label", 3, "Animation speed"},
    {611, "edit", 3, "Animation speed"},
    {0, "label", 3, "Motion curve"},
    {612, "combo", 3, "Motion curve"},
    {613, "button1", 3, "Text"},
    {614, "button0", 3, "Timing"},
    {615, "button0", 3, "Animation"},
    {0, "label", 4, "Shape category"},
    {565, "combo", 4, "Shape category"},
    {0, "label", 4, "Shape"},
    {566, "gallery", 4, "Shape"},
    {562, "button1", 4, "Add shape"},
    {563, "button0", 4, "Add image"},
    {617, "button1", 4, "Timing"},
    {618, "button0", 4, "Style"},
    {619, "button0", 4, "Text"},
    {620, "button0", 4, "Animation"},
    {0, "label", 4, "Image file"},
    {567, "edit", 4, "Image file"},
    {568, "button0", 4, "Browse…"},
    {561, "list", 4, ""},
    {564, "button2", 4, "Remove shape/image"},
    {441, "button0", 4, "Replace"},
    {0, "label", 4, "Timeline position"},
    {569, "edit", 4, "Timeline position"},
    {0, "label", 4, "End time"},
    {570, "edit", 4, "End time"},
    {0, "label", 4, "Size"},
    {571, "edit", 4, "Size"},
    {0, "label", 4, "Horizontal position"},
    {572, "edit", 4, "Horizontal position"},
    {0, "label", 4, "Vertical position"},
    {573, "edit", 4, "Vertical position"},
    {0, "label", 4, "Opacity"},
    {574, "edit", 4, "Opacity"},
    {0, "label", 4, "Fill"},
    {575, "edit", 4, "Fill"},
    {576, "button0", 4, "Pick color…"},
    {0, "label", 4, "Outline"},
    {577, "edit", 4, "Outline"},
    {578, "button0", 4, "Pick color…"},
    {0, "label", 4, "Outline width"},
    {579, "edit", 4, "Outline width"},
    {580, "check", 4, "Shadow"},
    {581, "check", 4, "Linked to clip"},
    {601, "check", 4, "Outline only"},
    {603, "check", 4, "Image mask"},
    {0, "label", 4, "Mask shape"},
    {604, "combo", 4, "Mask shape"},
    {0, "label", 4, "Text"},
    {584, "edit", 4, "Text"},
    {0, "label", 4, "Text size"},
    {585, "edit", 4, "Text size"},
    {0, "label", 4, "Text effect"},
    {587, "multi", 4, "Text effect"},
    {0, "label", 4, "Animation"},
    {588, "multi", 4, "Animation"},
    {0, "label", 4, "Text colour"},
    {586, "edit", 4, "Text colour"},
    {589, "button0", 4, "Pick color…"},
    {0, "label", 4, "Entrance animation"},
    {591, "combo", 4, "Entrance animation"},
    {0, "label", 4, "Emphasis animation"},
    {592, "combo", 4, "Emphasis animation"},
    {0, "label", 4, "Exit animation"},
    {593, "combo", 4, "Exit animation"},
    {0, "label", 4, "Animation speed"},
    {594, "edit", 4, "Animation speed"},
    {0, "label", 4, "Motion curve"},
    {602, "combo", 4, "Motion curve"},
    {0, "label", 4, "Entrance duration"},
    {598, "edit", 4, "Entrance duration"},
    {0, "label", 4, "Emphasis duration"},
    {599, "edit", 4, "Emphasis duration"},
    {0, "label", 4, "Exit duration"},
    {600, "edit", 4, "Exit duration"},
    {0, "label", 4, "Rotation"},
    {597, "edit", 4, "Rotation"},
    {595, "button1", 4, "Add keyframe"},
    {596, "button0", 4, "Remove keyframe"},
    {590, "edit", 4, ""},
    {0, "label", 5, "Brightness"},
    {502, "slider", 5, "Brightness"},
    {0, "value", 5, "0.00"},
    {0, "label", 5, "Contrast"},
    {503, "slider", 5, "Contrast"},
    {0, "value", 5, "1.00"},
    {0, "label", 5, "Saturation"},
    {504, "slider", 5, "Saturation"},
    {0, "value", 5, "1.00"},
    {0, "label", 5, "Film grain"},
    {505, "slider", 5, "Film grain"},
    {0, "value", 5, "0"},
    {509, "check", 5, "Apply filters to selected clip"},
    {510, "button1", 5, "Add keyframe"},
    {511, "button0", 5, "Remove keyframe"},
    {507, "button0", 5, "Filters (0)"}, // its caption counts the ticked filters
    {0, "static", 5, ""},
    {508, "edit", 5, ""},
    {506, "static", 5, ""},
    {512, "check", 5, "Grayscale"},
    {513, "check", 5, "VHS shift"},
    {514, "check", 5, "Blur"},
    {515, "check", 5, "Chromatic aberration"},
    {516, "check", 5, "Flash"},
    {517, "check", 5, "Glitch"},
    {518, "check", 5, "Color shift"},
    {519, "check", 5, "Filmic"},
    {520, "check", 5, "Vignette"},
    {521, "check", 5, "Sepia"},
    {522, "check", 5, "Invert"},
    {523, "check", 5, "Sharpen"},
    {524, "check", 5, "Pixelate"},
    {525, "check", 5, "Posterize"},
    {526, "check", 5, "Duotone"},
    {527, "check", 5, "Emboss"},
    {528, "check", 5, "Solarize"},
    {529, "check", 5, "Threshold"},
    {530, "check", 5, "Mirror"},
    {531, "check", 5, "Flip vertical"},
    {532, "check", 5, "Warm"},
    {533, "check", 5, "Cool"},
    {534, "check", 5, "Teal & Orange"},
    {535, "check", 5, "Faded film"},
    {0, "label", 5, "Music file"},
    {536, "edit", 5, "Music file"},
    {537, "button0", 5, "Browse…"},
    {0, "label", 5, "Music volume"},
    {538, "slider", 5, "Music volume"},
    {0, "value", 5, "25%"},
    {539, "check", 5, "Duck music"},
    {540, "check", 5, "Mute original audio"},
    {0, "label", 5, "Ducking strength"},
    {541, "slider", 5, "Ducking strength"},
    {0, "value", 5, "8x"},
    {0, "label", 5, "Ducking speed"},
    {542, "combo", 5, "Ducking speed"},
    {0, "label", 5, "Fade in (s)"},
    {543, "edit", 5, "Fade in (s)"},
    {0, "label", 5, "Fade out (s)"},
    {544, "edit", 5, "Fade out (s)"},
    {445, "list", 6, ""},
    {446, "button1", 6, "Add audio"},
    {447, "button2", 6, "Remove audio"},
    {448, "button1", 6, "Split audio"},
    {0, "label", 6, "Timeline position"},
    {449, "edit", 6, "Timeline position"},
    {0, "label", 6, "Source in"},
    {450, "edit", 6, "Source in"},
    {0, "label", 6, "Source out"},
    {451, "edit", 6, "Source out"},
    {0, "label", 6, "Fade in"},
    {452, "edit", 6, "Fade in"},
    {0, "label", 6, "Fade out"},
    {453, "edit", 6, "Fade out"},
    {0, "label", 6, "Volume"},
    {454, "slider", 6, "Volume"},
    {0, "value", 6, "0%"},
    {0, "label", 6, "Pan"},
    {458, "slider", 6, "Pan"},
    {0, "value", 6, "0%"},
    {0, "label", 6, "Low EQ (100 Hz)"},
    {455, "slider", 6, "Low EQ (100 Hz)"},
    {0, "value", 6, "0.0 dB"},
    {0, "label", 6, "Mid EQ (1 kHz)"},
    {456, "slider", 6, "Mid EQ (1 kHz)"},
    {0, "value", 6, "0.0 dB"},
    {0, "label", 6, "High EQ (8 kHz)"},
    {457, "slider", 6, "High EQ (8 kHz)"},
    {0, "value", 6, "0.0 dB"},
    {459, "check", 6, "Noise reduction"},
    {460, "button1", 6, "Add keyframe"},
    {461, "button0", 6, "Remove keyframe"},
    {462, "list", 7, ""},
    {463, "button1", 7, "Add video overlay"},
    {464, "button2", 7, "Remove overlay"},
    {0, "label", 7, "Timeline position"},
    {465, "edit", 7, "Timeline position"},
    {583, "check", 7, "Linked to clip"},
    {0, "label", 7, "Source in"},
    {466, "edit", 7, "Source in"},
    {0, "label", 7, "Source out"},
    {467, "edit", 7, "Source out"},
    {0, "label", 7, "Size"},
    {468, "slider", 7, "Size"},
    {0, "label", 7, "Horizontal position"},
    {469, "slider", 7, "Horizontal position"},
    {0, "label", 7, "Vertical position"},
    {470, "slider", 7, "Vertical position"},
    {0, "label", 7, "Opacity - 100%"},
    {471, "slider", 7, "Opacity - 100%"},
    {0, "label", 7, "Volume - 100%"},
    {472, "slider", 7, "Volume - 100%"},
    {473, "button1", 7, "Add keyframe"},
    {474, "button0", 7, "Remove keyframe"},
    {0, "label", 8, "Container"},
    {545, "combo", 8, "Container"},
    {0, "label", 8, "Video codec"},
    {546, "combo", 8, "Video codec"},
    {0, "label", 8, "Quality mode"},
    {547, "combo", 8, "Quality mode"},
    {0, "label", 8, "CRF"},
    {548, "edit", 8, "CRF"},
    {0, "label", 8, "Bitrate (kbps)"},
    {549, "edit", 8, "Bitrate (kbps)"},
    {0, "label", 8, "Hardware"},
    {550, "combo", 8, "Hardware"},
    {0, "label", 8, "Preset"},
    {551, "combo", 8, "Preset"},
    {0, "label", 8, "Export profile"},
    {552, "combo", 8, "Export profile"},
    {0, "label", 8, "Output file"},
    {553, "edit", 8, "Output file"},
    {554, "button0", 8, "Browse…"},
    {555, "button1", 8, "Start export"},
    {556, "button2", 8, "Cancel export"},
    {557, "progress", 8, ""},
    {0, "static", 8, ""},
    {0, "static", 8, ""},
    {559, "text", 8, ""},
    {560, "static", 8, "Select a clip on the timeline."},
};

// Separates the kinds that show their text themselves from those that are known by a caption. An
// edit, combo or slider is described by the label before it, but a check box or button keeps its
// own text. A new kind with a text of its own has to be added here, or shown_text() may report a
// caption instead.
bool own_text(Kind kind) {
    return kind == Kind::button0 || kind == Kind::button1 || kind == Kind::button2 ||
           kind == Kind::check || kind == Kind::label || kind == Kind::value ||
           kind == Kind::static_text;
}

// QAbstractButton covers push buttons and check boxes alike. A widget that is neither a label nor
// a button, such as the canvas or the progress bar, gives a null string, which becomes "" in
// toStdString() and so matches the empty texts in kControls.
QString widget_text(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return {};
}

QString shown_text(const MontageWindow::ChildControl& c) {
    // For slider 502 this returns the caption "Brightness", while the value control after it goes
    // on to widget_text() and returns its own "0.00". A control without a caption also goes on to
    // widget_text(), so the label is not read when it is null.
    if (!own_text(c.kind) && c.label)
        return c.label->text();
    return widget_text(c.widget);
}

// Gives the rows in display order. A widget that is not a combo, or a null one, gives an empty
// list, because qobject_cast then returns null.
QStringList items_of(QWidget* w) {
    QStringList items;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    return items;
}

// googletest makes a new fixture object for every test, so no editor is shared between tests. The
// language and the layout direction are not part of the object, though: they belong to the process
// and would leak into the next test if TearDown() did not reset them. Each test calls open()
// itself because the language differs.
class ControlsFixture : public ::testing::Test {
protected:
    void open(int language) {
        // The order matters. ui_layout_direction() takes no argument, so the language has to be
        // set before it is asked, and both have to be in place before the window is built, since
        // the tests expect the new controls to carry the right texts and directions already.
        set_ui_language(language);
        QApplication::setLayoutDirection(ui_layout_direction());
        editor = std::make_unique<MontageWindow>(nullptr);
        // Set between construction and create(), so that it is already in force while the window
        // is being made.
        editor->suppress_recovery_offer = true;
        ASSERT_TRUE(editor->create());
    }
    void TearDown() override {
        // The editor goes first, so that no window is alive while the language and direction
        // change back. Language 0 is English, the state the next test starts from.
        editor.reset();
        set_ui_language(0);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    QWidget* at(int id) const { return editor->control(id); }
    // Null when the id is unknown or the control is not a combo, so call it with combo ids only.
    QComboBox* combo(int id) const { return qobject_cast<QComboBox*>(at(id)); }

    // Declared before `editor`, so it is destroyed after it: members go in reverse order, and the
    // scratch data outlasts the window.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
};

// Walks the editor's records and kControls side by side. A control that is inserted, dropped or
// moved shifts all the rows after it, so the first reported index is the one to look at.
TEST_F(ControlsFixture, EveryControlOnceInOrderWithKindPageAndText) {
    open(0);
    const auto& made = editor->child_controls;
    // Fatal, because the loop below uses one index for both sequences and would read past the end
    // of kControls if the editor held more controls than the table.
    ASSERT_EQ(made.size(), std::size(kControls));
    std::set<int> ids;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Expected& e = kControls[i];
        const auto& c = made[i];
        // Fatal as well, since the lines below use the widget without another check.
        ASSERT_TRUE(c.widget) << i;
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_STREQ(MontageWindow::control_kind_name(c.kind), e.kind) << e.id;
        EXPECT_EQ(c.page, e.page) << e.id;
        EXPECT_EQ(shown_text(c).toStdString(), e.text) << e.id << " at " << i;
        // Controls without an id must not carry an object name. They skip the rest because their
        // shared 0 would fail the check for repeated ids.
        if (e.id == 0) {
            EXPECT_TRUE(c.widget->objectName().isEmpty()) << i;
            continue;
        }
        // insert() returns false in `second` when the id is already in the set, which catches an
        // id given to two controls.
        EXPECT_TRUE(ids.insert(e.id).second) << "twice: " << e.id;
        EXPECT_EQ(c.widget->objectName(), QString::number(e.id));
        // Looking the id up must lead back to the very widget in this record, not merely to one of
        // the same kind.
        EXPECT_EQ(editor->control(e.id), c.widget.data());
        const std::string kind = e.kind;
        if (kind.rfind("button", 0) == 0) {
            // The digit is taken from the kind's name: for "button1", '1' - '0' gives 1.
            EXPECT_EQ(c.widget->property("vemo-style").toInt(), kind.back() - '0') << e.id;
        }
    }
    // 0 is shared by many controls, so looking it up has to find nothing rather than the first
    // caption.
    EXPECT_EQ(editor->control(0), nullptr);
    // The ids in kControls run from 400 to 624, so 999 belongs to no control.
    constexpr int kNoSuchControl = 999;
    EXPECT_EQ(editor->control(kNoSuchControl), nullptr);

    // The members later code reaches the controls through.
    EXPECT_EQ(editor->canvas, at(400));
    EXPECT_EQ(editor->timeline, at(401));
    EXPECT_EQ(editor->undo_button, at(405));
    EXPECT_EQ(editor->redo_button, at(406));
    EXPECT_EQ(editor->time_label, at(407));
    EXPECT_EQ(editor->clip_list, at(413));
    EXPECT_EQ(editor->audio_list, at(445));
    EXPECT_EQ(editor->overlay_list, at(462));
    EXPECT_EQ(editor->transition_list, at(475));
    EXPECT_EQ(editor->title_list, at(480));
    EXPECT_EQ(editor->graphic_list, at(561));
    EXPECT_EQ(editor->filters_button, at(507));
    EXPECT_EQ(editor->filter_search, at(508));
    EXPECT_EQ(editor->filter_options, at(506));
    EXPECT_EQ(editor->export_progress, at(557));
    // The cast brings the log's pointer to the base type that at() returns, so both sides are
    // compared as QWidget pointers.
    EXPECT_EQ(static_cast<QWidget*>(editor->export_log.data()), at(559));
    EXPECT_EQ(editor->status_label, at(560));
    // Filter i has the id 512 + i: the first box is 512 and the last, i = 23, is 535. The ids
    // therefore have to stay in one unbroken run in filter order.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(editor->filter_checks[static_cast<std::size_t>(i)], at(512 + i)) << i;
    EXPECT_EQ(editor->filters_button->text(), "Filters (0)");
    EXPECT_EQ(at(590)->parentWidget(), at(400)); // the in-place editor sits on the canvas
    EXPECT_EQ(at(508)->parentWidget(), editor->filters_panel.data());
    EXPECT_EQ(at(512)->parentWidget(), at(506));
    // The Filters panel is a window of its own, although its controls are recorded under page 5.
    // That is why the tests below treat it separately from the main frame.
    EXPECT_TRUE(editor->filters_panel->isWindow());
}

// Covers what a newly opened editor shows, what it lets the user press and where Tab goes.
// Visibility can be checked only after show(), because isVisible() is false for a widget whose
// window is hidden.
TEST_F(ControlsFixture, HiddenDisabledAndTabOrder) {
    open(0);
    editor->show();
    // Lets Qt handle the events that show() has queued before any widget is asked about its state.
    QApplication::processEvents();
    // The editor opens on the Project page: the header strip and that page's own controls.
    for (const auto& c : editor->child_controls) {
        // True for direct children of the frame only. The in-place editor 590 sits on the canvas
        // and the filter boxes sit in their panel, so for them the expected result is hidden
        // whatever their page.
        const bool on_frame = c.widget->parentWidget() == editor->window();
        // A control the page's scroll keeps out of sight counts as shown.
        const bool shown =
            c.widget->isVisible() || c.widget->property(kScrolledOutProperty).toBool();
        // Checks both directions: controls of the header strip (page -1) and of the Project page
        // must be shown, and those of all other pages must not be.
        EXPECT_EQ(shown, on_frame && (c.page < 0 || c.page == kProjectPage)) << c.id;
    }
    // The panel's own controls are shown inside it, so they appear with it.
    for (int id : {506, 508, 512, 535})
        EXPECT_TRUE(at(id)->isVisibleTo(editor->filters_panel)) << id;

    // A new editor has nothing selected and no edit to undo or redo, so these three start
    // disabled.
    EXPECT_FALSE(at(419)->isEnabled());
    EXPECT_FALSE(editor->undo_button->isEnabled());
    EXPECT_FALSE(editor->redo_button->isEnabled());
    // Split, Start export and Cancel export are enabled from the start, even with no clip selected
    // and no export running.
    for (int id : {402, 403, 418, 414, 555, 556})
        EXPECT_TRUE(at(id)->isEnabled()) << id;

    // Tab order is creation order, within the frame and within the Filters panel.
    for (QWidget* window : {editor->window(), editor->filters_panel.data()}) {
        std::vector<QWidget*> expected;
        // Takes the records in creation order and keeps those that lie in this window and accept
        // focus by Tab. Labels and other widgets without Tab focus drop out.
        for (const auto& c : editor->child_controls)
            if (c.widget->window() == window && (c.widget->focusPolicy() & Qt::TabFocus))
                expected.push_back(c.widget);
        // Without this, two empty lists would compare equal and the check would prove nothing.
        ASSERT_FALSE(expected.empty());
        std::vector<QWidget*> chain;
        const std::set<QWidget*> wanted(expected.begin(), expected.end());
        // Qt's focus chain is a ring, so the walk ends when it comes back to the window it started
        // from. It also passes through widgets that are not recorded controls, such as the inner
        // parts of a list; `wanted` filters them out and leaves the order of the rest unchanged.
        for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
            if (wanted.count(w))
                chain.push_back(w);
        EXPECT_EQ(chain, expected);
    }
}

// In every row the page step is a tenth of the range in whole numbers: -120 to 120 spans 240 and
// gives 24, 5 to 100 spans 95 and gives 9, 1 to 20 spans 19 and gives 1.
TEST_F(ControlsFixture, SliderRangesPageStepsAndValueTexts) {
    open(0);
    struct Case {
        int id, min, max, page;
        const char* value; // "" for none
    };
    const Case cases[] = {
        {502, -100, 100, 20, "0.00"},   {503, 0, 200, 20, "1.00"},  {504, 0, 300, 30, "1.00"},
        {505, 0, 100, 10, "0"},         {538, 0, 100, 10, "25%"},   {541, 1, 20, 1, "8x"},
        {454, 0, 200, 20, "0%"},        {458, -100, 100, 20, "0%"}, {455, -120, 120, 24, "0.0 dB"},
        {457, -120, 120, 24, "0.0 dB"}, {468, 5, 100, 9, ""},       {472, 0, 200, 20, ""},
    };
    for (const Case& c : cases) {
        auto* slider = qobject_cast<QSlider*>(at(c.id));
        ASSERT_TRUE(slider) << c.id;
        EXPECT_EQ(slider->minimum(), c.min) << c.id;
        EXPECT_EQ(slider->maximum(), c.max) << c.id;
        EXPECT_EQ(slider->pageStep(), c.page) << c.id;
        EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
        // The record ties the slider to its value text. That text has id 0, so it cannot be
        // reached through at().
        const auto* record = editor->child_control(c.id);
        // An empty string means that the slider must have no value text at all, not an empty one.
        // Slider 472 is such a case: its figure stands in the caption, "Volume - 100%".
        if (*c.value) {
            // A missing value text is turned into "", which differs from the expected text, so the
            // check fails with the id instead of reading through a null pointer.
            EXPECT_EQ(record->value ? record->value->text().toStdString() : "", c.value) << c.id;
        } else {
            EXPECT_FALSE(record->value) << c.id;
        }
    }
    auto* bar = qobject_cast<QProgressBar*>(at(557));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->minimum(), 0);
    // The bar counts in thousandths of the whole, so one percent is 10 steps.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 0);
}

// A tooltip is the button's caption, two spaces and the keys in brackets. "Set In [" with the key
// "[" therefore becomes "Set In [  ([)".
TEST_F(ControlsFixture, TooltipsNameTheirKeys) {
    open(0);
    const std::map<int, const char*> tips{
        {402, "Play / pause  (Space)"},
        {403, "Set In [  ([)"},
        {404, "Set Out ]  (])"},
        {405, "Undo  (Ctrl+Z)"},
        {406, "Redo  (Ctrl+Y)"},
        {418, "Split  (S · Ctrl+B)"},
        {448, "Split audio  (S · Ctrl+B)"},
    };
    // Goes over all controls, not only those in the map, so a tooltip that turns up elsewhere
    // fails too. Buttons 442 and 443 on page 1 have the same captions as 403 and 404 but must have
    // no tooltip.
    for (const auto& c : editor->child_controls) {
        const auto tip = tips.find(c.id);
        EXPECT_EQ(c.widget->toolTip().toStdString(), tip == tips.end() ? "" : tip->second) << c.id;
    }
}

TEST_F(ControlsFixture, FixedComboContents) {
    open(0);
    // Number of rows for each combo id. 565 is expected to be empty in a new editor. The
    // multi-choice controls 494, 495, 587 and 588 are combos as well and need their entry here.
    const std::map<int, int> counts{
        {422, 4},  {423, 2},  {624, 47}, {476, 59}, {485, 4}, {494, 17}, {495, 10},
        {605, 6},  {607, 8},  {609, 6},  {612, 5},  {565, 0}, {604, 16}, {587, 10},
        {588, 16}, {591, 19}, {592, 10}, {593, 18}, {602, 5}, {542, 3},  {545, 3},
        {546, 3},  {547, 2},  {550, 5},  {551, 9},  {552, 6},
    };
    for (const auto& c : editor->child_controls) {
        auto* box = qobject_cast<QComboBox*>(c.widget.data());
        if (!box)
            continue;
        // Every combo in the editor needs an entry in `counts`. The check is fatal because
        // counts.at() on the next line throws for an id that is missing.
        ASSERT_TRUE(counts.count(c.id)) << "unexpected combo " << c.id;
        EXPECT_EQ(box->count(), counts.at(c.id)) << c.id;
        // Chosen by the page refresh: the Project and Export pages show the project from the
        // start, the ducking speed's runs with the first one, and the empty Titles page shows the
        // first entrance, emphasis and exit rows; the others choose once an item is selected.
        static const std::set<int> shown{624, 545, 546, 547, 550, 551, 552};
        const bool first_row =
            c.id == kTitleEntranceCombo || c.id == kTitleEmphasisCombo || c.id == kTitleExitCombo;
        // Three outcomes for the combos not in `shown`: the ducking speed stands on row 1, which
        // is "Normal", the three title animation combos stand on row 0, and the rest stand on -1,
        // Qt's index for no choice.
        if (!shown.count(c.id))
            EXPECT_EQ(box->currentIndex(), c.id == kDuckingSpeedCombo ? 1
                                           : first_row                ? 0
                                                                      : -1)
                << c.id;
    }
    EXPECT_EQ(items_of(at(422)), (QStringList{"0°", "90°", "180°", "270°"}));
    EXPECT_EQ(items_of(at(423)), (QStringList{"Fit", "Fill"}));
    EXPECT_EQ(items_of(at(485)).back(), "Subtitle cue");
    EXPECT_EQ(items_of(at(542)), (QStringList{"Slow", "Normal", "Fast"}));
    EXPECT_EQ(items_of(at(547)), (QStringList{"CRF (constant quality)", "VBR (target bitrate)"}));
    EXPECT_EQ(items_of(at(551)).front(), "0 — Fastest");
    EXPECT_EQ(items_of(at(551)).back(), "8 — Slowest");
    EXPECT_EQ(items_of(at(552)).front(), "Use project settings");
    EXPECT_EQ(items_of(at(550)).front(), "Auto (GPU when available)");
    EXPECT_EQ(items_of(at(494)).back(), "Free motion path");
    EXPECT_EQ(items_of(at(588)).back(), "Fill colour"); // without the motion path
    // Titles and shapes must offer the same text effects in the same order.
    EXPECT_EQ(items_of(at(495)), items_of(at(587)));
    EXPECT_EQ(items_of(at(604))[10], "Heart");
    const QStringList transitions = items_of(at(476));
    // Row i must show the name of transition i, so the combo's order is the numbering of the
    // transitions. Sorting the rows would break this.
    for (int i = 0; i < 59; ++i)
        EXPECT_EQ(transitions[i], from_utf8(transition_display_name(i))) << i;
    const QStringList templates = items_of(at(624));
    // The same rule for templates: the row number is the template's number, over all 47 rows.
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(templates[i], project_template_label(i)) << i;
    EXPECT_EQ(combo(624)->maxVisibleItems(), 16);
    EXPECT_EQ(combo(494)->maxVisibleItems(), 8);
    EXPECT_FALSE(combo(494)->isEditable());
    // The animation combos keep a number in the item data, and code that needs the animation has
    // to read it from there rather than from the row index.
    EXPECT_EQ(combo(591)->itemData(0).toInt(), 0);
    // Starts at row 1, so the first row is left out of the category check. Every other row of
    // combo 592 must carry an animation of category 1.
    for (int row = 1; row < combo(592)->count(); ++row)
        EXPECT_TRUE(graphic_animation_in_category(combo(592)->itemData(row).toInt(), 1)) << row;
}

TEST_F(ControlsFixture, FontsByRole) {
    open(0);
    // These controls use the fixed-width font at 13 pixels: four of the lists and the export log.
    // The audio list 445 and the shape list 561 are lists too but keep the normal 14 pixels.
    const std::set<int> mono{413, 475, 480, 462, 559};
    for (const auto& c : editor->child_controls) {
        const QFont f = c.widget->font();
        EXPECT_EQ(f.pixelSize(), mono.count(c.id) ? 13 : 14) << c.id;
    }
    EXPECT_TRUE(editor->font_mono.fixedPitch());
    EXPECT_EQ(editor->font_semibold.pixelSize(), 15);
    EXPECT_EQ(editor->font_semibold.weight(), QFont::DemiBold);
    EXPECT_EQ(editor->font_small.pixelSize(), 11);
    EXPECT_EQ(editor->font_icons.pixelSize(), 16);
    // Made again as a whole, the fonts reach every control again.
    editor->font_normal = QFont();
    editor->create_fonts();
    // One control from each group is enough here: 402 has the normal font and 413 the fixed-width
    // one.
    EXPECT_EQ(at(402)->font().pixelSize(), 14);
    EXPECT_EQ(at(413)->font().pixelSize(), 13);
}

// Checks that the language changes texts and directions but not the set of controls. Ids, kinds
// and pages must match the English table row by row.
TEST_F(ControlsFixture, ArabicMirrorsAllButTheLeftToRightControls) {
    open(kArabicLanguage);
    // Fatal because the loop indexes child_controls by the length of kControls.
    ASSERT_EQ(editor->child_controls.size(), std::size(kControls));
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        const auto& c = editor->child_controls[i];
        EXPECT_EQ(c.id, kControls[i].id) << i;
        EXPECT_STREQ(MontageWindow::control_kind_name(c.kind), kControls[i].kind) << i;
        EXPECT_EQ(c.page, kControls[i].page) << i;
    }
    // The six lists, the shape gallery, the four multi-choice controls and the in-place editor
    // keep their direction in Arabic. The filter boxes 512 to 535 are added as a range below.
    const std::set<int> left_to_right{413, 475, 480, 445, 462, 561, 566, 494, 495, 587, 588, 590};
    for (const auto& c : editor->child_controls) {
        // A control that is a window of its own is left out of the direction check.
        if (c.widget->isWindow())
            continue;
        const bool ltr = left_to_right.count(c.id) || (c.id >= 512 && c.id <= 535);
        EXPECT_EQ(c.widget->layoutDirection(), ltr ? Qt::LeftToRight : Qt::RightToLeft) << c.id;
        if (c.kind == Kind::label || c.id == kStatusLabel) {
            // The status line reads from the right too.
            EXPECT_EQ(static_cast<QLabel*>(c.widget.data())->alignment(),
                      Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter)
                << c.id;
        }
    }
    // The Unicode marks that open and close a left-to-right stretch. Around the keys they keep
    // "Ctrl+B" in its order inside a right-to-left tooltip.
    const QString lre(QChar(0x202A)), pdf(QChar(0x202C));
    // The key of the Play button is a translated word of its own, text 531, while the keys of
    // Split below are the same letters in every language.
    EXPECT_EQ(at(402)->toolTip(), ui_text(520) + "  (" + lre + ui_text(531) + pdf + ")");
    EXPECT_EQ(at(418)->toolTip(), ui_text(201) + "  (" + lre + "S · Ctrl+B" + pdf + ")");
    EXPECT_EQ(items_of(at(476))[1], QString::fromUtf8("تلاشي"));
    EXPECT_EQ(items_of(at(547))[0], "CRF (constant quality)"); // the same in every language
    EXPECT_EQ(shown_text(*editor->child_control(kProjectNameEdit)), ui_text(142));
    // Shows that text 142 really differs between Arabic and English; otherwise the line above
    // would pass with an untranslated caption too.
    EXPECT_NE(ui_text(142), QString::fromUtf8(ui_text_utf8_for(0, 142)));
}

TEST_F(ControlsFixture, SearchCueInEachLanguage) {
    // The position is the language number, with English at 0 and Arabic at 1. A new language needs
    // its cue at its own number.
    const char* cues[kUiLanguageCount] = {
        "Search filters...", "ابحث عن فلتر...",   "Rechercher des filtres...",
        "Filter suchen...",  "Buscar filtros...", "Pesquisar filtros...",
        "Filtreleri ara...", "搜索滤镜...",       "フィルターを検索...",
        "필터 검색...",
    };
    for (int language = 0; language < kUiLanguageCount; ++language) {
        open(language);
        auto* search = qobject_cast<QLineEdit*>(at(508));
        ASSERT_TRUE(search) << language;
        EXPECT_EQ(search->placeholderText(), QString::fromUtf8(cues[language])) << language;
        // A second text from the same window, to show that the language reached the ordinary
        // controls as well as the search field.
        EXPECT_EQ(shown_text(*editor->child_control(kPlayButton)), ui_text(192)) << language;
        // Closes this editor before the next round changes the language. Otherwise the old window
        // would still exist while open() builds the new one, since the assignment there destroys
        // the old editor only after the new one is constructed.
        editor.reset();
    }
}

} // namespace
} // namespace vemo::gui
