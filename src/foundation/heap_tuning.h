#pragma once

// Large work buffers (the text blocks of about a megabyte that the
// conversion's threads write through, the batches its workers hand on) are
// taken from the heap, so that freed ones serve the next conversion. Left to
// the C library's default, the first ones of a process get mappings of
// their own that the system clears page by page, which makes the first
// conversion of a session markedly slower than the next. The data sets'
// row arrays keep their own mappings (data_set.cpp). Called once, at the
// start of the program.
void UseHeapForWorkBuffers();
