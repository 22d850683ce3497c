// Test helper for a real X display: lists the top-level windows with their titles, and
// asks one to close the way a window manager does (WM_DELETE_WINDOW).
//   vq_xwin list          one "ID<TAB>TITLE" line per mapped top-level window
//   vq_xwin close ID
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Prefers the UTF-8 title that newer programs set and falls back to the older WM_NAME. Empty means
// the window has neither.
std::string title(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False), netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so 1024 reads up to 4096 bytes. A property of another type
    // yields no items, and the empty text then leads to the fallback.
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
        out.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
        if (!out.empty()) return out;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

}  // namespace

// Exit codes: 0 done, 2 wrong arguments, 3 no display.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 3;
    const std::string cmd = argv[1];
    if (cmd == "list") {
        Window root = DefaultRootWindow(d), r, p, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(d, root, &r, &p, &kids, &n);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            // Skips windows that are not on screen; those without a title are left out below.
            if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
            std::string t = title(d, kids[i]);
            if (!t.empty()) std::printf("0x%lx\t%s\n", kids[i], t.c_str());
        }
        if (kids) XFree(kids);
    } else if (cmd == "close" && argc > 2) {
        // Base 0 accepts the 0x form that "list" prints.
        Window w = std::strtoul(argv[2], nullptr, 0);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server sends the event to the client that created the
        // window, which then decides itself how to close.
        XSendEvent(d, w, False, NoEventMask, &ev);
        XFlush(d);
    } else {
        return 2;
    }
    XCloseDisplay(d);
    return 0;
}
