#pragma once

#include "app/Dialogs.h"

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
    // "message", "choice", "text", "error", "input", "openFile", "openExistingFile", "chooseFileName"
    QString kind;
    QString text; // a file dialog's starting folder
    QString caption;
    int flags = 0;
    QStringList buttons{}; // of a choice box or a list box
    QStringList items{};   // of a list box

    bool operator==(const DialogCall&) const = default;
};

inline void PrintTo(const DialogCall& call, std::ostream* out) {
    *out << "{" << call.kind.toStdString() << ", \"" << call.text.toStdString() << "\", \""
         << call.caption.toStdString() << "\", " << call.flags;
    if (!call.buttons.isEmpty()) {
        *out << ", [" << call.buttons.join(QStringLiteral(" | ")).toStdString() << "]";
    }
    if (!call.items.isEmpty()) {
        *out << ", items [" << call.items.join(QStringLiteral(" | ")).toStdString() << "]";
    }
    *out << "}";
}

inline DialogCall message(const QString& text, const QString& caption, int flags) {
    return {QStringLiteral("message"), text, caption, flags};
}

inline DialogCall choice(const QString& text, const QString& caption, int flags, const QStringList& buttons) {
    return {QStringLiteral("choice"), text, caption, flags, buttons};
}

// A list box's answer that chooses the item at the place.
constexpr int ChooseItem(int place) {
    return -2000 - place;
}

// An answer that presses Enter: the box's default button, which the flags choose.
constexpr int kPressEnter = -1000;

// Scripted dialogs: records every call and answers from queues. A box with only an OK button
// answers OK by itself; any other question without a queued answer fails the test.
class TFakeDialogs final : public IDialogs {
public:
    std::vector<DialogCall> calls;
    std::deque<int> answers;                   // message boxes with a choice; a choice box's button place
    std::deque<std::optional<QString>> inputs; // nothing = cancelled
    std::deque<std::optional<QString>> files;  // openFile; nothing = cancelled
    std::deque<std::optional<QString>> picks;  // openExistingFile, chooseFileName; nothing = cancelled
    std::vector<QStringList> filters;          // offered by each file dialog, in call order
    std::vector<QString> inputStarts;          // the text each input prompt started with
    std::function<void()> onMessage;           // runs while a message or choice box is up
    std::function<void()> onText;              // runs while a text box is up

    TMessageResult messageBox(const QString& text, const QString& caption, TMessageStyle style) override {
        return static_cast<TMessageResult>(answerMessage(text, caption, style.Flags()));
    }
    int choiceBox(const QString& text, const QString& caption, TMessageStyle style,
                  const QStringList& buttons) override {
        const int flags = style.Flags();
        calls.push_back(choice(text, caption, flags, buttons));
        if (onMessage) {
            onMessage();
        }
        const int answer = next(answers, static_cast<int>(buttons.size()) - 1);
        if (answer == kPressEnter) {
            const int place = (flags >> 8) & 0xF;
            return place < buttons.size() ? place : 0;
        }
        if (answer < 0 || answer >= buttons.size()) {
            ADD_FAILURE() << "no button at place " << answer << " of a choice box";
        }
        return answer;
    }
    TListAnswer listBox(const QString& text, const QString& caption, TMessageStyle style,
                        const QStringList& items, const QStringList& buttons) override {
        const int flags = style.Flags();
        calls.push_back({QStringLiteral("list"), text, caption, flags, buttons, items});
        if (onMessage) {
            onMessage();
        }
        const int answer = next(answers, static_cast<int>(buttons.size()) - 1);
        if (answer == kPressEnter) {
            const int place = (flags >> 8) & 0xF;
            return {place < buttons.size() ? place : 0, -1};
        }
        if (answer <= ChooseItem(0)) {
            const int item = ChooseItem(0) - answer;
            if (item >= items.size()) {
                ADD_FAILURE() << "no item at place " << item << " of a list box";
            }
            return {-1, item};
        }
        if (answer < 0 || answer >= buttons.size()) {
            ADD_FAILURE() << "no button at place " << answer << " of a list box";
        }
        return {answer, -1};
    }
    void textBox(const QString& text, const QString& caption) override {
        calls.push_back({QStringLiteral("text"), text, caption, 0});
        if (onText) {
            onText();
        }
    }
    void errorBox(const QString& text) override { calls.push_back({QStringLiteral("error"), text, {}, 0}); }
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override {
        calls.push_back({QStringLiteral("input"), prompt, caption, 0});
        inputStarts.push_back(value);
        const auto answer = next(inputs, std::optional<QString>());
        if (!answer) {
            return false;
        }
        value = *answer;
        return true;
    }
    std::optional<QString> openFile(const QString& startDir, const QStringList& filters) override {
        calls.push_back({QStringLiteral("openFile"), startDir, {}, 0});
        this->filters.push_back(filters);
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
        for (const auto& call : calls) {
            if (call.kind == QStringLiteral("message") || call.kind == QStringLiteral("choice") ||
                call.kind == QStringLiteral("list") ||
                call.kind == QStringLiteral("text") || call.kind == QStringLiteral("error")) {
                shown.push_back(call);
            }
        }
        return shown;
    }

private:
    // A message box's answer from the queue, recorded with the box's flags as Windows writes them.
    int answerMessage(const QString& text, const QString& caption, int flags) {
        calls.push_back(message(text, caption, flags));
        if (onMessage) {
            onMessage();
        }
        if ((flags & 0xF) == 0) {
            return 1;
        }
        const int answer = next(answers, 2);
        if (answer != kPressEnter) {
            return answer;
        }
        // The results of the buttons of the flags, in their order, as the real box shows them.
        static const std::vector<std::vector<int>> kResults = {{1},       {1, 2}, {3, 4, 5},
                                                               {6, 7, 2}, {6, 7}, {4, 2}};
        const auto& results = kResults.at(static_cast<std::size_t>(flags & 0xF));
        const auto place = static_cast<std::size_t>((flags >> 8) & 0xF);
        return place < results.size() ? results[place] : results.front();
    }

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
