#pragma once

namespace velto::cli {

// Sets up how the command-line program takes memory, before anything is allocated: it starts
// often and reads a file at once, so its cost is mostly in setting up and touching fresh memory.
void PrepareProcessMemory();

} // namespace velto::cli
