#pragma once

namespace velto {

// Sets up how a program of ours takes memory, before anything is allocated: both start often and
// read a whole file at once, so their cost is mostly in setting up and touching fresh memory.
void PrepareProcessMemory();

} // namespace velto
