#include "cli/CommandSupport.h"

#include "config/LegacyValues.h"
#include "config/SafeFile.h"
#include "config/XmlParseError.h"
#include "protection/Errors.h"

#include <botan/mem_ops.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <istream>
#include <ostream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace velto::cli {

namespace {

// The terminal's settings while a prompt has echo off, for the signal handler to put back.
volatile sig_atomic_t terminalChanged = 0;
termios terminalBefore{};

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
                                   : "velto-config: interrupted by SIGHUP");
    writeError(removed > 0 ? "; the save was abandoned and the file left as it was\n" : "\n");
    ::_exit(128 + signal);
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

SecretText ReadSecret(CommandContext& context, std::string_view prompt, bool allowEmpty, TSecretInput input) {
    if (!context.stdinIsTerminal) {
        SecretText value = input == TSecretInput::OneLine ? OneLine(ReadSecretInput(context.in))
                                                          : ReadSecretInput(context.in);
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

SecretText ReadSecretInput(std::istream& in) {
    // One buffer of the full size from the start: growing it would leave copies of the secret
    // behind in freed memory.
    std::string bytes(kMaxSecretInput + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    SecretText text(std::move(bytes));
    if (text.get().size() > kMaxSecretInput) {
        throw EArgumentException("stdin holds more than " + std::to_string(kMaxSecretInput / 1024) +
                                 " KiB; a value is a line or two, so nothing was read on");
    }
    return SecretText(WithoutTrailingLineBreak(text.get()));
}

SecretText ReadSecretFile(const std::string& path) {
    auto fail = [&](const std::string& reason) -> EInOutError {
        return EInOutError("Cannot read the file \"" + path + "\": " + reason);
    };
    // Blocking, so that a pipe (or /dev/stdin on one) is read as its writer writes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw fail(std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw fail(std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw fail(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
        throw fail("it is neither a file nor a pipe");
    }
    std::string bytes(kMaxSecretInput + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            Botan::secure_scrub_memory(bytes.data(), bytes.size());
            throw fail(std::strerror(error));
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    SecretText text(std::move(bytes));
    if (text.get().size() > kMaxSecretInput) {
        throw fail("it holds more than " + std::to_string(kMaxSecretInput / 1024) +
                   " KiB; a value is a line or two, so nothing was read on");
    }
    return SecretText(WithoutTrailingLineBreak(text.get()));
}

SecretText OneLine(const SecretText& text) {
    const std::string& all = text.get();
    const std::size_t end = all.find('\n');
    if (end == std::string::npos) {
        return SecretText(all);
    }
    if (all.find_first_not_of("\r\n", end) != std::string::npos) {
        throw EArgumentException("The input holds more than one line; give the value alone, on one line");
    }
    return SecretText(all.substr(0, end > 0 && all[end - 1] == '\r' ? end - 1 : end));
}

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // A signal the caller ignores (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace velto::cli
