// The process's own settings of the C library's allocator, made once at the
// start of every program (their mains) and of every benchmark that loads
// documents, so that those run as the programs do.
#pragma once

namespace velora {

// Documents are read, freed and read again as a whole. By default the C
// library hands the top of its heap back to the system at nearly every free
// and gives large blocks mappings of their own, so each read runs into fresh
// memory: one page fault per page. Here freed memory up to 256 MiB stays with
// the process, the heap grows in steps of 16 MiB, and blocks up to 32 MiB
// (the library's largest threshold) come from the heap. Nothing under the
// sanitizers, whose allocators are their own; safe to call more than once.
void ConfigureProcessAllocator() noexcept;

} // namespace velora
