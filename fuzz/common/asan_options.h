// The address sanitizer's built-in options of a fuzz target: include in the target's one
// source. Options in ASAN_OPTIONS still take precedence.
//
// Freed blocks wait in a quarantine before reuse so that a late access is caught; one input
// frees well under a megabyte, so 16 MB still holds the blocks of many inputs. The default
// 256 MB makes every run walk that much fresh memory: half of the target's time went into
// page faults and the resident size stood at half a gigabyte without any leak.
//
// The parsers allocate a few small blocks per value, and each allocation recorded a 30-frame
// stack and filled the block with a marker byte; 8 frames still name the allocating code
// in a report, and the marker bytes find nothing the sanitizer does not find by itself.
//
// The allocator handed freed pages back to the system every few seconds per size class; each
// time cost a page-table flush on every core and the pages faulted back in on the next input,
// a tenth of a target's time on a busy machine. A fuzz run is short and its heap small.
#pragma once

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:malloc_context_size=8:max_malloc_fill_size=0:allocator_release_to_os_interval_ms=-1";
}
