#pragma once

#include "Dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace velto::test {

// One modal call the window made.
struct DialogCall {
    QString kind; // "message", "error", "input", "openFile", "openExistingFile", "chooseFileName"
    QString text; // a file dialog's starting folder
    QString caption;
    int flags = 0;

    bool operator==(const DialogCall&) const = default;
};

inline void PrintTo(const DialogCall& call, std::ostream* out) {
    *out << "{" << call.kind.toStdString() << ", \"" << call.text.toStdString() << "\", \""
         << call.caption.toStdString() << "\", " << call.flags << "}";
}

inline DialogCall message(const QString& text, const QString& caption, int flags) {
    return {QStringLiteral("message"), text, caption, flags};
}

// Scripted dialogs: records every call and answers from queues. A box with only an OK button
// answers OK by itself; any other question without a queued answer fails the test.
class TFakeDialogs final : public IDialogs {
public:
    std::vector<DialogCall> calls;
    std::deque<int> answers;                   // message boxes with a choice
    std::deque<std::optional<QString>> inputs; // nothing = cancelled
    std::deque<std::optional<QString>> files;  // openFile; nothing = cancelled
    std::deque<std::optional<QString>> picks;  // openExistingFile, chooseFileName; nothing = cancelled
    std::vector<QStringList> filters;          // offered by each file picker, in call order
    std::function<void()> onMessage;           // runs while a message box is up

    int messageBox(const QString& text, const QString& caption, int flags) override {
        calls.push_back(message(text, caption, flags));
        if (onMessage)
            onMessage();
        if ((flags & 0xF) == 0)
            return 1;
        return next(answers, 2);
    }
    void errorBox(const QString& text) override { calls.push_back({QStringLiteral("error"), text, {}, 0}); }
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override {
        calls.push_back({QStringLiteral("input"), prompt, caption, 0});
        const auto answer = next(inputs, std::optional<QString>());
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    std::optional<QString> openFile(const QString& startDir) override {
        calls.push_back({QStringLiteral("openFile"), startDir, {}, 0});
        return next(files, std::optional<QString>());
    }
    std::optional<QString> openExistingFile(const QString& caption, const QString& startDir,
                                            const QStringList& filters) override {
        calls.push_back({QStringLiteral("openExistingFile"), startDir, caption, 0});
        this->filters.push_back(filters);
        return next(picks, std::optional<QString>());
    }
    std::optional<QString> chooseFileName(const QString& caption, const QString& startDir,
                                          const QStringList& filters) override {
        calls.push_back({QStringLiteral("chooseFileName"), startDir, caption, 0});
        this->filters.push_back(filters);
        return next(picks, std::optional<QString>());
    }

    std::vector<DialogCall> messages() const {
        std::vector<DialogCall> shown;
        for (const auto& call : calls)
            if (call.kind == QStringLiteral("message") || call.kind == QStringLiteral("error"))
                shown.push_back(call);
        return shown;
    }

private:
    template <class T> static T next(std::deque<T>& queue, T fallback) {
        if (queue.empty()) {
            ADD_FAILURE() << "dialog asked without a scripted answer";
            return fallback;
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace velto::test
