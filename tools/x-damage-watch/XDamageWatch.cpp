// Watches what an X client paints, from the outside: every window (at any depth) whose
// _NET_WM_PID is the given pid gets an XDamage object, and every repaint of such a window
// prints one line "<ms since the epoch> damage <window> <x> <y> <width> <height>" with the
// window's place on the root window at that moment. New windows are picked up every 100 ms.
// With "--pixels TOP", once the repaints waiting are read, each repainted window's picture below
// TOP (window coordinates) is read back and one more line printed: "<ms> pixels <window> <text
// rows> <brightest>". A pixel's level is its darkest channel, so white text counts at any
// opacity (level 8: about 3 %) and the red-brown glow (level 7 at most) does not; a text row is
// a row crossed by four or more separate runs of such pixels (glyph strokes), which the body's
// one-pixel outline never makes; <brightest> is the highest level on the text rows. The picture
// is read after every repaint already queued, so it is never credited to an earlier repaint than
// the one that drew it.
//
//   x-damage-watch PID [--pixels TOP]
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <set>
#include <vector>

namespace {

constexpr int kLit = 8;      // the darkest channel of a text pixel: white at about 3 % and up
constexpr int kTextRuns = 4; // separate lit runs that make a row of text

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

long windowPid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    long pid = -1;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
        pid = *static_cast<uint32_t *>(xcb_get_property_value(r));
    std::free(r);
    return pid;
}

void collect(xcb_connection_t *c, xcb_window_t w, std::vector<xcb_window_t> &out)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    for (int i = 0; i < n; ++i) {
        out.push_back(children[i]);
        collect(c, children[i], out);
    }
    std::free(tree);
}

// Reads the window's picture below `top` back and prints how much text it shows (see above).
void printPixels(xcb_connection_t *c, xcb_window_t w, int top)
{
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return;
    const int width = g->width, height = g->height - top, depth = g->depth;
    std::free(g);
    if (height <= 0 || width <= 0 || depth < 24)
        return;
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, int16_t(top), uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (!image)
        return;
    const long long t = nowMs();
    const uint8_t *data = xcb_get_image_data(image);
    const long length = xcb_get_image_data_length(image);
    int textRows = 0;
    int brightest = 0;
    // 24- and 32-bit depths come as 4 bytes a pixel, blue first, rows without padding.
    for (int y = 0; y < height && long(y + 1) * width * 4 <= length; ++y) {
        const uint8_t *row = data + long(y) * width * 4;
        int runs = 0, rowBrightest = 0;
        bool inRun = false;
        for (int x = 0; x < width; ++x) {
            const int level = std::min({row[x * 4], row[x * 4 + 1], row[x * 4 + 2]});
            const bool lit = level >= kLit;
            runs += lit && !inRun;
            inRun = lit;
            rowBrightest = std::max(rowBrightest, level);
        }
        if (runs >= kTextRuns) {
            ++textRows;
            brightest = std::max(brightest, rowBrightest);
        }
    }
    std::free(image);
    std::printf("%lld pixels 0x%x %d %d\n", t, w, textRows, brightest);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--pixels") == 0)) {
        std::fprintf(stderr, "usage: x-damage-watch PID [--pixels TOP]\n");
        return 2;
    }
    const long pid = std::atol(argv[1]);
    const int pixelsTop = argc == 4 ? std::atoi(argv[3]) : -1;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x-damage-watch: cannot open the display\n");
        return 1;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        std::fprintf(stderr, "x-damage-watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    std::set<xcb_window_t> watched;

    auto scan = [&] {
        std::vector<xcb_window_t> all;
        collect(c, root, all);
        for (xcb_window_t w : all) {
            if (watched.count(w) || windowPid(c, w, pidAtom) != pid)
                continue;
            const xcb_damage_damage_t d = xcb_generate_id(c);
            xcb_damage_create(c, d, w, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
            watched.insert(w);
            std::printf("%lld window 0x%x\n", nowMs(), w);
        }
        xcb_flush(c);
        std::fflush(stdout);
    };

    scan();
    const int fd = xcb_get_file_descriptor(c);
    auto nextScan = nowMs() + 100;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const long long wait = nextScan - nowMs();
        ::poll(&p, 1, wait > 0 ? int(wait) : 0);
        std::set<xcb_window_t> repainted;
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == ext->first_event + XCB_DAMAGE_NOTIFY) {
                auto *n = reinterpret_cast<xcb_damage_notify_event_t *>(e);
                const long long t = nowMs();
                // Back to "nothing damaged", so that the next repaint reports again.
                xcb_damage_subtract(c, n->damage, XCB_NONE, XCB_NONE);
                xcb_translate_coordinates_reply_t *at =
                    xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, n->drawable, root, 0, 0), nullptr);
                std::printf("%lld damage 0x%x %d %d %d %d %d %d %d %d\n", t, n->drawable, at ? at->dst_x : 0,
                            at ? at->dst_y : 0, n->geometry.width, n->geometry.height, n->area.x, n->area.y,
                            n->area.width, n->area.height);
                std::free(at);
                std::fflush(stdout);
                repainted.insert(n->drawable);
            }
            std::free(e);
        }
        if (pixelsTop >= 0) {
            for (xcb_window_t w : repainted)
                printPixels(c, w, pixelsTop);
        }
        if (xcb_connection_has_error(c))
            return 0;
        if (nowMs() >= nextScan) {
            scan();
            nextScan = nowMs() + 100;
        }
    }
}
