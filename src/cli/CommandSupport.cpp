/*
 * Carries a file edit from lock through load to save, and reads secrets from a terminal, stdin or
 * a file. A command builds its EditLock before it calls LoadFile, because SaveTo later passes the
 * identity taken there to the save as the state it expects to find. PromptWithoutEcho shares the
 * terminal's settings with the signal handlers through file-level variables, so a signal during a
 * prompt can bring the echo back. Secrets read from stdin or a file are put in SecretText before
 * their size is checked, so a refusal scrubs them too.
 */
#include "cli/CommandSupport.h"

#include "config/checks/LegacyValues.h"
#include "config/files/SafeFile.h"
#include "config/xml/XmlParseError.h"
#include "protection/Errors.h"

#include <botan/mem_ops.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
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

// Called from a signal handler, where iostreams may not be used, hence the bare write(2). A short
// write goes on with the rest of the text; an error ends the loop, since there is nowhere left to
// report it.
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
    // The temporaries go before the message is written, because their number chooses its ending:
    // an abandoned save is reported even when an earlier one had completed.
    const int removed = RemoveTemporariesOfSavesInProgress();
    writeError(signal == SIGINT    ? "velto-config: interrupted by SIGINT"
               : signal == SIGTERM ? "velto-config: interrupted by SIGTERM"
               : signal == SIGQUIT ? "velto-config: interrupted by SIGQUIT"
                                   : "velto-config: interrupted by SIGHUP");
    writeError(removed > 0           ? "; the save was abandoned and the file left as it was\n"
               : ASaveHasCompleted() ? "; the change had already been saved\n"
                                     : "\n");
    ::_exit(128 + signal);
}

// Ctrl-Z at a prompt: the shell gets its terminal back as it was, and the prompt its silence when
// the program is continued in the foreground.
extern "C" void onStop(int) {
    // The interrupted code may be just about to read errno, as the read loop in ReadSecretFile
    // does, so the calls made here must not change it.
    const int savedErrno = errno;
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
    }
    struct sigaction ours {};
    struct sigaction stop {};
    // The default action has to be back in place for the signal to stop the process; with this
    // handler still installed, raise would only lead here again. SIGTSTP is blocked while its own
    // handler runs, so the raised signal waits for the unblocking below. It is blocked again
    // before the handler is reinstalled, which keeps a second Ctrl-Z from nesting inside this
    // call.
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
    // The error_code form does not throw: when the path cannot be examined the answer is false,
    // and the load reports the problem itself.
    if (std::filesystem::is_directory(path, ec)) {
        throw EArgumentException("\"" + path + "\" is a folder, not a configuration file");
    }
    try {
        return configuration.LoadConfiguration(path, options);
    } catch (const EXmlError& e) {
        // Looked at only after the parse has failed, to replace a puzzling parser message with the
        // plain fact that the file has no content.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
            throw EXmlError("\"" + path + "\" is empty (" + e.what() + ")");
        }
        const auto* parse = dynamic_cast<const EXmlParseError*>(&e);
        if (parse == nullptr) {
            // Rethrows the caught object itself, keeping its type and message. The parse errors
            // below leave as a plain EXmlError instead, so a caller cannot catch them as
            // EXmlParseError.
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

namespace {

// A whole number of an option, within limits.
int countOption(const ParsedArgs& args, const OptionSpec& option, int fallback, int most) {
    const std::optional<std::string> text = args.value(option.name);
    if (!text) {
        return fallback;
    }
    int value = 0;
    // The whole text has to be consumed: "10s" stops at the "s" and is refused, as are "+5" and "
    // 5", which from_chars does not accept. "-1" parses but falls below 0, and a number too large
    // for int sets the error.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || value < 0 ||
        value > most) {
        throw UsageError(std::string(option.name) + " takes a whole number from 0 to " +
                         std::to_string(most) + ", not \"" + *text + "\"");
    }
    return value;
}

std::chrono::seconds waitOption(const ParsedArgs& args) {
    // The limit is 24 * 3600 = 86400 seconds, one day; 0 is accepted as well.
    return std::chrono::seconds(countOption(args, kWaitOption, kDefaultWaitSeconds, 24 * 3600));
}

std::function<void()> sayWaiting(const std::string& path, std::chrono::seconds wait,
                                 CommandContext& context) {
    // The path and the wait are copied into the callback, but the context is held by reference and
    // has to outlive it.
    return [&context, path, wait] {
        context.err << "velto-config: waiting for another writer of \"" << path << "\" (up to "
                    << wait.count() << " s)" << std::endl;
    };
}

// Tells the option that would override a refusal, keeping the save's own words.
template <class E> [[noreturn]] void refuseWithHint(const E& refusal, const std::string& hint) {
    // Throws the same type E with a longer message, so handlers further up still tell one refusal
    // from another.
    throw E(std::string(refusal.what()) + " (" + hint + ")");
}

} // namespace

