// The records of one artist drawing: its settings, the drawing state with the picture planes,
// the simulated paper and the one random generator, and the strokes it plans. A DrawingState
// belongs to one thread at a time; only the pigment unmixing spreads work over its own workers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace vemo::montage {

// What the artist drawing dialog chooses. The later program keeps the current choice; these
// defaults are the one it starts from.
struct ArtistDrawingSettings {
    bool coloured = false;       // false: graphite pencil, true: colour pencils
    double duration = 40.0;      // seconds of video
    bool fade_background = true; // subject mask, and a 6 % faded border instead of 2 %
};

// A W*H plane of floats in rows from the top, index x + y*W.
using Plane = std::vector<float>;

struct PointF {
    float x = 0;
    float y = 0;
};
using Polyline = std::vector<PointF>;

// One picture pixel as read by the picture reader, each channel 0..1.
struct PixelRgb {
    float red = 0;
    float green = 0;
    float blue = 0;
};

// A structure tensor's two planes: the direction along the edge (radians) and how clean it is.
struct StructureTensor {
    Plane orientation;
    Plane coherence;
};

// How a pass asks for a stroke.
struct StrokeStyle {
    float radius = 1;          // brush radius in picture pixels
    float strength = 0;        // what one stamp deposits
    int32_t kind = 0;          // 0..19: time share and ordering group
    float grain_influence = 0; // how much the paper grain breaks the stroke up
    float max_density = 1;     // graphite density the stroke builds towards
    int32_t medium = 0;        // 0 graphite, 1 colour pencil, 2 stump, 3 hard eraser, 4 soft eraser
    int32_t pigment = -1;      // index into DrawingState::pigments for medium 1, else -1
};

struct DrawingStroke {
    int64_t first_point = 0; // index into DrawingState::points
    int64_t point_count = 0;
    int32_t kind = 0;
    int32_t group = 0; // DrawingState::group_counter when the stroke was added
    int32_t medium = 0;
    int32_t pigment = -1;
    float radius = 1;
    float strength = 0;
    float grain_influence = 0;
    float max_density = 1;
};

struct StrokePoint {
    float x = 0; // picture pixels
    float y = 0;
    float pressure = 1;
};

// One output-canvas pixel hidden under the drawn pencil.
struct SavedPixel {
    int64_t offset = 0; // byte offset into the canvas
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
};

// A graphite stroke put aside by the colour mode for a later pass.
struct DeferredStroke {
    Polyline polyline;
    std::vector<float> pressures;
    float strength = 0;
};

// The output canvas as the frame loop's stamps reach it: picture pixel (x, y) is canvas pixel
// (offset_x + x, offset_y + y); bytes are blue, green, red, alpha in rows from the top.
struct StampCanvas {
    int32_t width = 0; // picture width W
    int32_t offset_x = 0;
    int32_t offset_y = 0;
    uint8_t* bytes = nullptr;
    int32_t canvas_width = 0; // in pixels
};

inline constexpr int kind_count = 20;
inline constexpr int pigment_count = 13;

// Share of the video time per stroke kind, graphite pencil mode and colour mode.
inline constexpr std::array<double, kind_count> pencil_kind_weights = {
    0.06, 0.13, 0.10, 0.12, 0.16, 0.10, 0.03, 0.15, 0.03, 0,
    0,    0,    0,    0,    0,    0,    0.07, 0.04, 0.03, 0.02};
inline constexpr std::array<double, kind_count> colour_kind_weights = {
    0.06, 0.12, 0, 0, 0, 0, 0, 0, 0, 0.11, 0.11, 0.10, 0.04, 0.17, 0, 0.17, 0.06, 0.04, 0.04, 0.02};

// The pencil colours as 0xRRGGBB, in pigment index order, and the paper they are measured on.
inline constexpr std::array<uint32_t, pigment_count> pencil_colours = {
    0xF3DCAE, 0xF6C3A6, 0xF0D34A, 0xE58A8C, 0xD98A4E, 0xC2503E, 0x8FC4E0,
    0x6FA860, 0x3F74B8, 0x8A5A3C, 0x2C3F78, 0x8D8F96, 0x3A2A24};
inline constexpr std::array<float, 3> paper_rgb = {246, 243, 236};

