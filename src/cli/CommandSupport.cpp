#include "cli/CommandSupport.h"

#include "config/LegacyValues.h"
#include "config/SafeFile.h"
#include "config/XmlParseError.h"
#include "protection/Errors.h"

#include <botan/mem_ops.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace velto::cli {

namespace {

// The terminal's settings while a prompt has echo off, for the signal handlers to put back, and
// the prompt's own, for a program continued after a stop.
volatile sig_atomic_t terminalChanged = 0;
termios terminalBefore{};
termios terminalQuiet{};

void writeError(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

extern "C" void onInterrupt(int signal) {
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
    }
    const int removed = RemoveTemporariesOfSavesInProgress();
    writeError(signal == SIGINT    ? "velto-config: interrupted by SIGINT"
               : signal == SIGTERM ? "velto-config: interrupted by SIGTERM"
               : signal == SIGQUIT ? "velto-config: interrupted by SIGQUIT"
                                   : "velto-config: interrupted by SIGHUP");
    writeError(removed > 0 ? "; the save was abandoned and the file left as it was\n" : "\n");
    ::_exit(128 + signal);
}

// Ctrl-Z at a prompt: the shell gets its terminal back as it was, and the prompt its silence when
// the program is continued in the foreground.
extern "C" void onStop(int) {
    const int savedErrno = errno;
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
    }
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    ::raise(SIGTSTP);
    // Pending until unblocked: the program stops here and goes on after SIGCONT.
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalQuiet);
    }
    errno = savedErrno;
}

} // namespace

TLoadReport LoadFile(TRestServerConfiguration& configuration, const std::string& path,
                     const TLoadOptions& options) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw EArgumentException("\"" + path + "\" is a folder, not a configuration file");
    }
    try {
        return configuration.LoadConfiguration(path, options);
    } catch (const EXmlError& e) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
            throw EXmlError("\"" + path + "\" is empty (" + e.what() + ")");
        }
        const auto* parse = dynamic_cast<const EXmlParseError*>(&e);
        if (parse == nullptr) {
            throw;
        }
        std::string where = "\"" + path + "\"";
        if (const auto& position = parse->PositionInFile()) {
            where +=
                ", line " + std::to_string(position->line) + ", column " + std::to_string(position->column);
        } else {
            where += ", at byte " + std::to_string(parse->Offset()) + " of its text as UTF-8";
        }
        throw EXmlError(where + ": " + e.what());
    }
}

void RefuseUnreadableLegacyValues(const TRestServerConfiguration& configuration, bool force) {
    if (force) {
        return;
    }
    const std::vector<TValueLocation> places = UnreadableLegacyValues(configuration);
    if (!places.empty()) {
        throw EArgumentException(UnreadableLegacyValuesMessage(places) +
                                 ". Nothing was saved; give --force to save them as they are");
    }
}

TSaveResult SaveTo(TRestServerConfiguration& configuration, const std::string& output,
                   CommandContext& context) {
    if (output != "-") {
        return configuration.SaveConfigFile(output);
    }
    context.out << configuration.ConfigFileText();
    return TSaveResult::Written;
}

SecretText::~SecretText() {
    Botan::secure_scrub_memory(FValue.data(), FValue.size());
}

std::string PromptWithoutEcho(CommandContext& context, std::string_view prompt) {
    termios before{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        terminalBefore = before;
        terminalChanged = 1;
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        terminalQuiet = quiet;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    context.err << prompt << std::flush;
    std::string line;
    const bool read = static_cast<bool>(std::getline(context.in, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        terminalChanged = 0;
    }
    context.err << "\n";
    if (!read) {
        throw EArgumentException("No value given: the input ended");
    }
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    return line;
}

SecretText ReadSecret(CommandContext& context, std::string_view prompt, bool allowEmpty) {
    if (!context.stdinIsTerminal) {
        SecretText value(ReadInputValue(context.in));
        if (value.get().empty() && !allowEmpty) {
            throw EArgumentException(
                "No value given: stdin is empty (give --allow-empty to use an empty value)");
        }
        return value;
    }
    SecretText first(PromptWithoutEcho(context, prompt));
    if (first.get().empty() && !allowEmpty) {
        throw EArgumentException("No value given (give --allow-empty to use an empty value)");
    }
    const SecretText again(PromptWithoutEcho(context, "Again: "));
    if (first.get() != again.get()) {
        throw EArgumentException("The two values differ; nothing was changed");
    }
    return first;
}

SecretText ReadSecretFile(const std::string& path) {
    return SecretText(WithoutTrailingLineBreak(ReadRegularFile(path)));
}

void InstallInterruptHandlers() {
    constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEnding) {
        sigaddset(&action.sa_mask, signal);
    }
    sigaddset(&action.sa_mask, SIGTSTP);
    struct sigaction stop = action;
    stop.sa_handler = onStop;
    // A prompt's read goes on after the stop instead of failing.
    stop.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
        struct sigaction before {};
        // A signal the caller ignores (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, signal == SIGTSTP ? &stop : &action, nullptr);
    }
}

} // namespace velto::cli
