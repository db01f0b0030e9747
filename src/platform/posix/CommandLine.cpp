#include "platform/CommandLine.h"

namespace velto::platform {

TCommandLine::TCommandLine(int argc, char** argv) : FArguments(argv, argv + argc) {
    for (std::string& argument : FArguments) {
        FPointers.push_back(argument.data());
    }
    FPointers.push_back(nullptr);
}

// The streams are bytes already.
void SetUpStandardStreams() {}

} // namespace velto::platform
