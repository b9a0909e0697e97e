// velmor: the desktop client.
#include "VelmorApp.h"

#include "win/pages.h"

#include <malloc.h>

DUvevOvizOzi theApp;

int main(int argc, char** argv)
{
    // Pictures, window surfaces and file contents of a few hundred kilobytes come and go by
    // the hundred while the first windows are made. Above the allocator's starting threshold
    // each was mapped afresh and every page of it faulted in again (about ten microseconds a
    // page on a virtual machine: a tenth of the start); below 4 MB they reuse freed memory,
    // and up to 12 MB of it is kept at the top of the heap rather than handed back and faulted
    // in again by the next window.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 12 << 20);
    // The first windows then write some megabytes of fresh heap, a fault a page on the GUI
    // thread; another core makes the next few megabytes present while the start goes on.
    // The heap has grown by about 9.5 MB when the login panel is first painted.
    vl::WarmHeapTop(8 << 20);
    return AfxWinMain(argc, argv);
}
