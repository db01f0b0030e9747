/*
 * Writes XML files meant to exhaust or trick a configuration parser, and loads one in a forked
 * child so that a crash, hang or memory blow-up can't take the test process down. Each builder
 * opens its file through create(), streams the content and ends in finish(), which turns write
 * errors into exceptions. LoadInChild() sets limits in the child, whose exit code is the
 * LoadOutcome from loadAndCheck(); the parent waits and converts the wait status and resource
 * usage into a ChildResult.
 */
#include "hostile/HostileInputs.h"

#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELTO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTO_UNDER_ASAN 1
#endif
#endif

namespace velto::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::ofstream create(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    if (!out) {
        throw std::runtime_error("can't create " + file.string());
    }
    return out;
}

// Streams record errors without throwing, so this one check covers every write since create().
// Flushing first makes a full disk show up here rather than as a truncated input.
fs::path finish(std::ofstream& out, const fs::path& file) {
    if (!out.flush()) {
        throw std::runtime_error("can't write " + file.string());
    }
    return file;
}

fs::path billionLaughs(const fs::path& folder, const fs::path&) {
    const fs::path file = folder / "laughs.xml";
    std::ofstream out = create(file);
    out << kHead << "<!DOCTYPE RestServerConfiguration [\n  <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        out << "  <!ENTITY lol" << level << " \"";
        for (int i = 0; i < 10; ++i) {
            // Level 1 repeats &lol; and level n repeats the entity of level n-1, ten times each,
            // so &lol9; stands for 10^9 copies of a three-letter text: about 3 GB from a tiny
            // file.
            out << "&lol" << (level == 1 ? "" : std::to_string(level - 1)) << ";";
        }
        out << "\">\n";
    }
    out << "]>\n<RestServerConfiguration Version=\"3\"><ConnectionSettings><host>&lol9;</host>"
           "</ConnectionSettings><DbConnections><DbConnectionSettings ID=\"1\" name=\"&lol9;\">"
           "</DbConnectionSettings></DbConnections></RestServerConfiguration>\n";
    return finish(out, file);
}

fs::path externalEntity(const fs::path& folder, const fs::path& marker) {
    const fs::path file = folder / "external.xml";
    std::ofstream out = create(file);
    out << kHead << "<!DOCTYPE RestServerConfiguration [\n"
        << "  <!ENTITY xxe SYSTEM \"file://" << marker.string() << "\">\n"
        << "  <!ENTITY xxe2 SYSTEM \"" << marker.string() << "\">\n"
        << "  <!ENTITY % pe SYSTEM \"file://" << marker.string() << "\">\n  %pe;\n]>\n"
        << "<RestServerConfiguration Version=\"3\"><ConnectionSettings><host>&xxe;</host>"
           "<ServiceName>&xxe2;</ServiceName></ConnectionSettings><DbConnections>"
           "<DbConnectionSettings ID=\"1\" name=\"&xxe;\"></DbConnectionSettings>"
           "</DbConnections></RestServerConfiguration>\n";
    return finish(out, file);
}

fs::path hugeTextNode(const fs::path& folder, const fs::path&) {
    const fs::path file = folder / "huge.xml";
    std::ofstream out = create(file);
    out << kHead << "<RestServerConfiguration Version=\"3\"><ConnectionSettings><host>";
    // One 1 MiB chunk written 100 times gives 104,857,600 characters without holding them all in
    // the writing process.
    const std::string chunk(1 << 20, 'h');
    for (int i = 0; i < 100; ++i) {
        out << chunk;
    }
    out << "</host></ConnectionSettings></RestServerConfiguration>\n";
    return finish(out, file);
}

// The tags are balanced, so depth is the challenge: code that recurses once per level may run out
// of stack. outerClose must close what outerOpen opened, or bad syntax alone could get the
// document refused.
fs::path deepNesting(const fs::path& folder, const char* name, const char* outerOpen,
                     const char* outerClose) {
    const fs::path file = folder / name;
    std::ofstream out = create(file);
    out << kHead << "<RestServerConfiguration Version=\"3\">" << outerOpen;
    constexpr int kLevels = 100'000;
    for (int i = 0; i < kLevels; ++i) {
        out << "<a>";
    }
    for (int i = 0; i < kLevels; ++i) {
        out << "</a>";
    }
    out << outerClose << "</RestServerConfiguration>\n";
    return finish(out, file);
}

fs::path randomBytes(const fs::path& folder, const fs::path&) {
    const fs::path file = folder / "random.xml";
    std::ofstream out = create(file);
    // The fixed seed yields the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(5);
    std::string bytes(1 << 20, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    out << bytes;
    return finish(out, file);
}

bool holds(const std::string& value, const std::string& marker) {
    return value.find(marker) != std::string::npos;
}

// Runs in the child and must let no exception out, because one would unwind into the child's copy
// of the test runner. Anything thrown other than Exception, such as std::bad_alloc at the address
// space limit, becomes kOtherException.
int loadAndCheck(const fs::path& file, const std::string& markerText) {
    try {
        TRestServerConfiguration configuration;
        configuration.LoadConfiguration(file.string());
        // Every text of the table's fields.
        const auto holdsMarker = [&](const TFieldValue& value) {
            const auto* text = std::get_if<std::string>(&value);
            return text != nullptr && holds(*text, markerText);
        };
        for (const TServerField& f : ServerFields()) {
            if (holdsMarker(f.get(configuration.ServerConnectionSettings()))) {
                return kMarkerInValues;
            }
        }
        for (const TDbConnectionSettings& e : configuration.DbSettingsCollection()) {
            for (const TEntryField& f : EntryFields()) {
                if (holdsMarker(f.get(e))) {
                    return kMarkerInValues;
                }
            }
        }
        return kLoaded;
    } catch (const Exception&) {
        return kRefused;
    } catch (...) {
        return kOtherException;
    }
}

} // namespace

const std::vector<HostileInput>& HostileInputs() {
    static const std::vector<HostileInput> inputs = {
        {"billion laughs", billionLaughs},
        {"external entity", externalEntity},
        {"100 MiB text node", hugeTextNode},
        {"100000 levels in an unknown element",
         [](const fs::path& folder, const fs::path&) {
             return deepNesting(folder, "deep-unknown.xml", "<Unknown>", "</Unknown>");
         }},
        {"100000 levels in a value element",
         [](const fs::path& folder, const fs::path&) {
             return deepNesting(folder, "deep-value.xml", "<ConnectionSettings><host>",
                                "</host></ConnectionSettings>");
         }},
        {"random bytes", randomBytes},
    };
    return inputs;
}

ChildResult LoadInChild(const fs::path& file, const std::string& markerText,
                        unsigned long long addressSpaceBytes, unsigned timeoutSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
#ifndef VELTO_UNDER_ASAN
        const rlimit limit{addressSpaceBytes, addressSpaceBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            // 100 lies outside LoadOutcome, so a limit that couldn't be set isn't mistaken for a
            // load result.
            _exit(100);
        }
#else
        (void)addressSpaceBytes;
#endif
        // A pending alarm isn't inherited across fork, so it has to be set here in the child. Zero
        // would mean no time limit.
        alarm(timeoutSeconds);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit()
        // would run and flush a second time.
        _exit(loadAndCheck(file, markerText));
    }
    int status = 0;
    rusage usage{};
    // A signal handled in the parent can interrupt the wait; giving up then would leave the child
    // unreaped.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("wait4 failed");
        }
    }
    ChildResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakRssKiB = usage.ru_maxrss;
    return result;
}

} // namespace velto::test
