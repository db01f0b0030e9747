// RunProcess for Windows: CreateProcessW with the command line quoted the way the C runtime and
// CommandLineToArgvW split it, three pipes served by threads, and the environment block edited.
#include "support/RunProcess.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

namespace velto::test {

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// One argument as the runtime reads it back: quotes around it when it has blanks or quotes or is
// empty, backslashes doubled only where a quote follows them.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += arg[i];
    }
    line += L'"';
}

// Ours with the changes: a variable in `env` replaced, or left out when its value is empty.
std::wstring environmentBlock(const std::map<std::string, std::string>& env) {
    std::map<std::wstring, std::wstring> variables;
    if (wchar_t* strings = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            const std::size_t equals = text.find(L'=', 1); // "=C:=C:\..." entries start with "="
            if (equals != std::wstring::npos) {
                variables[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        ::FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : env) {
        const std::wstring key = wide(name);
        // Names are case-insensitive on Windows.
        std::erase_if(variables,
                      [&](const auto& entry) { return _wcsicmp(entry.first.c_str(), key.c_str()) == 0; });
        if (!value.empty()) {
            variables[key] = wide(value);
        }
    }
    std::wstring block;
    for (const auto& [name, value] : variables) {
        block += name + L'=' + value;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// A bare program name is looked for beside the test program, where the build puts both.
std::wstring programPath(const std::string& program) {
    if (program.find_first_of("/\\") != std::string::npos) {
        return wide(program);
    }
    wchar_t self[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    std::wstring folder(self, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + wide(program);
}

struct Handle {
    HANDLE value = nullptr;
    ~Handle() { close(); }
    void close() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
        value = nullptr;
    }
};

void makePipe(Handle& read, Handle& write, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!::CreatePipe(&read.value, &write.value, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    // Only the child's end is inherited.
    ::SetHandleInformation(childReads ? write.value : read.value, HANDLE_FLAG_INHERIT, 0);
}

void readAll(HANDLE from, std::string& into) {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        into.append(buffer, n);
    }
}

} // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::map<std::string, std::string>& env) {
    Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
    makePipe(inRead, inWrite, true);
    makePipe(outRead, outWrite, false);
    makePipe(errRead, errWrite, false);

    const std::wstring path = programPath(program);
    std::wstring line;
    appendQuoted(line, path);
    for (const std::string& arg : args) {
        line += L' ';
        appendQuoted(line, wide(arg));
    }
    std::wstring environment = environmentBlock(env);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.value;
    startup.hStdOutput = outWrite.value;
    startup.hStdError = errWrite.value;
    PROCESS_INFORMATION process{};
    // Wine now and then refuses a start while many programs start and end (a busy wineserver): a
    // test is about the program, not about that, so a refused start is tried again.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                             environment.data(), nullptr, &startup, &process)) {
            break;
        }
        if (attempt == 3) {
            throw std::runtime_error("CreateProcessW failed for " + program + " (error " +
                                     std::to_string(::GetLastError()) + ")");
        }
        ::Sleep(200);
    }
    Handle processHandle{process.hProcess};
    ::CloseHandle(process.hThread);
    inRead.close();
    outWrite.close();
    errWrite.close();

    ProcessResult result;
    // A child that stops reading its input early must not hold us up: the writer gives up then.
    std::thread writer([&] {
        DWORD written = 0;
        for (std::size_t done = 0; done < input.size(); done += written) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size() - done, 1 << 16));
            if (!::WriteFile(inWrite.value, input.data() + done, chunk, &written, nullptr) || written == 0) {
                break;
            }
        }
        inWrite.close();
    });
    std::thread errors([&] { readAll(errRead.value, result.err); });
    readAll(outRead.value, result.out);
    errors.join();
    writer.join();
    ::WaitForSingleObject(processHandle.value, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(processHandle.value, &code);
    result.exitCode = static_cast<int>(code);
    return result;
}

} // namespace velto::test