// The Mulberry32 generator: advances `state` and returns a float in [0, 1) with 24 bits.
inline float mulberry32_next(uint32_t& state) {
    state += 0x6D2B79F5u;
    uint32_t s = state;
    uint32_t t = (s ^ (s >> 15)) * (s | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<float>((t ^ (t >> 14)) >> 8) * (1.0f / 16777216.0f);
}

class DrawingState {
public:
    // Builds the state of a W x H picture (W, H >= 48; `pixels` holds W*H entries, rows from the
    // top). Throws std::invalid_argument for a size or pixel count that does not fit, and
    // std::bad_alloc when the planes cannot be allocated.
    DrawingState(int width, int height, const std::vector<PixelRgb>& pixels, bool coloured,
                 bool fade_background, std::function<void()> progress_hook);

    DrawingState(const DrawingState&) = delete;
    DrawingState& operator=(const DrawingState&) = delete;

    // The next value of the drawing's one random generator.
    float next_random() { return mulberry32_next(rng_state); }

    // Runs the progress hook, if any; the hook throws to cancel.
    void report_progress() {
        if (progress_hook)
            progress_hook();
    }

    // Fills tone, subject_mask, the shading targets, flatness, hatch_angle, the edges, the
    // centre of interest and the grain. Throws whatever the progress hook throws.
    void analyse();

    // Image operations on W x H planes. Each returns a new plane; none changes the state.
    Plane blur(const Plane& plane, int radius) const;
    Plane gradient_magnitude(const Plane& plane) const;
    Plane edge_map(int radius) const; // of tone, weighted by subject_mask
    StructureTensor structure_tensor(int pre_radius, int tensor_radius) const; // of tone
    Plane kuwahara(const Plane& plane, int radius) const;

    // Moves the subject's mean tone towards 0.46 and raises local contrast in flat pictures.
    void adjust_tones(const Plane& first_mask);

    // The subject mask found by a geodesic distance from the picture's upper border.
    Plane find_subject() const;

    // Construction lines (kind 0) and the first outlines (kind 1).
    void plan_construction_lines();
    // Straight construction strokes for points first..last of `polyline`.
    void add_construction_segment(const Polyline& polyline, size_t first, size_t last);
    // Reorders `strokes` into drawing order: by kind, then outwards from the centre of interest.
    void order_strokes();

    // --- stroke routines (owned by the stroke files) ---
    // The construction lines and the run call the declarations below; their definitions and
    // any further routines belong to the stroke files. All of them run on the drawing's thread;
    // each throws what the progress hook throws (after which the state is only fit to destroy)
    // and std::bad_alloc when memory runs out.

    // The parameters of one stage of colour-pencil hatching (hatch_pigment).
    struct PigmentLayerStyle {
        std::array<float, 2> angle_offsets{}; // radians, the first direction, then the second
        int32_t spacing = 3;                  // pixels between parallel lines
        float length = 0;
        float radius = 1;
        float threshold = 0; // the need below which nothing is laid
        float cap = 1;       // highest pressure
        float gain = 1;      // pressure per unit of need
        int32_t kind = 9;
        uint64_t min_points = 10; // a line is kept when twice its points reach this
    };

    // Records a stroke and simulates it on the paper at once; fewer than 3 points add nothing.
    // `pressures` is empty or holds one value per point, and a colour-pencil style names one of
    // the 13 pigments (std::invalid_argument otherwise). In colour mode a graphite stroke of
    // kind 7 goes to deferred_strokes and one of kind 8 is dropped.
    void add_stroke(const Polyline& polyline, const StrokeStyle& style,
                    const std::vector<float>& pressures);
    // Stamps point `index` of `stroke` on the paper planes (graphite, transmittance, deposit).
    void simulate_stamp(const DrawingStroke& stroke, int64_t index);
    // Stamps point `index` of `stroke` on the paper and repaints the canvas pixels it changed.
    void render_stamp(const DrawingStroke& stroke, int64_t index, const StampCanvas& canvas);
    // plane[k] moves by `amount` towards the mean of the nine values 2 pixels apart around k
    // (coordinates clamped to the picture).
    void smear_plane(Plane& plane, int64_t k, float amount);

    // Shuffled, jittered seeds `spacing` apart, 6 pixels in from the border (draws 2 values a
    // seed, then one per shuffle step). std::invalid_argument for a spacing below 1.
    Polyline seed_grid(int spacing);
    // Graphite hatch groups across hatch_angle + angle_offset where `map` exceeds `threshold`.
    void hatch_tone(const Plane& map, float threshold, int spacing, float length,
                    const StrokeStyle& style, float angle_offset, size_t min_points);
    // Colour-pencil hatching of `pigment` in two directions towards the density plane `need`.
    void hatch_pigment(const Plane& need, int pigment, const PigmentLayerStyle& layer);
    // Single long strokes from the strongest parts of `map`, strongest first.
    void lay_long_strokes(const Plane& map, float threshold, float length, float gain, float cap,
                          const StrokeStyle& style);
    // Ridge lines of `map` along the tensor's orientation (its coherence is not read).
    std::vector<Polyline> trace_ridges(const Plane& map, const StructureTensor& tensor, float high,
                                       float low, size_t min_points, int mark_radius, float length);
    // The same along an orientation plane alone (such as fine_orientation), without a copy.
    std::vector<Polyline> trace_ridges_along(const Plane& map, const Plane& orientation, float high,
                                             float low, size_t min_points, int mark_radius,
                                             float length) const;
    // Strokes along the ridge lines of `map`, pressed harder near the centre of interest.
    void add_edge_lines(const Plane& map, float high, float low, size_t min_points, int mark_radius,
                        float length, const StrokeStyle& style);

    // The densities of the 13 pencil colours that turn the paper drawn so far into `target`
    // (R, G, B planes, fractions of 255), times `strength`; solved on worker threads that have
    // all been joined when it returns. Reads the state only. Throws std::invalid_argument for a
    // target of another size and std::bad_alloc, both before any worker starts;
    // std::system_error when a worker cannot be started (the started ones joined first); and
    // what the progress hook throws after the workers.
    std::array<Plane, pigment_count> unmix_pigments(const std::array<Plane, 3>& target,
                                                    float strength);
    // colour_target through kuwahara(radius), then blur(radius / 2).
    std::array<Plane, 3> simplify_colour_target(int radius) const;
    // Workers of the unmixing: 0 takes the hardware thread count; always clamped to 1..16.
    unsigned unmix_worker_count = 0;
    // Starts one unmixing worker; empty means std::jthread. A starter that throws stands for a
    // thread that could not be started.
    std::function<std::jthread(std::function<void()>)> unmix_thread_starter;

    // The stroke passes, in the order the run calls them for its mode.
    void pencil_shading_pass();
    void smudge_pass(int kind, int repeats);
    void detail_pass();
    void colour_pass();
    void closing_pass();
    // --- end of stroke routines ---

    int32_t width;
    int32_t height;
    int32_t pixel_count;
    bool coloured;
    bool fade_background;
    std::function<void()> progress_hook;
    uint32_t rng_state = 7;
    int32_t group_counter = 0;
    std::array<Plane, 3> picture_rgb;           // R, G, B, 0..255
    std::array<Plane, 3> pigment_transmittance; // R, G, B, 1 = clean paper
    std::array<Plane, 3> colour_target;         // R, G, B, empty until the colour pass
    std::array<std::array<float, 3>, pigment_count> pigments{}; // absorbance per channel
    Plane luminance;                                            // 0..255
    Plane tone;                                                 // 0..1
    Plane subject_mask;                                         // 0..1, 1 = subject
    Plane shade_smooth;
    Plane shade_detail;
    Plane flatness;
    Plane hatch_angle; // radians
    Plane edge_strength;
    Plane edge_density;
    Plane grain;
    Plane graphite;       // 0 = clean paper .. 1
    Plane colour_deposit; // written only while not empty
    Plane fine_orientation;
    Plane fine_coherence;
    float focus_x = 0;
    float focus_y = 0;
    float edge_reference = 1;
    std::vector<DeferredStroke> deferred_strokes;
    std::vector<DrawingStroke> strokes;
    std::vector<StrokePoint> points;
};

// The side in pixels of the square cells on which find_subject searches: the grid has at most
// 439 cells along the picture's longer side.
int subject_cell_size(int width, int height);

// The subject-mask refinements that run after the border fade when the background fades.
void extend_portrait_body(DrawingState& state);
void remove_flat_background(DrawingState& state);

} // namespace vemo::montage
