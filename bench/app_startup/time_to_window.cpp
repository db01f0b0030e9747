// Starts a program and prints the milliseconds from its start to the moment its window, found by
// title, is mapped on the X display, then the program's peak resident memory (VmHWM) once its first
// paint had time to finish. Waits for the X server's map events instead of polling, so that the
// measuring takes no processor time from the measured program on a busy machine. On a busy machine
// the time also holds waits for a processor: the program's own processor time and its time spent
// ready but waiting (both until the window was mapped, summed over the threads still running
// then) tell the two apart.
// usage: app_time_to_window TITLE HOLD_MS PROGRAM [ARGS...]
// Prints "MILLISECONDS KILOBYTES CPU_MILLISECONDS WAITING_MILLISECONDS"; exits 1 when no such
// window appears within 60 s.
#include <xcb/xcb.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace {

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, 1024), nullptr), &std::free);
    if (!reply) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

struct Titles {
    xcb_atom_t netWmName;
    xcb_atom_t utf8;
};

bool viewable(xcb_connection_t* x, xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The window itself, or (under a window manager, which maps its frame last) a window inside it.
bool holdsTitle(xcb_connection_t* x, xcb_window_t window, const std::string& title, const Titles& atoms,
                int depth) {
    if ((property(x, window, atoms.netWmName, atoms.utf8) == title ||
         property(x, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title) &&
        viewable(x, window)) {
        return true;
    }
    if (depth == 0) {
        return false;
    }
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr),
                                       &std::free);
    if (!tree) {
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (holdsTitle(x, children[i], title, atoms, depth - 1)) {
            return true;
        }
    }
    return false;
}

// Processor time and time waiting for a processor, in nanoseconds, of all threads of the process.
std::pair<double, double> schedulerTimes(pid_t pid) {
    double running = 0;
    double waiting = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* task = readdir(dir)) {
            if (task->d_name[0] == '.') {
                continue;
            }
            std::ifstream stat(tasks + "/" + task->d_name + "/schedstat");
            double run = 0;
            double wait = 0;
            if (stat >> run >> wait) {
                running += run;
                waiting += wait;
            }
        }
        closedir(dir);
    }
    return {running, waiting};
}

long peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE HOLD_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int holdMs = std::atoi(argv[2]);

    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const Titles atoms{atom(x, "_NET_WM_NAME"), atom(x, "UTF8_STRING")};
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }

    double shown = -1;
    std::pair<double, double> times{};
    const double deadline = start + 60000;
    pollfd connection{xcb_get_file_descriptor(x), POLLIN, 0};
    while (shown < 0 && nowMs() < deadline) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(x), &std::free);
        if (!event) {
            if (xcb_connection_has_error(x)) {
                break;
            }
            poll(&connection, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) {
            continue;
        }
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        if (holdsTitle(x, map->window, title, atoms, 2)) {
            shown = nowMs();
            times = schedulerTimes(pid);
        }
    }

    long peak = -1;
    if (shown >= 0) {
        usleep(static_cast<useconds_t>(holdMs) * 1000);
        peak = peakResidentKb(pid);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(x);
    if (shown < 0) {
        std::fprintf(stderr, "no window titled \"%s\" appeared\n", title.c_str());
        return 1;
    }
    std::printf("%.1f %ld %.1f %.1f\n", shown - start, peak, times.first / 1e6, times.second / 1e6);
    return 0;
}
