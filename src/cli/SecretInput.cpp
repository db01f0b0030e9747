/*
 * Obtains a secret from the terminal, stdin or a file and hands it on in a SecretText, whose
 * destructor scrubs it. ReadSecret chooses between two prompts that must agree and a bounded read
 * of stdin, which OneLine may then cut to its first line. Input from stdin and from files meets
 * the same size limit and loses one trailing line break.
 */
#include "cli/SecretInput.h"

#include "platform/Console.h"
#include "platform/Files.h"
#include "protection/Errors.h"

#include <botan/mem_ops.h>

#include <istream>
#include <ostream>

namespace velto::cli {

SecretText::~SecretText() {
    Botan::secure_scrub_memory(FValue.data(), FValue.size());
}

std::string PromptWithoutEcho(CommandContext& context, std::string_view prompt) {
    std::string line;
    bool read = false;
    {
        // Lives only for this block, so the echo is back before the line break or an error is
        // written.
        const platform::TEchoOff quiet;
        context.err << prompt << std::flush;
        read = static_cast<bool>(std::getline(context.in, line));
    }
    // The user's own Enter was not echoed, so the cursor is still on the prompt's line.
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
    // Only this branch looks at `input`; on a terminal getline already stops at the first line
    // break.
    if (!context.stdinIsTerminal) {
        SecretText value = input == TSecretInput::OneLine ? OneLine(ReadSecretInput(context.in))
                                                          : ReadSecretInput(context.in);
        // Tested after the trailing line break is gone, so an input of just "\n" counts as empty.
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
    // One byte more than the limit is asked for: 65536 bytes are accepted, while a 65537th proves
    // the input too large without reading further.
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short input sets the stream's fail state, so the count, not the state, tells how much
    // arrived.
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
    platform::TReadOptions options;
    // Waiting for a pipe's writer, so that a pipe (or /dev/stdin on one) is read as it writes.
    options.kinds = platform::TReadableKinds::FileOrPipe;
    options.limit = kMaxSecretInput;
    options.secret = true;
    platform::TWholeFile file = platform::ReadWholeFile(platform::PathFromUtf8(path), options);
    switch (file.status) {
    case platform::TReadStatus::Read:
        break;
    case platform::TReadStatus::Failed:
        throw fail(platform::ErrorText(file.error));
    case platform::TReadStatus::Folder:
        throw fail(platform::ErrorText(platform::kIsAFolder));
    case platform::TReadStatus::WrongKind:
        throw fail("it is neither a file nor a pipe");
    case platform::TReadStatus::TooLarge:
        throw fail("it holds more than " + std::to_string(kMaxSecretInput / 1024) +
                   " KiB; a value is a line or two, so nothing was read on");
    }
    const SecretText text(std::move(file.bytes));
    return SecretText(WithoutTrailingLineBreak(text.get()));
}

// "abc\r\n\n" gives "abc", while "abc\ndef" and "\nabc" are refused. Without a "\n" the text is
// returned whole.
SecretText OneLine(const SecretText& text) {
    const std::string& all = text.get();
    const std::size_t end = all.find('\n');
    if (end == std::string::npos) {
        return SecretText(all);
    }
    if (all.find_first_not_of("\r\n", end) != std::string::npos) {
        throw EArgumentException("The input holds more than one line; give the value alone, on one line");
    }
    // The test of end keeps the index valid when the input begins with a line break.
    return SecretText(all.substr(0, end > 0 && all[end - 1] == '\r' ? end - 1 : end));
}

} // namespace velto::cli
