#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace velto {

// A load that the window refuses itself (no file there, no database entry in it); the reason is
// the Bulgarian text to show.
class TLoadRefusal : public std::runtime_error {
public:
    explicit TLoadRefusal(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// Why a load failed, as the second line of the window's load-failed message. Failures carry
// no secrets in their messages, so the detail of one may be shown.
QString LoadFailureReason(const std::exception& error);

} // namespace velto