EditLock::EditLock(const std::string& input, const ParsedArgs& args, CommandContext& context)
    : FInput(input), FArgs(args) {
    // The result is dropped on purpose: a bad --backups is refused here, before the command loads
    // or asks for anything, and not at the save. FArgs is a reference, so the parsed arguments
    // have to outlive this object.
    countOption(args, kBackupsOption, kDefaultBackups, 1000);
    const std::chrono::seconds wait = waitOption(args);
    std::error_code ec;
    // Only the file written is locked (another output is, for its save); what is no regular file
    // fails at the load with a message of its own.
    if (args.value(kOutputOption.name).value_or(input) != input ||
        !std::filesystem::is_regular_file(input, ec)) {
        return;
    }
    FLock.emplace(input, wait, sayWaiting(input, wait, context));
    // Taken once the lock is held. Taken earlier, it would describe the file as it was before the
    // writer waited for had finished, and the save would refuse that writer's change.
    FIdentity = TakeFileIdentity(input);
}

TSaveResult SaveTo(TRestServerConfiguration& configuration, const std::string& output,
                   CommandContext& context, const EditLock& lock) {
    if (output == "-") {
        context.out << configuration.ConfigFileText();
        return TSaveResult::Written;
    }
    const ParsedArgs& args = lock.Args();
    TSaveOptions options;
    options.force = args.has(kForceOption.name);
    options.backups = countOption(args, kBackupsOption, kDefaultBackups, 1000);
    // Declared outside the branch so that the lock is held until the save has returned or thrown.
    std::optional<TFileLock> outputLock;
    std::error_code ec;
    if (lock.FLock) {
        // Only the locked input has an expected state. Another output was never loaded, so there
        // is nothing to compare it with.
        options.expected = lock.FIdentity;
    } else if (!std::filesystem::exists(output, ec) || std::filesystem::is_regular_file(output, ec)) {
        // A device, a pipe or a folder is refused by the save: no lock file beside it.
        const std::chrono::seconds wait = waitOption(args);
        outputLock.emplace(output, wait, sayWaiting(output, wait, context));
    }
    try {
        return configuration.SaveConfigFile(output, options);
    } catch (const EFileChanged& e) {
        refuseWithHint(e, "give --force to overwrite it anyway");
    } catch (const EReadOnlyFile& e) {
        refuseWithHint(e, "give --force to replace it anyway");
    }
}

SecretText::~SecretText() {
    // An ordinary fill just before destruction could be optimised away; Botan's scrub is made to
    // survive that.
    Botan::secure_scrub_memory(FValue.data(), FValue.size());
}

std::string PromptWithoutEcho(CommandContext& context, std::string_view prompt) {
    termios before{};
    // Fails when stdin is no terminal; the prompt and the read then go ahead without touching any
    // settings.
    const bool terminal = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        // Stored before the flag is raised, so a handler that sees the flag has settings to
        // restore.
        terminalBefore = before;
        terminalChanged = 1;
        termios quiet = before;
        // Only the echo goes. Line editing and the signal keys keep working, so Ctrl-C still
        // reaches onInterrupt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        terminalQuiet = quiet;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    context.err << prompt << std::flush;
    std::string line;
    // False only when the input ends before any character; a last line without a line break still
    // counts. The result is kept until the terminal is restored, so the throw below leaves the
    // echo on.
    const bool read = static_cast<bool>(std::getline(context.in, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        terminalChanged = 0;
    }
    // The Enter that ended the line was not echoed, so the cursor is still behind the prompt.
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
    // A typed value is one line whatever `input` says. An empty one is refused before the second
    // prompt, not after it.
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
    // Asks for one byte more than the limit, 65537 for 65536, so a full buffer proves that the
    // input is too long without reading the rest.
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
    // Closes the descriptor on every way out, the throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Examines the open descriptor and not the path, so the type checked belongs to what is read.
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
    // A pipe may deliver its data in pieces, so reading goes on until the end of input or a full
    // buffer.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, since the scrub might change errno. The bytes are not yet in a
            // SecretText, so a failed read has to wipe them by hand.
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
    // The search starts at the line break itself. "abc\r\n\n" has only breaks from there on and
    // gives "abc"; "abc\nuser" is refused.
    if (all.find_first_not_of("\r\n", end) != std::string::npos) {
        throw EArgumentException("The input holds more than one line; give the value alone, on one line");
    }
    // The test for end > 0 keeps an input that starts with a line break from looking at the
    // character before the first.
    return SecretText(all.substr(0, end > 0 && all[end - 1] == '\r' ? end - 1 : end));
}

void InstallInterruptHandlers() {
    constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEnding) {
        sigaddset(&action.sa_mask, signal);
    }
    // With all five signals in both masks, neither handler can be interrupted by the other or by
    // itself.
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
