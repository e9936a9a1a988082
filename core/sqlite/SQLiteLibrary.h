// Settings of the SQLite library itself, shared by every connection of the process.
#pragma once

namespace DraveneCommon {

// Leaves out SQLite's count of the memory it holds: with the count, every allocation on any
// connection takes one process-wide lock, and the program keeps many connections busy on
// several threads at once (profiles opening, purges, tasks), which then queue on that lock. The
// program reads no such count. Must run before the first connection of the process; returns
// false when the library was in use already and keeps counting.
bool ConfigureSQLiteLibrary();

}  // namespace DraveneCommon
