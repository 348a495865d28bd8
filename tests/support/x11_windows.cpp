#include "support/x11_windows.hpp"

#include "support/test_support.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <functional>

namespace test_support {
namespace {

// Windows of other processes come and go while the tree is walked; an error
// about one of them must not end the test (Xlib's default handler exits).
int ignore_errors(Display*, XErrorEvent*) { return 0; }

struct Display_ {
    Display_() { XSetErrorHandler(ignore_errors); }
    Display* display = XOpenDisplay(nullptr);
    ~Display_() {
        if (display) XCloseDisplay(display);
    }
};

std::string title_of(Display* display, Window window) {
    Atom utf8_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, utf8_name, 0, 1024, False, utf8_string, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

long pid_of(Display* display, Window window) {
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        if (count == 1) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

Window find(Display* display, Window root, const std::string& title, pid_t pid) {
    if (title_of(display, root) == title && pid_of(display, root) == pid) return root;
    Window parent = 0, unused = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &unused, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = find(display, children[i], title, pid);
    if (children) XFree(children);
    return found;
}

// True when a window manager runs on the display (it names its check window on the root).
bool manages_windows(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* value = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False),
                           0, 1, False, XA_WINDOW, &type, &format, &count, &left, &value) == Success &&
        type == XA_WINDOW && count == 1;
    if (value) XFree(value);
    return found;
}

}  // namespace

unsigned long window_id(const std::string& title, pid_t pid) {
    Display_ x;
    if (!x.display) return 0;
    return find(x.display, DefaultRootWindow(x.display), title, pid);
}

bool window_exists(const std::string& title, pid_t pid) { return window_id(title, pid) != 0; }

bool request_window_close(const std::string& title, pid_t pid) {
    Display_ x;
    if (!x.display) return false;
    const Window window = find(x.display, DefaultRootWindow(x.display), title, pid);
    if (!window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.display, window, False, NoEventMask, &event);
    XFlush(x.display);
    return true;
}

bool focus_window(const std::string& title, pid_t pid) {
    Display_ x;
    if (!x.display) return false;
    // A window can take the focus only once it is on the screen.
    return eventually([&] {
        const Window window = find(x.display, DefaultRootWindow(x.display), title, pid);
        XWindowAttributes attributes{};
        if (!window || !XGetWindowAttributes(x.display, window, &attributes) || attributes.map_state != IsViewable)
            return false;
        if (manages_windows(x.display)) {
            // A window manager decides which window is active: ask it, as a
            // task bar does, or it takes the focus back.
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = window;
            request.xclient.message_type = XInternAtom(x.display, "_NET_ACTIVE_WINDOW", False);
            request.xclient.format = 32;
            request.xclient.data.l[0] = 2;  // asked by a pager or task bar: always honoured
            request.xclient.data.l[1] = CurrentTime;
            XSendEvent(x.display, DefaultRootWindow(x.display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &request);
        } else {
            XRaiseWindow(x.display, window);
            XSetInputFocus(x.display, window, RevertToParent, CurrentTime);
        }
        XSync(x.display, False);
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(x.display, &focused, &revert);
        return focused == window;
    });
}

namespace {

void send_key(Display* display, KeySym keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code != 0) XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
}

void press(Display* display, KeySym key, const std::vector<KeySym>& modifiers) {
    for (KeySym modifier : modifiers) send_key(display, modifier, true);
    send_key(display, key, true);
    send_key(display, key, false);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) send_key(display, *modifier, false);
    XSync(display, False);
}

}  // namespace

void press_key(const std::string& key, const std::vector<std::string>& modifiers) {
    Display_ x;
    if (!x.display) return;
    std::vector<KeySym> held;
    for (const auto& modifier : modifiers) held.push_back(XStringToKeysym(modifier.c_str()));
    press(x.display, XStringToKeysym(key.c_str()), held);
}

void type_text(const std::string& text) {
    Display_ x;
    if (!x.display) return;
    for (unsigned char character : text) {
        const KeySym keysym = character;  // printable ASCII keysyms are their own codes
        const KeyCode code = XKeysymToKeycode(x.display, keysym);
        const bool shifted = code != 0 && XkbKeycodeToKeysym(x.display, code, 0, 0) != keysym;
        press(x.display, keysym, shifted ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{});
    }
}

bool window_manager_runs(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const bool runs = manages_windows(x);
    XCloseDisplay(x);
    return runs;
}

}  // namespace test_support
